// The live-photo stabilisation (EIS) node: runs YUV-to-YUV requests through
// the offline ISP base and adds only its answers to the base's hooks: the
// session's modes, whether a frame runs, which requests it takes and what it
// writes into the session metadata.
#pragma once

#include <memory>

#include "cameraopt/AlgoControllerAdapter.h"
#include "offlineisp/yuv2yuv/OfflineY2Y.h"

class OfflineYuvEis : public OfflineY2Y {
public:
    // Throws when the algorithm controller cannot be constructed.
    OfflineYuvEis();
    ~OfflineYuvEis() override;

    void onInitialization() override;
    // A null frame metadata reads as every tag absent.
    bool needEnable(QvaParams& params) override;
    int validateRequest(ProcessRequestInfo* request) override;
    using OfflineISPBase::validateRequest;
    void updateSessionSettings(std::shared_ptr<QvMetadata> session) override;

    // A master live-photo session: always stabilised, whatever the controller says.
    bool checkMasterLivePhotoCase(QvaParams& params);

protected:
    cameraopt::AlgoControllerAdapter mAlgoController{"LIVEPHOTO_EIS"};
    // From the camera's static metadata, read by onInitialization.
    bool isLiveshotEISSupported = false;
};

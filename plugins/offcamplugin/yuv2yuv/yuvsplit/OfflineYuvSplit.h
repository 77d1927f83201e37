// The YUV split node: runs YUV-to-YUV requests through the offline base and
// adds only the decisions that make it a splitter.
#pragma once

#include <memory>

#include "cameraopt/AlgoControllerAdapter.h"
#include "offcamplugin/yuv2yuv/OfflineY2Y.h"

class OfflineYuvSplit : public OfflineY2Y {
public:
    // Throws when the algorithm controller cannot be constructed.
    OfflineYuvSplit();
    ~OfflineYuvSplit() override;

    // Relabels NV21 input images as flexible YUV, then runs the base road.
    int processRequest(ProcessRequestInfo* request) override;
    using OfflineCamBase::processRequest;
    void onInitialization() override;
    bool needEnable(QvaParams& params) override;
    int validateRequest(ProcessRequestInfo* request) override;
    using OfflineCamBase::validateRequest;
    void updateSessionSettings(std::shared_ptr<QvMetadata> meta) override;
    void updateOfflineOpMode(std::shared_ptr<QvMetadata>& meta) override;
    void simulationForASD(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t frameNum) override;

protected:
    // Held for the live-photo stabiliser; nothing here queries it.
    cameraopt::AlgoControllerAdapter mAlgoController{"LIVEPHOTO_EIS"};
};

// The YUV-to-YUV layer of the stabilisation deliverable: the same two rules as
// the camsplitter's layer of that name, over the offline ISP base.
#pragma once

#include "offlineisp/base/OfflineISPBase.h"

class OfflineY2Y : public OfflineISPBase {
public:
    // Runs an SDK node when the session asks for YUV snapshots for another
    // application (value 1).
    bool needEnableForSDK(QvaParams& params) override;
    // The pipeline's result metadata is not merged into the output metadata.
    bool needMergeOutputMetadata() override;
};

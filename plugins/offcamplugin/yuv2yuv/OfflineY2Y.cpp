#include "offcamplugin/yuv2yuv/OfflineY2Y.h"

#include "offcamplugin/base/OfflineEnableDecision.h"

// Only YUV snapshots for another application (value 1) run an SDK node.
bool OfflineY2Y::needEnableForSDK(QvaParams& params) {
    return offcam::needEnableForSDK(mNodeInstance.c_str(), params.metadata);
}

bool OfflineY2Y::needMergeOutputMetadata() { return false; }

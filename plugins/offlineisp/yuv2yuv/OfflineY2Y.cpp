#include "offlineisp/yuv2yuv/OfflineY2Y.h"

#include "offcamplugin/base/OfflineEnableDecision.h"

bool OfflineY2Y::needEnableForSDK(QvaParams& params) {
    return offcam::needEnableForSDK(mNodeInstance.c_str(), params.metadata);
}

bool OfflineY2Y::needMergeOutputMetadata() { return false; }

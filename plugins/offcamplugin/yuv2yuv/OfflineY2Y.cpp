#include "offcamplugin/yuv2yuv/OfflineY2Y.h"

#include "offcamplugin/base/FeatureUtils.h"

bool OfflineY2Y::needEnableForSDK(QvaParams& params) {
    return FeatureUtils::yuvSnapshotRequested(mNodeInstance.c_str(), params.metadata);
}

bool OfflineY2Y::needMergeOutputMetadata() { return false; }

#include "offcamplugin/yuv2yuv/OfflineY2Y.h"

#include "QvLog.h"
#include "offcamplugin/base/FeatureUtils.h"

// Only YUV snapshots for another application (value 1) run an SDK node.
bool OfflineY2Y::needEnableForSDK(QvaParams& params) {
    const uint8_t value = FeatureUtils::get3rdYuvSnapshotValue(params.metadata);
    if (value == 1) {
        QVLOGD(qvdebug::kGroupOffline, "[%s] SarnSdk Yuv mode enabled~", mNodeInstance.c_str());
    } else {
        QVLOGD(qvdebug::kGroupOffline, "[%s] SarnSdk Yuv mode disabled", mNodeInstance.c_str());
    }
    return value == 1;
}

bool OfflineY2Y::needMergeOutputMetadata() { return false; }

/*
 * Answers the SDK questions of the enable decision from metadata alone, leaving the tag lookups to
 * FeatureUtils and keeping no state.
 */
#include "offcamplugin/base/OfflineEnableDecision.h"

#include <cstdint>

#include "QvLog.h"
#include "QvMetadata.h"
#include "offcamplugin/base/FeatureUtils.h"

namespace offcam {

bool sdkSwitchOn(const std::shared_ptr<QvMetadata>& meta) { return FeatureUtils::isSDKEnabled(meta); }

bool needEnableForSDK(const char* instance, const std::shared_ptr<QvMetadata>& meta) {
    // Equality with 1 decides: a value such as 2 counts as disabled.
    const uint8_t value = FeatureUtils::get3rdYuvSnapshotValue(meta);
    if (value == 1) {
        QVLOGD(qvdebug::kGroupOffline, "[%s] SarnSdk Yuv mode enabled~", instance);
    } else {
        QVLOGD(qvdebug::kGroupOffline, "[%s] SarnSdk Yuv mode disabled", instance);
    }
    return value == 1;
}

}  // namespace offcam

/*
 * Reads two session switches as single bytes from the metadata; a failed read is logged and
 * answered like a stored zero, so callers cannot tell the two apart.
 */
#include "offcamplugin/base/FeatureUtils.h"

#include "MetaRead.h"
#include "QvLog.h"

bool FeatureUtils::isSDKEnabled(std::shared_ptr<QvMetadata> meta) {
    uint8_t enabled = 0;
    if (!qvmeta::readValue(meta, "com.velora.camera.sdk.enabled", enabled)) {
        QVLOGD(qvdebug::kGroupOffline, "SarnSdk SDKEnabled get null");
        return false;
    }
    return enabled != 0;
}

uint8_t FeatureUtils::get3rdYuvSnapshotValue(std::shared_ptr<QvMetadata> meta) {
    uint8_t value = 0;
    if (!qvmeta::readValue(meta, "com.velora.sessionparams.thirdPartyYUVSnapshot", value)) {
        QVLOGD(qvdebug::kGroupOffline, "SarnSdk thirdPartyYUVSnapshot get null");
        return 0;
    }
    return value;
}

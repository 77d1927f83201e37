// Readers of the SDK session switches; stateless, shared by the offline bases.
#pragma once

#include <cstdint>
#include <memory>

class QvMetadata;

class FeatureUtils {
public:
    // "com.velora.camera.sdk.enabled" is set and non-zero; absent is off.
    static bool isSDKEnabled(std::shared_ptr<QvMetadata> meta);
    // "com.velora.sessionparams.thirdPartyYUVSnapshot"; absent is 0.
    static uint8_t get3rdYuvSnapshotValue(std::shared_ptr<QvMetadata> meta);
};

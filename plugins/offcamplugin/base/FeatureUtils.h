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
    // The YUV-to-YUV layers' SDK rule: YUV snapshots for another application
    // (value 1) are asked for. instance names the node in the log.
    static bool yuvSnapshotRequested(const char* instance, std::shared_ptr<QvMetadata> meta);
};

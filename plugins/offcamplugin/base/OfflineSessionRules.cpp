#include "offcamplugin/base/OfflineSessionRules.h"

#include <string>
#include <utility>

#include "MetaRead.h"
#include "QvLog.h"
#include "QvMetadata.h"
#include "sdk/ImageMeta.h"

namespace offcam {

namespace {

constexpr const char* kDeferredSessionMarkers[] = {
    "RearMagicWandVideo",
    "CineLook",
    "FrontMagicWandVideo",
    "LongExposure",
};
constexpr const char* kSatPreviewMarker = "SatPreview";
constexpr const char* kSensorModeTag = "com.velora.ext.control.policy.sensorMode";

bool contains(const std::string& text, const char* marker) {
    return text.find(marker) != std::string::npos;
}

}  // namespace

bool deferEarlySession(CreateInfo& createInfo, bool satPreviewDefers,
                       const std::function<void(PreProcessInfo)>& makeSession) {
    // False here means no session was asked for, while the false at the end follows a makeSession
    // call; the result only tells whether a marker deferred it.
    if (createInfo.processMode == 0) return false;
    for (const char* marker : kDeferredSessionMarkers) {
        if (contains(createInfo.pipelineName, marker)) return true;
    }
    if (satPreviewDefers && contains(createInfo.pipelineName, kSatPreviewMarker)) return true;
    // Set before the copies below, so the formats handed to makeSession carry the logical camera
    // id too.
    createInfo.inputFormats[0].cameraId = createInfo.logicalCameraId;
    PreProcessInfo info;
    info.inputFormats = createInfo.inputFormats;
    info.outputFormats = createInfo.outputFormats;
    info.metadata = createInfo.sessionMetadata;
    makeSession(std::move(info));
    return false;
}

SensorModeChange takeSensorModeChange(const ImageParams& firstImage, std::mutex& sessionLock,
                                      const int32_t& lastMode, PreProcessInfo& saved,
                                      const std::function<void()>& forgetSession) {
    SensorModeChange change;
    const std::shared_ptr<QvMetadata>& meta = qvsdk::imageMetadata(firstImage);
    SensorModes& modes = change.modes;
    if (!qvmeta::readValue(meta.get(), kSensorModeTag, modes.mode)) modes.mode = -1;
    std::lock_guard<std::mutex> guard(sessionLock);
    modes.lastMode = lastMode;
    if (modes.mode != lastMode) {
        saved.metadata = meta;
        forgetSession();
        change.saved = saved;
        change.changed = true;
    }
    return change;
}

// Until this runs, another frame of the same new mode is still reported as changed.
void storeSensorMode(std::mutex& sessionLock, int32_t& lastMode, int32_t mode) {
    std::lock_guard<std::mutex> guard(sessionLock);
    lastMode = mode;
}

}  // namespace offcam

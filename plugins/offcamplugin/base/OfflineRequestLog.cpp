#include "offcamplugin/base/OfflineRequestLog.h"

#include "offcamplugin/base/OfflineSessionRules.h"

namespace offcam {

namespace {

// kind is INPUT or OUTPUT, label Input or Output.
void logPortImages(const char* instance, const PortImages& ports, const char* kind,
                   const char* label, const qvsdk::LogPlace& place) {
    for (const auto& [port, images] : ports) {
        for (const ImageParams& image : images) {
            QVLOGI_AT(place, qvdebug::kGroupOffline,
                      "[%sINFO][%s] %sPortId:%d cameraId:%d format:%d wxh:%dx%d stride:%dx%d pMetadata:%p pPhyCamMetadata:%p",
                      kind, instance, label, static_cast<int>(port), static_cast<int>(image.cameraId),
                      static_cast<int>(image.format), static_cast<int>(image.width),
                      static_cast<int>(image.height), static_cast<int>(image.stride),
                      static_cast<int>(image.scanline), static_cast<void*>(image.pMetadata.get()),
                      static_cast<void*>(image.pPhyCamMetadata.get()));
        }
    }
}

}  // namespace

void logNullRequest(const char* instance, const void* node, qvsdk::LogPlace place) {
    QVLOGE_AT(place, qvdebug::kGroupOffline, "[%s][%p] request is NULL", instance, node);
}

void logSensorModes(const char* instance, const SensorModes& modes, qvsdk::LogPlace place) {
    QVLOGI_AT(place, qvdebug::kGroupOffline,
              "[%s] sensorControlMode %d, lastSensorControlMode %d", instance,
              static_cast<int>(modes.mode), static_cast<int>(modes.lastMode));
}

void logRequestImages(const char* instance, const PortImages& inputs, const PortImages& outputs,
                      qvsdk::LogPlace place) {
    logPortImages(instance, inputs, "INPUT", "Input", place);
    logPortImages(instance, outputs, "OUTPUT", "Output", place);
}

void logPortFormats(const char* instance, uint32_t group, const char* label,
                    const char* direction, const std::map<uint32_t, QvaFrameInfo>& formats,
                    qvsdk::LogPlace place) {
    for (const auto& [port, format] : formats) {
        QVLOGI_AT(place, group,
                  "[%s][%s] %s portId:%d cameraId:%d format:%d wxh:%dx%d stride:%dx%d", label,
                  instance, direction, static_cast<int>(port),
                  static_cast<int>(format.cameraId), static_cast<int>(format.format),
                  static_cast<int>(format.width), static_cast<int>(format.height),
                  static_cast<int>(format.stride), static_cast<int>(format.scanline));
    }
}

}  // namespace offcam

#include "offcamplugin/base/OfflineRequestLog.h"

#include "QvLog.h"
#include "offcamplugin/base/OfflineSessionRules.h"

namespace offcam {

namespace {

constexpr char kProcessRequest[] = "processRequest";
constexpr char kPreProcess[] = "preProcess";

// kind is INPUT or OUTPUT, label Input or Output.
void logPortImages(const char* instance, const PortImages& ports, const char* kind,
                   const char* label) {
    for (const auto& [port, images] : ports) {
        for (const ImageParams& image : images) {
            QVLOGI_AS(kProcessRequest, qvdebug::kGroupOffline,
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

void logNullRequest(const char* instance, const void* node) {
    QVLOGE_AS(kProcessRequest, qvdebug::kGroupOffline, "[%s][%p] request is NULL", instance, node);
}

void logSensorModes(const char* instance, const SensorModes& modes) {
    QVLOGI_AS(kProcessRequest, qvdebug::kGroupOffline,
              "[%s] sensorControlMode %d, lastSensorControlMode %d", instance,
              static_cast<int>(modes.mode), static_cast<int>(modes.lastMode));
}

void logRequestImages(const char* instance, const PortImages& inputs, const PortImages& outputs) {
    logPortImages(instance, inputs, "INPUT", "Input");
    logPortImages(instance, outputs, "OUTPUT", "Output");
}

void logPortFormats(uint32_t group, const char* label, const std::string& instance,
                    const char* direction, const std::map<uint32_t, QvaFrameInfo>& formats) {
    for (const auto& [port, format] : formats) {
        QVLOGI_AS(kPreProcess, group,
                  "[%s][%s] %s portId:%d cameraId:%d format:%d wxh:%dx%d stride:%dx%d", label,
                  instance.c_str(), direction, static_cast<int>(port),
                  static_cast<int>(format.cameraId), static_cast<int>(format.format),
                  static_cast<int>(format.width), static_cast<int>(format.height),
                  static_cast<int>(format.stride), static_cast<int>(format.scanline));
    }
}

}  // namespace offcam

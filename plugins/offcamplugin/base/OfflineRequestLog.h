// The lines both offline bases' request operations log between their shared
// steps (OfflineRequestFront.h), and preProcess's lines of the configured
// ports. Each line is the caller's: it carries the place of the call (place,
// left out), so it reads as logged by the operation that called.
#pragma once

#include <cstdint>
#include <map>

#include "QvLog.h"
#include "QvaTypes.h"

namespace offcam {

struct SensorModes;

// processRequest's lines.

// A null request; node is the node's address.
void logNullRequest(const char* instance, const void* node, qvsdk::LogPlace place = {});

// The modes the sensor-mode rule compared.
void logSensorModes(const char* instance, const SensorModes& modes, qvsdk::LogPlace place = {});

// One line per image of every input port, then of every output port.
void logRequestImages(const char* instance, const PortImages& inputs, const PortImages& outputs,
                      qvsdk::LogPlace place = {});

// preProcess's lines for the configured ports, one a port:
// "[<label>][<instance>] <direction> portId:.. cameraId:.. format:.. wxh:.. stride:..",
// at info level in log group `group`.
void logPortFormats(const char* instance, uint32_t group, const char* label,
                    const char* direction, const std::map<uint32_t, QvaFrameInfo>& formats,
                    qvsdk::LogPlace place = {});

}  // namespace offcam

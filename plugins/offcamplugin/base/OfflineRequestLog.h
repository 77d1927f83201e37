// The lines both offline bases' request operations log between their shared
// steps (OfflineRequestFront.h), and preProcess's lines of the configured
// ports. Each line carries the name of the operation it is logged for.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "QvaTypes.h"

namespace offcam {

struct SensorModes;

// processRequest's lines.

// A null request; node is the node's address.
void logNullRequest(const char* instance, const void* node);

// The modes the sensor-mode rule compared.
void logSensorModes(const char* instance, const SensorModes& modes);

// One line per image of every input port, then of every output port.
void logRequestImages(const char* instance, const PortImages& inputs, const PortImages& outputs);

// preProcess's lines for the configured ports, one a port:
// "[<label>][<instance>] <direction> portId:.. cameraId:.. format:.. wxh:.. stride:..",
// at info level in log group `group`.
void logPortFormats(uint32_t group, const char* label, const std::string& instance,
                    const char* direction, const std::map<uint32_t, QvaFrameInfo>& formats);

}  // namespace offcam

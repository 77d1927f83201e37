// The lines a separate-output request logs between its shared steps
// (OfflineRequestFront.h). Macros, so the lines carry the name of the request
// operation that logs them: the steps themselves log nothing.
#pragma once

#include "QvLog.h"
#include "QvaTypes.h"

// A null request; node is the node's address.
#define QV_OFFLINE_LOG_NULL_REQUEST(instance, node) \
    QVLOGE(qvdebug::kGroupOffline, "[%s][%p] request is NULL", (instance), (node))

// The modes the sensor-mode rule compared (an offcam::SensorModes).
#define QV_OFFLINE_LOG_SENSOR_MODE(instance, modes)                                              \
    QVLOGI(qvdebug::kGroupOffline, "[%s] sensorControlMode %d, lastSensorControlMode %d",       \
           (instance), static_cast<int>((modes).mode), static_cast<int>((modes).lastMode))

// One line per image of every port of a port map; kind is INPUT or OUTPUT,
// label Input or Output (literals, so the line stays a checked format).
#define QV_OFFLINE_LOG_PORT_IMAGES(instance, ports, kind, label)                                     \
    do {                                                                                             \
        for (const auto& [qvPort_, qvImages_] : (ports)) {                                           \
            for (const ImageParams& qvImage_ : qvImages_) {                                          \
                QVLOGI(qvdebug::kGroupOffline,                                                       \
                       "[" kind "INFO][%s] " label "PortId:%d cameraId:%d format:%d wxh:%dx%d stride:%dx%d pMetadata:%p pPhyCamMetadata:%p", \
                       (instance), static_cast<int>(qvPort_), static_cast<int>(qvImage_.cameraId),  \
                       static_cast<int>(qvImage_.format), static_cast<int>(qvImage_.width),          \
                       static_cast<int>(qvImage_.height), static_cast<int>(qvImage_.stride),         \
                       static_cast<int>(qvImage_.scanline),                                          \
                       static_cast<void*>(qvImage_.pMetadata.get()),                                 \
                       static_cast<void*>(qvImage_.pPhyCamMetadata.get()));                          \
            }                                                                                        \
        }                                                                                            \
    } while (0)

// One line per image of every input port, then of every output port.
#define QV_OFFLINE_LOG_REQUEST_IMAGES(instance, inputs, outputs)              \
    do {                                                                      \
        QV_OFFLINE_LOG_PORT_IMAGES(instance, inputs, "INPUT", "Input");       \
        QV_OFFLINE_LOG_PORT_IMAGES(instance, outputs, "OUTPUT", "Output");    \
    } while (0)

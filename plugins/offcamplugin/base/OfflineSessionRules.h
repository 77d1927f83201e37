// Session rules both offline bases follow: whether initialize makes the
// session at once, and the sensor-mode rule of the manual raw node.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "QvaTypes.h"

namespace offcam {

// initialize's session. With a process mode and no deferring marker in the
// pipeline name ("SatPreview" one too when satPreviewDefers), the host's
// record learns the camera the session runs on (its input port 0, inserted
// when missing, gets the logical camera id) and makeSession gets the host's
// formats and session metadata. True when a marker defers the session:
// initialize then answers at once.
bool deferEarlySession(CreateInfo& createInfo, bool satPreviewDefers,
                       const std::function<void(PreProcessInfo)>& makeSession);

// The modes the sensor-mode rule compares: the frame's and the node's last.
struct SensorModes {
    int32_t mode = -1;     // "com.velora.ext.control.policy.sensorMode", -1 when absent
    int32_t lastMode = 0;  // the node's last mode before this frame
};

// The sensor mode of a manual raw node's frame, and what follows from it.
struct SensorModeChange {
    SensorModes modes;
    bool changed = false;  // the session must be made again from `saved`
    PreProcessInfo saved;  // a copy of the saved information, with the frame's metadata
};

// Under sessionLock: compares the frame's mode with lastMode; on a change
// the saved information takes the frame's metadata, forgetSession runs, and a
// copy is handed back for preProcess (called without the lock). The mode is
// stored afterwards, with storeSensorMode.
SensorModeChange takeSensorModeChange(const ImageParams& firstImage, std::mutex& sessionLock,
                                      const int32_t& lastMode, PreProcessInfo& saved,
                                      const std::function<void()>& forgetSession);

// Under sessionLock: the frame's mode becomes the last mode.
void storeSensorMode(std::mutex& sessionLock, int32_t& lastMode, int32_t mode);

}  // namespace offcam

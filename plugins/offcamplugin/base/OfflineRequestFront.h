// Steps of the request front both offline bases run: the sensor-mode rule
// and the perf lock of a separate-output request, and the description's
// first fields, which the in-place requests start with too. The steps log
// nothing; the lines between them are OfflineRequestLog.h's.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "PluginPerfLockManager.h"
#include "QvaTypes.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineRequestLog.h"
#include "offcamplugin/base/OfflineSessionRules.h"

namespace offcam {

// Requests of this mode type hold the perf lock while they are set up.
inline constexpr uint32_t kPerfLockModeType = 3;
inline constexpr unsigned int kPerfLockDurationMs = 2000;

// The sensor-mode rule: a manual raw node whose camera follows the sensor
// mode (cameraFollows) makes its session again from the saved port formats
// when the mode of the first input image changed; forgetSession drops the
// old one. The mode is stored last, once the new session is asked for. The
// modes compared, for the request's line; none when the rule does not apply,
// also without an input image (validation then refuses the request). Node
// grants this its instance name, create parameters, session lock and saved
// sensor-mode state.
template <class Node, class ForgetSession>
std::optional<SensorModes> followSensorMode(Node& node, const ProcessRequestInfo& request,
                                            bool cameraFollows, ForgetSession&& forgetSession) {
    const ImageParams* first = firstImage(request.inputs);
    if (!isManualRawNode(node.mCreateParams.operationMode, node.mNodeInstance.c_str()) ||
        !cameraFollows || first == nullptr) {
        return std::nullopt;
    }
    const SensorModeChange change =
        takeSensorModeChange(*first, node.mSessionLock, node.mLastSensorControlMode,
                             node.mSavedPreProcessInfo, forgetSession);
    if (change.changed) node.preProcess(change.saved);
    storeSensorMode(node.mSessionLock, node.mLastSensorControlMode, change.modes.mode);
    return change.modes;
}

// A request of kPerfLockModeType takes the perf lock and gives it back at
// once.
inline void pulsePerfLock(uint32_t modeType) {
    if (modeType != kPerfLockModeType) return;
    qvalgo2::PluginPerfLockManager perfLock(kPerfLockDurationMs, qvalgo2::PERF_LOCK_ALGO_DEFAULT,
                                            true);
}

// The description's first fields: the frame, processing camera 0 and the
// default process mode the caller gives (the node's, or off for the camera
// base's in-place request).
template <class Params>
void startDescription(Params& params, uint32_t frameNum, bool defaultProcessMode) {
    params.frameNum = frameNum;
    params.processCameraId = 0;
    params.defaultProcessMode = defaultProcessMode;
}

}  // namespace offcam

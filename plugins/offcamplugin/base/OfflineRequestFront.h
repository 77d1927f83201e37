// The front of a separate-output request as both offline bases run it: its
// opening (a null request, the sensor-mode rule) and, once the request is
// validated, its entry (the frame enters the node, the request's image
// lines, the motion records, the perf lock of its mode type and the first
// fields of the description).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "PluginPerfLockManager.h"
#include "QvaTypes.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineRequestLog.h"
#include "offcamplugin/base/OfflineSessionRules.h"

namespace offcam {

// Requests of this mode type hold the perf lock while they are set up.
inline constexpr uint32_t kPerfLockModeType = 3;
inline constexpr unsigned int kPerfLockDurationMs = 2000;

// The opening: false, logged, for a null request. A manual raw node whose
// camera follows the sensor mode (cameraFollows) re-creates its session from
// the saved port formats when the mode of the first input image changed;
// forgetSession drops the old one. Without an input image the rule is
// skipped and validation refuses the request. Node grants this its instance
// name, create parameters, session lock and saved sensor-mode state. The
// mode is stored last, once the new session is asked for.
template <class Node, class ForgetSession>
bool openSeparateRequest(Node& node, ProcessRequestInfo* request, bool cameraFollows,
                         ForgetSession&& forgetSession) {
    const char* name = node.mNodeInstance.c_str();
    if (request == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] request is NULL", name, static_cast<void*>(&node));
        return false;
    }
    const ImageParams* first = firstImage(request->inputs);
    if (isManualRawNode(node.mCreateParams.operationMode, name) && cameraFollows &&
        first != nullptr) {
        const SensorModeChange change =
            takeSensorModeChange(*first, node.mSessionLock, node.mLastSensorControlMode,
                                 node.mSavedPreProcessInfo, forgetSession);
        if (change.changed) node.preProcess(change.saved);
        QVLOGI(qvdebug::kGroupOffline, "[%s] sensorControlMode %d, lastSensorControlMode %d", name,
               change.mode, change.lastMode);
        storeSensorMode(node.mSessionLock, node.mLastSensorControlMode, change.mode);
    }
    return true;
}

// The entry: Node is an offline base that grants this its onProcessRequest, instance
// name, create parameters and default-process-mode flag; session, when given,
// goes on to onProcessRequest (a base that hands back the session it
// confirmed). 1 when the frame may not run (flushed, or no session); 0 with
// the description's frame, processing camera and default process mode set.
template <class Node, class Params, class... Session>
int enterSeparateRequest(Node& node, ProcessRequestInfo& request, Params& params,
                         Session&... session) {
    const uint32_t frame = request.frameNum;
    if (node.onProcessRequest(frame, static_cast<uint32_t>(request.inputs.size()),
                              static_cast<uint32_t>(request.outputs.size()), session...) != 0) {
        return 1;
    }

    QV_OFFLINE_LOG_REQUEST_IMAGES(node.mNodeInstance.c_str(), request.inputs, request.outputs);

    node.processMotionInfo(request.inputs);
    if (node.mCreateParams.modeType == kPerfLockModeType) {
        qvalgo2::PluginPerfLockManager perfLock(kPerfLockDurationMs, qvalgo2::PERF_LOCK_ALGO_DEFAULT,
                                                true);
    }

    params.frameNum = frame;
    params.processCameraId = 0;
    params.defaultProcessMode = node.mDefaultProcessMode;
    return 0;
}

}  // namespace offcam

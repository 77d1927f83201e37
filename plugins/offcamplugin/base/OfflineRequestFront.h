// The front of a separate-output request as both offline bases run it once
// the request is validated: the frame enters the node, the request's image
// lines, the motion records, the perf lock of its mode type and the first
// fields of the description. Named after the operation it opens, so its
// lines carry that name.
#pragma once

#include <cstdint>

#include "PluginPerfLockManager.h"
#include "QvaTypes.h"
#include "offcamplugin/base/OfflineRequestLog.h"

namespace offcam {

// Requests of this mode type hold the perf lock while they are set up.
inline constexpr uint32_t kPerfLockModeType = 3;
inline constexpr unsigned int kPerfLockDurationMs = 2000;

// Node is an offline base that grants this its onProcessRequest, instance
// name, create parameters and default-process-mode flag. 1 when the frame
// may not run (flushed, or no session); 0 with the description's frame,
// processing camera and default process mode set.
template <class Node, class Params>
int processRequest(Node& node, ProcessRequestInfo& request, Params& params) {
    const uint32_t frame = request.frameNum;
    if (node.onProcessRequest(frame, static_cast<uint32_t>(request.inputs.size()),
                              static_cast<uint32_t>(request.outputs.size())) != 0) {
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

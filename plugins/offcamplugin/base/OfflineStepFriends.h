// The friend declarations an offline base gives the steps both bases run over
// its members (QV_OFFLINE_SHARED_STEP_FRIENDS, in the class body): initialize's
// host record and session (OfflineNodeInit.h), the late-buffer steps
// (OfflineLateBuffer.h) and the sensor-mode rule (OfflineRequestFront.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QvaTypes.h"
#include "offcamplugin/base/OfflineLateBuffer.h"
#include "offcamplugin/base/OfflineNodeInit.h"
#include "offcamplugin/base/OfflineSessionRules.h"

namespace offcam {

// The sensor-mode rule of a separate-output request, defined in
// OfflineRequestFront.h (which the base headers do not need).
template <class Node, class ForgetSession>
std::optional<SensorModes> followSensorMode(Node& node, const ProcessRequestInfo& request,
                                            bool cameraFollows, ForgetSession&& forgetSession);

}  // namespace offcam

#define QV_OFFLINE_SHARED_STEP_FRIENDS                                                           \
    template <class Node>                                                                        \
    friend void offcam::noticeFromNode(void* plugin, const std::string& imageName,               \
                                       uint32_t stream, qvsdk::LogPlace place);                  \
    template <class Node>                                                                        \
    friend void offcam::takeCreateInfo(Node& node, const CreateInfo& info,                       \
                                       QvaNodeInterface nodeInterface);                          \
    template <class Node>                                                                        \
    friend bool offcam::settleSession(Node& node, CreateInfo& info,                              \
                                      const std::shared_ptr<QvMetadata>& session,                \
                                      bool satPreviewDefers);                                    \
    template <class Node, class Buffer>                                                          \
    friend offcam::LateBuffer<Node, Buffer> offcam::describeLateBuffer(                          \
        void* plugin, void* pBufferParams, const std::string& imageName, uint32_t frameNum,     \
        uint32_t stream, qvsdk::LogPlace place);                                                 \
    template <class Node, class ForgetSession>                                                   \
    friend std::optional<offcam::SensorModes> offcam::followSensorMode(                          \
        Node& node, const ProcessRequestInfo& request, bool cameraFollows,                       \
        ForgetSession&& forgetSession)

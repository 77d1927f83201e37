// The steps both offline bases run over their own members, and the friend
// declarations a base gives them (QV_OFFLINE_SHARED_STEP_FRIENDS, in the
// class body).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "QvaTypes.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineLateBuffer.h"
#include "offcamplugin/base/OfflineNodeInit.h"

namespace offcam {

// The pipeline's notice of a later output-buffer request: plugin (the node,
// possibly null) is read for its name and host interface, and the notice
// goes on to the host (forwardLateBufferNotice, OfflineLateBuffer.h).
template <class Node>
void passOnLateBufferNotice(void* plugin, const std::string& imageName, uint32_t stream) {
    auto* node = static_cast<Node*>(plugin);
    forwardLateBufferNotice(node != nullptr ? node->mNodeInstance.c_str() : "",
                            node != nullptr ? &node->mNodeInterface : nullptr, plugin, imageName,
                            stream);
}

// The sensor-mode rule of a separate-output request, defined in
// OfflineRequestFront.h.
struct SensorModes;
template <class Node, class ForgetSession>
std::optional<SensorModes> followSensorMode(Node& node, const ProcessRequestInfo& request,
                                            bool cameraFollows, ForgetSession&& forgetSession);

}  // namespace offcam

#define QV_OFFLINE_SHARED_STEP_FRIENDS                                                           \
    template <class Node>                                                                        \
    friend void offcam::passOnLateBufferNotice(void* plugin, const std::string& imageName,       \
                                               uint32_t stream);                                 \
    template <class Node>                                                                        \
    friend void offcam::takeCreateInfo(Node& node, const CreateInfo& info,                       \
                                       QvaNodeInterface nodeInterface);                          \
    template <class Node>                                                                        \
    friend bool offcam::settleSession(Node& node, CreateInfo& info,                              \
                                      const std::shared_ptr<QvMetadata>& session,                \
                                      bool satPreviewDefers);                                    \
    template <class Node, class Buffer>                                                          \
    friend offcam::LateBuffer<Node, Buffer> offcam::takeLateBuffer(                              \
        void* plugin, void* pBufferParams, const std::string& imageName, uint32_t frameNum,     \
        uint32_t stream);                                                                        \
    template <class Node, class ForgetSession>                                                   \
    friend std::optional<offcam::SensorModes> offcam::followSensorMode(                          \
        Node& node, const ProcessRequestInfo& request, bool cameraFollows,                       \
        ForgetSession&& forgetSession)

// The steps both offline bases run over their own members, and the friend
// declarations a base gives them (QV_OFFLINE_SHARED_STEP_FRIENDS, in the
// class body).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QvaTypes.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineLateBuffer.h"
#include "offcamplugin/base/OfflineNodeInit.h"

namespace offcam {

// The pipeline's notice of a later output-buffer request, passed on to the
// host under the node's name; plugin is the node, possibly null.
template <class Node>
void preRequestStreamBuffer(void* plugin, const std::string& imageName, uint32_t stream) {
    // The cast is unchecked, so plugin must have been made from a pointer to this same Node type.
    // A null pointer stays null through it, which the tests below rely on.
    auto* node = static_cast<Node*>(plugin);
    // A null plugin does not stop the call: it goes out with an empty name and a null interface.
    // With a node, both pointers lead into the node's own members, so they hold only while the
    // node lives and its name is unchanged.
    preRequestStreamBufferCb(node != nullptr ? node->mNodeInstance.c_str() : "",
                             node != nullptr ? &node->mNodeInterface : nullptr, plugin, imageName,
                             stream);
}

// The front of a separate-output request, defined in OfflineRequestFront.h.
template <class Node, class ForgetSession>
bool openSeparateRequest(Node& node, ProcessRequestInfo* request, bool cameraFollows,
                         ForgetSession&& forgetSession);
// The session arguments bind as non-const references, so a caller has to pass named objects, and
// the callee can change them. The declaration must stand ahead of the friend macro, because a
// friend named with offcam:: has to be declared in that namespace already.
template <class Node, class Params, class... Session>
int enterSeparateRequest(Node& node, ProcessRequestInfo& request, Params& params,
                         Session&... session);

}  // namespace offcam

// Each entry befriends every specialization of its template, which lets the steps reach private
// members such as mNodeInstance. The signatures must match the declarations in offcam exactly, or
// the class that expands the macro does not compile. The last entry has no semicolon, so the class
// body supplies it after the macro name.
#define QV_OFFLINE_SHARED_STEP_FRIENDS                                                           \
    template <class Node>                                                                        \
    friend void offcam::preRequestStreamBuffer(void* plugin, const std::string& imageName,       \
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
    friend bool offcam::openSeparateRequest(Node& node, ProcessRequestInfo* request,             \
                                            bool cameraFollows, ForgetSession&& forgetSession);  \
    template <class Node, class Params, class... Session>                                        \
    friend int offcam::enterSeparateRequest(Node& node, ProcessRequestInfo& request,             \
                                            Params& params, Session&... session)

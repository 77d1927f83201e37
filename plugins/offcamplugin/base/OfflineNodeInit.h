// initialize as both offline bases run it, around their own steps: what the
// node takes over from the host's record, and how its session copy is
// settled. Node grants these its members.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "QvMetadata.h"
#include "QvaTypes.h"
#include "offcamplugin/base/OfflineAppModule.h"
#include "offcamplugin/base/OfflineSessionRules.h"

namespace offcam {

// The host's interface, the node's names and cameras, and fresh create
// parameters: zeroed, process mode 7, the operation mode, the logical
// camera, the default process mode (the host's process mode is 0) and the
// node with its two output-buffer callbacks. The caller sets its mode type
// and the rest of its own record.
template <class Node>
void takeCreateInfo(Node& node, const CreateInfo& info, QvaNodeInterface nodeInterface) {
    node.mNodeInterface = nodeInterface;
    node.mNodeInstance = info.nodeInstance;
    node.mPipelineName = info.pipelineName;
    node.mComponentName = info.componentName;
    node.mFrameworkCameraId = info.frameworkCameraId;

    node.mCreateParams = decltype(node.mCreateParams)();
    node.mCreateParams.processMode = 7;
    node.mCreateParams.operationMode = info.operationMode;
    node.mCreateParams.cameraId = info.logicalCameraId;
    node.mLogicalCameraId = info.logicalCameraId;
    node.mDefaultProcessMode = info.processMode == 0;
    node.mCreateParams.defaultProcessMode = node.mDefaultProcessMode;
    node.mCreateParams.plugin = &node;
    node.mCreateParams.requestStreamBufferCb = &Node::requestStreamBufferCb;
    node.mCreateParams.preRequestStreamBufferCb = &Node::preRequestStreamBufferCb;
}

// The node's copy of the session settings, once filled: its app module,
// the AI-camera rule and the leaf's settings, then the early session (see
// deferEarlySession; its answer is not used, a failed creation leaves the
// session to the first request). True when a marker defers the session.
template <class Node>
bool settleSession(Node& node, CreateInfo& info, const std::shared_ptr<QvMetadata>& session,
                   bool satPreviewDefers) {
    node.mAppModule = static_cast<uint8_t>(readAppModule(session.get()));
    node.updateMetaForAICam(session, "initialize", node.mAppModule);
    node.updateSessionSettings(session);
    return deferEarlySession(info, satPreviewDefers,
                             [&node](PreProcessInfo early) { node.preProcess(std::move(early)); });
}

}  // namespace offcam

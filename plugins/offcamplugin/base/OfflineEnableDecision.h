// The enable decision of an offline node by its kind, and the SDK rule of
// the YUV layers.
#pragma once

#include <memory>

#include "QvaTypes.h"

class QvMetadata;

namespace offcam {

// "com.velora.camera.sdk.enabled" of the frame (FeatureUtils).
bool sdkSwitchOn(const std::shared_ptr<QvMetadata>& meta);

// The enable decision of a node: an SDK node (both markers: still SDK) runs
// only while the SDK switch is on and its SDK hook agrees, a gain-map node
// asks its gain-map hook, any other node its own rule. A hook that does not
// apply is not asked.
template <class Node>
bool enableDecision(Node& node, QvaParams& params) {
    if (node.isSDKInstance()) {
        return sdkSwitchOn(params.metadata) && node.needEnableForSDK(params);
    }
    if (node.isGainMapProcessor()) {
        return node.needEnableForGainMap(params);
    }
    return node.needEnable(params);
}

// The YUV layers run an SDK node only for YUV snapshots requested by
// another application (session value 1).
bool needEnableForSDK(const char* instance, const std::shared_ptr<QvMetadata>& meta);

}  // namespace offcam

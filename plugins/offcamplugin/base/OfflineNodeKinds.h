// The node kinds both offline bases tell from the instance name: an SDK
// node and a gain-map node.
#pragma once

#include <string>

namespace offcam {

// "InstanceSdk" in the instance name: a node serving the SDK.
bool isSdkInstanceName(const std::string& instance);
// "InstanceGainmap" in the instance name: a gain-map node.
bool isGainMapInstanceName(const std::string& instance);

}  // namespace offcam

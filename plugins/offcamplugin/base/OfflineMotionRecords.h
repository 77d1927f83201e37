// The motion records of an offline node's request.
#pragma once

#include <cstdint>
#include <vector>

#include "QvaTypes.h"
#include "offcamplugin/base/OfflineTypes.h"

namespace offcam {

// Emptied for every request, then filled by the node's video hook in the
// video motion modes only.
template <class Node>
void processMotionInfo(Node& node, std::vector<MotionRecord>& records, uint32_t operationMode,
                       PortImages& inputs) {
    records.clear();
    if (isVideoMotionMode(operationMode)) {
        node.processVideoMotionInfo(inputs);
    }
}

}  // namespace offcam

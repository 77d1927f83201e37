// The output formats an offline node gives when the pipeline is configured,
// by its kind.
#pragma once

#include <cstdint>
#include <map>

#include "QvaTypes.h"
#include "qvalgo2/QvImageBuffer.h"

namespace offcam {

// A gain-map node's output port 0: the first input format scaled down by
// factor, as flexible YUV. Without an input format the outputs stay.
void customizeOutBufferFormats(const char* instance, std::map<int, QvaFrameInfo>& outFormats,
                               const std::map<int, QvaFrameInfo>& inFormats, uint32_t factor);

// The output formats of any node: a gain-map node's output port 0 as above,
// at the scale factor of its operation mode; any other node's from its own
// hook.
template <class Node>
void customizeOutFormatsByKind(Node& node, const char* instance, uint32_t operationMode,
                               std::map<int, QvaFrameInfo>& outFormats,
                               const std::map<int, QvaFrameInfo>& inFormats,
                               const std::map<int, QvaFrameInfo>& otherFormats,
                               const qvalgo2::customizeOutExtend& extend) {
    if (!node.isGainMapProcessor()) {
        node.customizeNodeOutBufferFormats(outFormats, inFormats, otherFormats, extend);
        return;
    }
    customizeOutBufferFormats(instance, outFormats, inFormats,
                              static_cast<uint32_t>(Node::gainMapScaleFactor(operationMode)));
}

}  // namespace offcam

// What the graphic-buffer layer was asked to wrap, for tests: the arguments of
// the most recent wraps (a fixed ring, so recording never allocates), how
// many wraps were made, and how many wrappers are alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <cutils/native_handle.h>

namespace qvplat {

struct GraphicBufferWrap {
    const native_handle_t* handle = nullptr;
    int method = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int format = 0;
    uint32_t layerCount = 0;
    uint64_t usage = 0;
    uint32_t stride = 0;
};

constexpr size_t kGraphicBufferWrapsKept = 32;

// Oldest first, at most kGraphicBufferWrapsKept.
std::vector<GraphicBufferWrap> graphicBufferWraps();
// Wraps made since the last clear.
uint64_t graphicBufferWrapCount();
void clearGraphicBufferWraps();
int liveGraphicBuffers();

}  // namespace qvplat

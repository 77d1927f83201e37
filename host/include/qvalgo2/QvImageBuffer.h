// The host's image type, filled from an ImageParams by the plug-in glue.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvalgo2 {

struct QvImageBuffer {
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    uint32_t scanline = 0;
    uint32_t planeCount = 0;
    uint8_t* plane[3] = {};
    int32_t fd[3] = {};
    uint32_t reserved60 = 0;
    uint64_t planeWord[3] = {};
    uint32_t word88 = 0;
    uint32_t word92 = 0;
};

static_assert(sizeof(QvImageBuffer) == 96, "QvImageBuffer size");
static_assert(offsetof(QvImageBuffer, planeCount) == 20, "planeCount");
static_assert(offsetof(QvImageBuffer, plane) == 24, "plane");
static_assert(offsetof(QvImageBuffer, fd) == 48, "fd");
static_assert(offsetof(QvImageBuffer, reserved60) == 60, "reserved60");
static_assert(offsetof(QvImageBuffer, planeWord) == 64, "planeWord");
static_assert(offsetof(QvImageBuffer, word88) == 88, "word88");
static_assert(offsetof(QvImageBuffer, word92) == 92, "word92");

// Extra arguments of customizeOutBufferFormats; no plug-in reads them.
struct customizeOutExtend {
    uint32_t flags = 0;
};

// Host utilities never touch more planes than the buffer has slots for.
inline uint32_t usablePlanes(const QvImageBuffer& b) { return b.planeCount < 3 ? b.planeCount : 3; }

}  // namespace qvalgo2

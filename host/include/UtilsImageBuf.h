// The host image utilities' description of one image buffer, filled by the
// describe entry of the Utils table from an ImageParams. Its layout is a
// binary interface with the host: plug-ins read format, sizes, plane
// addresses and descriptors at fixed offsets; the rest is the host's.
#pragma once

#include <cstddef>
#include <cstdint>

struct UtilsImageBuf {
    int32_t format;         // 0: host buffer format (17 NV21, 35 NV12, 54 P010)
    int32_t width;          // 4: visible width in pixels
    int32_t height;         // 8: visible height in rows
    int32_t planeCount;     // 12
    int32_t bufType;        // 16
    int32_t stride;         // 20: row pitch in bytes, shared by the planes
    int32_t uvStride;       // 24: row pitch of the chroma plane
    int32_t cameraId;       // 28
    int32_t sliceHeight;    // 32: rows of plane 0 in memory
    int32_t uvSliceHeight;  // 36: rows of the chroma plane in memory
    uint64_t size;          // 40: bytes of all planes
    uint64_t reserved48;    // 48
    uint8_t* plane[3];      // 56, 64, 72
    int32_t fd[3];          // 80, 84, 88
    int32_t reserved92;     // 92
};

static_assert(sizeof(UtilsImageBuf) == 96, "UtilsImageBuf is 96 bytes");
static_assert(offsetof(UtilsImageBuf, format) == 0, "format");
static_assert(offsetof(UtilsImageBuf, width) == 4, "width");
static_assert(offsetof(UtilsImageBuf, height) == 8, "height");
static_assert(offsetof(UtilsImageBuf, stride) == 20, "stride");
static_assert(offsetof(UtilsImageBuf, sliceHeight) == 32, "sliceHeight");
static_assert(offsetof(UtilsImageBuf, plane) == 56, "plane 0");
static_assert(offsetof(UtilsImageBuf, plane) + sizeof(uint8_t*) == 64, "plane 1");
static_assert(offsetof(UtilsImageBuf, fd) == 80, "fd 0");
static_assert(offsetof(UtilsImageBuf, fd) + sizeof(int32_t) == 84, "fd 1");

// The host's image-utility table. Plug-ins reach every entry through the
// imported pointer `Utils` by its word position in the table, so the unused
// words stay where they are.
//
//   Utils->setUp()                    a node starts using the utilities
//   Utils->tearDown()                 it stops
//   Utils->image->describe(img, nullptr, &buf, kUtilsDescribeAll)
//                                     ImageParams -> UtilsImageBuf; 0 success
//   Utils->image->copy(&dst, &src)    NV12/NV21 visible area; 0 success
//   Utils->image->dumpImage(&buf, tag, frameNum)
//   Utils->image->dumpText(text, len, tag, frameNum, fileName)
//
// Dumps go to kUtilsDumpDir (a device path, under the root folder).
#pragma once

#include <cstddef>
#include <cstdint>

#include "QvaTypes.h"
#include "UtilsImageBuf.h"

// What the describe entry fills; plug-ins ask for both.
enum : int {
    kUtilsDescribeGeometry = 0x1,  // format, sizes, strides, slice heights
    kUtilsDescribePlanes = 0x2,    // plane addresses and descriptors
    kUtilsDescribeAll = kUtilsDescribeGeometry | kUtilsDescribePlanes,
};

constexpr const char* kUtilsDumpDir = "/data/vendor/camera/dump";

struct UtilsImageTable {
    void* reserved0;
    void* reserved1;
    // 2: fills *out (zero-filled by the caller) from *image; `reserved` is
    // not read. Non-zero for a null image or out, or an image without plane 0.
    int (*describe)(ImageParams* image, const void* reserved, UtilsImageBuf* out, int what);
    void* reserved3;
    // 4: copies the visible area of src into dst row by row, each with its own
    // stride. Non-zero (nothing written) when the formats or sizes differ, the
    // format is not NV12/NV21, or a descriptor is incomplete or its planes
    // (stride, slice height) are smaller than the visible area.
    int (*copy)(UtilsImageBuf* dst, UtilsImageBuf* src);
    void* reserved5;
    void* reserved6;
    void* reserved7;
    void* reserved8;
    // 9: writes the visible area to
    // <dump dir>/<tag>_<frame>_<seq>_<w>x<h>.<nv21|nv12|p010>.
    int (*dumpImage)(UtilsImageBuf* image, const char* tag, uint32_t frameNum);
    void* reserved10;
    // 11: writes len bytes of text to <dump dir>/<tag>_<frame>_<fileName>,
    // replacing an earlier file of that name.
    int (*dumpText)(const char* text, size_t len, const char* tag, uint32_t frameNum,
                    const char* fileName);
};

struct UtilsTable {
    // 0
    void (*setUp)();
    void* reserved1;
    // 2
    void (*tearDown)();
    void* reserved3;
    void* reserved4;
    void* reserved5;
    void* reserved6;
    void* reserved7;
    // 8
    UtilsImageTable* image;
};

extern UtilsTable* Utils;

// Test control of the table.
namespace qvutils {

enum class UtilsEntry : int { SetUp, TearDown, Describe, Copy, DumpImage, DumpText };

// Calls number first .. first + count - 1 of entry, counted from now on
// (1 is the next call), fail: describe and copy answer non-zero, dumps write
// nothing. Set-up and teardown only count. Replaces an earlier setting.
void failCalls(UtilsEntry entry, uint32_t first, uint32_t count = 1);
// Calls of entry since the last reset.
uint32_t callCount(UtilsEntry entry);
// Set-ups minus teardowns.
int activeUsers();
// Forgets the counts and the failures.
void resetControl();

}  // namespace qvutils

// The host's buffer utilities for plug-ins.
#pragma once

#include <string>

#include "qvalgo2/QvImageBuffer.h"

#ifndef QV_HOST_API
#define QV_HOST_API __attribute__((visibility("default")))
#endif

namespace qvalgo2 {

class QV_HOST_API PluginUtils {
public:
    // Folder of the dump files (a device path, under the root folder).
    static constexpr const char* kDumpDir = "/data/vendor/camera/dump/";

    // Writes the visible rows of the buffer's planes (at most planeCount,
    // never more than its three slots) to kDumpDir + name + a format suffix.
    // A 4:2:0 description with plane count 0 is written from its first two
    // plane addresses; a third plane interleaved with the second (the other
    // chroma of the pairs) is written once. A buffer without planes, or a
    // name holding '/', writes no file. When
    // imageName is not null it receives the device path of the dump. 0 when a
    // file was written.
    static int dumpToFile(const char* name, QvImageBuffer* buffer, std::string* imageName);

    // Copies the visible area of a 4:2:0 semi-planar image (NV21 or NV12:
    // the luma rows, then the interleaved chroma rows) row by row, each
    // buffer with its own stride. The chroma plane is plane[1], or follows
    // the luma at stride x scanline when the buffer names no second plane.
    // 0 when copied; non-zero, with nothing written, when the sizes differ,
    // a plane is missing or a stride is narrower than the image.
    static int qvCopyBuffer(QvImageBuffer* destination, QvImageBuffer* source);

    // Writes the visible rows of the buffer's planes, as dumpToFile reads
    // them, to path (a device path, under the root folder); the folder must
    // exist. 0 when written.
    static int qvDumpBuffer(QvImageBuffer* buffer, const char* path);
};

}  // namespace qvalgo2

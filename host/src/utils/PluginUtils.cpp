#include "qvalgo2/PluginUtils.h"

#include <android/log.h>
#include <errno.h>
#include <sys/stat.h>

#include <libyuv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qvplat/SysPath.h"

namespace qvalgo2 {

namespace {

constexpr const char* kLogTag = "QvPluginUtils";

const char* suffixOf(uint32_t format) {
    switch (format) {
        case 17: return ".nv21";
        case 35: return ".nv12";
        case 54: return ".p010";
        case 32:
        case 37:
        case 38: return ".raw";
        default: return ".yuv";
    }
}

// Visible bytes of one row of a plane; 0 when the format gives no rule.
size_t visibleRowBytes(uint32_t format, uint32_t width, uint32_t plane) {
    const size_t w = width;
    switch (format) {
        case 17:
        case 35: return plane == 0 ? w : (w + 1) & ~size_t(1);
        case 54: return 2 * (plane == 0 ? w : (w + 1) & ~size_t(1));
        case 32: return 2 * w;
        case 37: return (w * 10 + 7) / 8;
        case 38: return (w * 12 + 7) / 8;
        default: return 0;
    }
}

// Planes after the first hold the 4:2:0 chroma rows.
uint32_t visibleRows(uint32_t height, uint32_t plane) {
    return plane == 0 ? height : (height + 1) / 2;
}

bool makeFolders(const std::string& dir) {
    for (size_t pos = dir.find('/', 1); pos != std::string::npos; pos = dir.find('/', pos + 1)) {
        const std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0775) != 0 && errno != EEXIST) {
            __android_log_print(ANDROID_LOG_ERROR, kLogTag, "cannot create %s: %s", part.c_str(),
                                std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool is420(uint32_t format) { return format == 17 || format == 35 || format == 54; }

// The planes to write, in order. A description without a plane count (the
// offline bases' input dumps) names a 4:2:0 image by its luma and chroma
// addresses. A 4:2:0 third plane that starts inside the second's first pair
// is the other half of the interleaved chroma: its rows are written once,
// from the lower of the two addresses, so nothing past them is read.
std::vector<const uint8_t*> planesToWrite(const QvImageBuffer& b) {
    std::vector<const uint8_t*> planes;
    uint32_t count = usablePlanes(b);
    if (count == 0 && is420(b.format) && b.plane[1] != nullptr) count = 2;
    for (uint32_t p = 0; p < count && b.plane[p] != nullptr; ++p) planes.push_back(b.plane[p]);
    if (is420(b.format) && planes.size() == 3) {
        const size_t pair = b.format == 54 ? 4 : 2;
        const uint8_t* lo = std::min(planes[1], planes[2]);
        const uint8_t* hi = std::max(planes[1], planes[2]);
        if (size_t(hi - lo) < pair) {
            planes[1] = lo;
            planes.pop_back();
        }
    }
    return planes;
}

// Visible rows of the given planes, in order, into a new file.
int writePlanes(const QvImageBuffer& buffer, const std::vector<const uint8_t*>& planes, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "cannot write %s", path.c_str());
        return -1;
    }
    bool ok = true;
    for (uint32_t p = 0; ok && p < planes.size(); ++p) {
        size_t row = visibleRowBytes(buffer.format, buffer.width, p);
        if (row == 0 || row > buffer.stride) row = buffer.stride;
        const uint32_t rows = visibleRows(buffer.height, p);
        for (uint32_t r = 0; ok && r < rows; ++r) {
            ok = std::fwrite(planes[p] + size_t(r) * buffer.stride, 1, row, f) == row;
        }
    }
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}

// The second plane of a semi-planar image: named, or right after the luma's
// scanline rows.
uint8_t* chromaPlane(const QvImageBuffer& b) {
    if (b.planeCount >= 2 && b.plane[1] != nullptr) return b.plane[1];
    if (b.plane[0] == nullptr) return nullptr;
    const uint32_t rows = b.scanline > b.height ? b.scanline : b.height;
    return b.plane[0] + size_t(b.stride) * rows;
}

}  // namespace

int PluginUtils::dumpToFile(const char* name, QvImageBuffer* buffer, std::string* imageName) {
    if (name == nullptr || buffer == nullptr || std::strchr(name, '/') != nullptr) return -1;
    const std::string devicePath = std::string(kDumpDir) + name + suffixOf(buffer->format);
    if (imageName != nullptr) *imageName = devicePath;

    const std::vector<const uint8_t*> planes = planesToWrite(*buffer);
    if (planes.empty() || buffer->stride == 0) {
        __android_log_print(ANDROID_LOG_WARN, kLogTag, "%s: no plane to write", name);
        return -1;
    }
    if (!makeFolders(qvplat::sysPath(kDumpDir))) return -1;
    return writePlanes(*buffer, planes, qvplat::sysPath(devicePath.c_str()));
}

int PluginUtils::qvCopyBuffer(QvImageBuffer* destination, QvImageBuffer* source) {
    if (destination == nullptr || source == nullptr) return -1;
    if (destination->width != source->width || destination->height != source->height || source->width == 0 ||
        source->height == 0 || source->width > uint32_t(INT32_MAX) || source->height > uint32_t(INT32_MAX)) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "copy refused: %ux%u to %ux%u", source->width,
                            source->height, destination->width, destination->height);
        return -1;
    }
    const int width = int(source->width);
    const int height = int(source->height);
    // Chroma rows hold interleaved pairs: an odd width still ends on a pair.
    const uint32_t chromaRowBytes = (source->width + 1) & ~1u;
    const int chromaRows = (height + 1) / 2;
    uint8_t* chroma[2] = {};
    QvImageBuffer* buffers[2] = {destination, source};
    for (int i = 0; i < 2; ++i) {
        chroma[i] = chromaPlane(*buffers[i]);
        if (buffers[i]->plane[0] == nullptr || chroma[i] == nullptr || buffers[i]->stride < chromaRowBytes ||
            buffers[i]->stride > uint32_t(INT32_MAX)) {
            __android_log_print(ANDROID_LOG_ERROR, kLogTag, "copy refused: incomplete buffer");
            return -1;
        }
    }
    const int dstStride = int(destination->stride);
    const int srcStride = int(source->stride);
    libyuv::CopyPlane(source->plane[0], srcStride, destination->plane[0], dstStride, width, height);
    libyuv::CopyPlane(chroma[1], srcStride, chroma[0], dstStride, int(chromaRowBytes), chromaRows);
    return 0;
}

int PluginUtils::qvDumpBuffer(QvImageBuffer* buffer, const char* path) {
    if (buffer == nullptr || path == nullptr) return -1;
    const std::vector<const uint8_t*> planes = planesToWrite(*buffer);
    if (planes.empty() || buffer->stride == 0) {
        __android_log_print(ANDROID_LOG_WARN, kLogTag, "%s: no plane to write", path);
        return -1;
    }
    return writePlanes(*buffer, planes, qvplat::sysPath(path));
}

}  // namespace qvalgo2

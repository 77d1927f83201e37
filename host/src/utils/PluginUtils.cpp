#include "qvalgo2/PluginUtils.h"

#include <android/log.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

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

}  // namespace

int PluginUtils::dumpToFile(const char* name, QvImageBuffer* buffer, std::string* imageName) {
    if (name == nullptr || buffer == nullptr || std::strchr(name, '/') != nullptr) return -1;
    const std::string devicePath = std::string(kDumpDir) + name + suffixOf(buffer->format);
    if (imageName != nullptr) *imageName = devicePath;

    const uint32_t planes = usablePlanes(*buffer);
    if (planes == 0 || buffer->stride == 0 || buffer->plane[0] == nullptr) {
        __android_log_print(ANDROID_LOG_WARN, kLogTag, "%s: no plane to write", name);
        return -1;
    }
    if (!makeFolders(qvplat::sysPath(kDumpDir))) return -1;
    const std::string path = qvplat::sysPath(devicePath.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "cannot write %s", path.c_str());
        return -1;
    }
    bool ok = true;
    for (uint32_t p = 0; ok && p < planes && buffer->plane[p] != nullptr; ++p) {
        size_t row = visibleRowBytes(buffer->format, buffer->width, p);
        if (row == 0 || row > buffer->stride) row = buffer->stride;
        const uint32_t rows = visibleRows(buffer->height, p);
        for (uint32_t r = 0; ok && r < rows; ++r) {
            ok = std::fwrite(buffer->plane[p] + size_t(r) * buffer->stride, 1, row, f) == row;
        }
    }
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}

}  // namespace qvalgo2

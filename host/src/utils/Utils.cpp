/*
 * Backs the global Utils pointer with host versions of set-up, teardown, image describe, image
 * copy and the two dumps. Callers go through Utils to gTable and from there to gImageTable; the
 * other words of both tables are null. Each implemented entry first passes through failsNow, which
 * counts the call and tells whether a test wants it to fail, and the qvutils functions at the end
 * steer those counters. The shared counters are relaxed atomics: counts are exact, but they order
 * nothing else between threads.
 */
#include "Utils.h"

#include <android/log.h>
#include <errno.h>
#include <libyuv.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "qvplat/SysPath.h"

namespace {

constexpr const char* kLogTag = "QvUtils";
// Sizes gControl, which is indexed by the value of a UtilsEntry without a bounds check, so those
// values must stay below 6.
constexpr int kEntries = 6;

// Per entry: calls so far and the window of call numbers that fail.
struct EntryControl {
    std::atomic<uint32_t> calls{0};
    std::atomic<uint32_t> failFrom{0};
    std::atomic<uint32_t> failTo{0};
};

EntryControl gControl[kEntries];
std::atomic<int> gUsers{0};
std::atomic<uint32_t> gDumpSeq{0};

// Counts the call; true when the test control makes it fail.
bool failsNow(qvutils::UtilsEntry entry) {
    EntryControl& c = gControl[static_cast<int>(entry)];
    // The call's own number, starting at 1. With failFrom and failTo at 0 nothing fails; with 6
    // and 8, calls 6 and 7 fail.
    const uint32_t n = c.calls.fetch_add(1, std::memory_order_relaxed) + 1;
    return n >= c.failFrom.load(std::memory_order_relaxed) && n < c.failTo.load(std::memory_order_relaxed);
}

// copy() uses the width as a byte count, which holds for these 8-bit formats but not for 54 with
// its two bytes per sample.
bool isSemiPlanar420(int32_t format) { return format == 17 || format == 35; }

const char* extensionOf(int32_t format) {
    switch (format) {
        case 17: return "nv21";
        case 35: return "nv12";
        case 54: return "p010";
        default: return "yuv";
    }
}

uint32_t bytesPerSample(int32_t format) { return format == 54 ? 2u : 1u; }

int32_t uvStrideOf(const UtilsImageBuf& b) { return b.uvStride != 0 ? b.uvStride : b.stride; }

// The folder of the dumps, created on first use (it exists on a device).
bool makeDumpDir(std::string& dir) {
    dir = qvplat::sysPath(kUtilsDumpDir);
    std::string cur;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash, and each round yields a longer prefix:
        // "/a/b" gives "/a", then "/a/b" once find returns npos.
        pos = dir.find('/', pos + 1);
        cur = dir.substr(0, pos);
        if (!cur.empty() && mkdir(cur.c_str(), 0775) != 0 && errno != EEXIST) {
            __android_log_print(ANDROID_LOG_ERROR, kLogTag, "cannot create %s: %s", cur.c_str(),
                                std::strerror(errno));
            return false;
        }
    }
    return true;
}

void setUp() {
    // Only the count matters: the result is dropped, so a failure window on SetUp or TearDown does
    // not keep gUsers from changing.
    failsNow(qvutils::UtilsEntry::SetUp);
    gUsers.fetch_add(1, std::memory_order_relaxed);
}

void tearDown() {
    failsNow(qvutils::UtilsEntry::TearDown);
    gUsers.fetch_sub(1, std::memory_order_relaxed);
}

int describe(ImageParams* image, const void*, UtilsImageBuf* out, int what) {
    if (failsNow(qvutils::UtilsEntry::Describe)) return -1;
    if (image == nullptr || out == nullptr) return -1;
    // Checked before anything is written, so a refused call leaves out untouched.
    if ((what & kUtilsDescribePlanes) != 0 && image->plane[0] == nullptr) return -1;
    if ((what & kUtilsDescribeGeometry) != 0) {
        out->format = static_cast<int32_t>(image->format);
        out->width = static_cast<int32_t>(image->width);
        out->height = static_cast<int32_t>(image->height);
        out->planeCount = static_cast<int32_t>(image->planeCount);
        out->bufType = static_cast<int32_t>(image->bufType);
        out->stride = static_cast<int32_t>(image->stride);
        out->uvStride = static_cast<int32_t>(image->stride);
        out->cameraId = static_cast<int32_t>(image->cameraId);
        out->sliceHeight = static_cast<int32_t>(image->scanline);
        out->uvSliceHeight = static_cast<int32_t>((image->scanline + 1) / 2);
        // Luma rows plus half as many chroma rows, rounded up, at one shared stride: stride 1920
        // and scanline 1080 give 1920 * (1080 + 540) = 3110400, computed in 64 bits.
        out->size = uint64_t(image->stride) * (uint64_t(image->scanline) + (image->scanline + 1) / 2);
    }
    if ((what & kUtilsDescribePlanes) != 0) {
        for (int p = 0; p < 3; ++p) {
            out->plane[p] = image->plane[p];
            out->fd[p] = image->fd[p];
        }
    }
    return 0;
}

int copy(UtilsImageBuf* dst, UtilsImageBuf* src) {
    if (failsNow(qvutils::UtilsEntry::Copy)) return -1;
    if (dst == nullptr || src == nullptr) return -1;
    // The formats must be equal because the planes are copied byte for byte; nothing swaps the
    // chroma order between 17 and 35.
    if (dst->format != src->format || !isSemiPlanar420(src->format)) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "copy refused: format %d to %d", src->format,
                            dst->format);
        return -1;
    }
    if (dst->width != src->width || dst->height != src->height || src->width <= 0 || src->height <= 0) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "copy refused: %dx%d to %dx%d", src->width,
                            src->height, dst->width, dst->height);
        return -1;
    }
    const int width = src->width;
    const int height = src->height;
    // Chroma rows hold interleaved pairs: an odd width still ends on a pair.
    const int uvRowBytes = (width + 1) & ~1;
    const int uvRows = (height + 1) / 2;
    const UtilsImageBuf* bufs[2] = {dst, src};
    // Both descriptors are checked before the first byte moves, so a refusal leaves dst unchanged.
    // A uvSliceHeight of 0 counts as not given and skips its check.
    for (const UtilsImageBuf* b : bufs) {
        // Rows past a plane's slice height would land outside that plane.
        if (b->plane[0] == nullptr || b->plane[1] == nullptr || b->stride < width ||
            uvStrideOf(*b) < uvRowBytes || b->sliceHeight < height ||
            (b->uvSliceHeight != 0 && b->uvSliceHeight < uvRows)) {
            __android_log_print(ANDROID_LOG_ERROR, kLogTag, "copy refused: incomplete descriptor");
            return -1;
        }
    }
    libyuv::CopyPlane(src->plane[0], src->stride, dst->plane[0], dst->stride, width, height);
    libyuv::CopyPlane(src->plane[1], uvStrideOf(*src), dst->plane[1], uvStrideOf(*dst), uvRowBytes, uvRows);
    return 0;
}

int dumpImage(UtilsImageBuf* image, const char* tag, uint32_t frameNum) {
    if (failsNow(qvutils::UtilsEntry::DumpImage)) return -1;
    if (image == nullptr || image->plane[0] == nullptr || image->width <= 0 || image->height <= 0) return -1;
    std::string dir;
    if (!makeDumpDir(dir)) return -1;
    char name[160];
    // Tag "in", frame 7 and sequence 3 at 640x480 in format 17 give "/in_7_0003_640x480.nv21". The
    // sequence number is shared by the whole process, so two dumps of one frame get different
    // names.
    snprintf(name, sizeof(name), "/%s_%u_%04u_%dx%d.%s", tag != nullptr ? tag : "dump", frameNum,
             gDumpSeq.fetch_add(1, std::memory_order_relaxed), image->width, image->height,
             extensionOf(image->format));
    const std::string path = dir + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "cannot write %s", path.c_str());
        return -1;
    }
    const uint32_t bps = bytesPerSample(image->format);
    const size_t yRow = size_t(image->width) * bps;
    bool ok = true;
    // Rows go out without their padding: 640x480 in format 17 makes 307200 luma and 153600 chroma
    // bytes. The first short write ends both loops.
    for (int r = 0; ok && r < image->height; ++r) {
        ok = std::fwrite(image->plane[0] + size_t(r) * image->stride, 1, yRow, f) == yRow;
    }
    if (image->plane[1] != nullptr) {
        const size_t uvRow = size_t((image->width + 1) & ~1) * bps;
        for (int r = 0; ok && r < (image->height + 1) / 2; ++r) {
            ok = std::fwrite(image->plane[1] + size_t(r) * uvStrideOf(*image), 1, uvRow, f) == uvRow;
        }
    }
    // fclose stands first in the condition so that the file is closed even after a failed write.
    // It also flushes, so its error can mean lost data.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}

int dumpText(const char* text, size_t len, const char* tag, uint32_t frameNum, const char* fileName) {
    if (failsNow(qvutils::UtilsEntry::DumpText)) return -1;
    if (text == nullptr || fileName == nullptr || std::strchr(fileName, '/') != nullptr) return -1;
    std::string dir;
    if (!makeDumpDir(dir)) return -1;
    // There is no sequence number here: a second dump with the same tag, frame and file name
    // overwrites the first.
    const std::string path =
        dir + "/" + (tag != nullptr ? tag : "dump") + "_" + std::to_string(frameNum) + "_" + fileName;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "cannot write %s", path.c_str());
        return -1;
    }
    bool ok = std::fwrite(text, 1, len, f) == len;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}

UtilsImageTable gImageTable = {
    nullptr, nullptr, describe, nullptr, copy, nullptr, nullptr, nullptr, nullptr, dumpImage, nullptr, dumpText,
};

UtilsTable gTable = {
    setUp, nullptr, tearDown, nullptr, nullptr, nullptr, nullptr, nullptr, &gImageTable,
};

// A moved field stops the build here. The checks cover the declared offsets, not which function
// the tables above put in each word.
static_assert(offsetof(UtilsTable, setUp) == 0 * sizeof(void*), "set-up at word 0");
static_assert(offsetof(UtilsTable, tearDown) == 2 * sizeof(void*), "teardown at word 2");
static_assert(offsetof(UtilsTable, image) == 8 * sizeof(void*), "image table at word 8");
static_assert(offsetof(UtilsImageTable, describe) == 2 * sizeof(void*), "describe at word 2");
static_assert(offsetof(UtilsImageTable, copy) == 4 * sizeof(void*), "copy at word 4");
static_assert(offsetof(UtilsImageTable, dumpImage) == 9 * sizeof(void*), "dump image at word 9");
static_assert(offsetof(UtilsImageTable, dumpText) == 11 * sizeof(void*), "dump text at word 11");

}  // namespace

UtilsTable* Utils = &gTable;

namespace qvutils {

void failCalls(UtilsEntry entry, uint32_t first, uint32_t count) {
    EntryControl& c = gControl[static_cast<int>(entry)];
    // The window is relative to the calls already made: after 5 calls, first 1 and count 2 give 6
    // to 8, so the next two calls fail.
    const uint32_t from = c.calls.load(std::memory_order_relaxed) + first;
    // The window is emptied before its start moves and gets its new end last; storing the start
    // first could pair it with the old end.
    c.failTo.store(0, std::memory_order_relaxed);
    c.failFrom.store(from, std::memory_order_relaxed);
    c.failTo.store(from + count, std::memory_order_relaxed);
}

uint32_t callCount(UtilsEntry entry) {
    return gControl[static_cast<int>(entry)].calls.load(std::memory_order_relaxed);
}

int activeUsers() { return gUsers.load(std::memory_order_relaxed); }

// Call numbering restarts at 1 afterwards. gUsers and gDumpSeq keep their values.
void resetControl() {
    for (EntryControl& c : gControl) {
        c.failTo.store(0, std::memory_order_relaxed);
        c.failFrom.store(0, std::memory_order_relaxed);
        c.calls.store(0, std::memory_order_relaxed);
    }
}

}  // namespace qvutils

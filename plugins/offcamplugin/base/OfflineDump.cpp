/*
 * Writes input and output images to files through the host's dump utility. A dump picks its image,
 * advances the process-wide counter of its direction, has the caller's namer build a name from the
 * parts and writes the file only if the whole name fitted. Output dumps first swap in the frame's
 * delayed buffers, which the caller shares through a map and its lock. Checking whether dumping is
 * switched on is left to the caller.
 */
#include "offcamplugin/base/OfflineDump.h"

#include <cstdarg>
#include <mutex>
#include <utility>

#include "offcamplugin/base/OfflineCommon.h"
#include "qvalgo2/PluginUtils.h"
#include "sdk/QvLog.h"

namespace offcam {

namespace {

constexpr uint32_t kLastDumpIndex = 64;
constexpr size_t kDumpNameSize = 128;

// Answers the reverse of fits: true means the caller must give up the dump.
bool refuseCutName(bool fits, const char* instance, const char* name) {
    if (!fits) {
        QVLOGE(qvdebug::kGroupOffline, "[%s] dump %s failed, Error: name too long", instance, name);
    }
    return !fits;
}

}  // namespace

std::atomic<uint32_t>& inputDumpCounter() {
    static std::atomic<uint32_t> counter{0};
    return counter;
}

std::atomic<uint32_t>& outputDumpCounter() {
    static std::atomic<uint32_t> counter{0};
    return counter;
}

uint32_t advanceDumpCounter(std::atomic<uint32_t>& counter) {
    uint32_t current = counter.load(std::memory_order_relaxed);
    uint32_t next = 0;
    do {
        next = current >= kLastDumpIndex ? 0 : current + 1;
    } while (!counter.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

bool formatDumpName(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool fits = formatFits(out, size, format, args);
    va_end(args);
    return fits;
}

bool splitInputDumpName(char* out, size_t size, const DumpNameParts& p) {
    return formatDumpName(out, size, "[%s]_frame[%u]_input[%u][%d]_idx[%u]_%ux%u_%u", p.instance,
                          p.frameNum, p.port, p.index, p.counter, p.width, p.height, p.last);
}

bool splitOutputDumpName(char* out, size_t size, const DumpNameParts& p) {
    return formatDumpName(out, size, "[%s]_frame[%u]_output_idx[%u]_%ux%u_%u", p.instance,
                          p.frameNum, p.counter, p.width, p.height, p.last);
}

qvalgo2::QvImageBuffer inputDumpBuffer(const ImageParams& image) {
    qvalgo2::QvImageBuffer buffer;
    buffer.format = image.format;
    buffer.width = image.width;
    buffer.height = image.height;
    buffer.stride = image.stride;
    buffer.scanline = image.scanline;
    buffer.plane[0] = image.plane[0];
    buffer.plane[1] = image.plane[1];
    return buffer;
}

bool dumpInputImage(const char* instance, uint32_t frameNum, const PortImages& inputs,
                    uint32_t port, int index, DumpNamer namer, std::string* hostName) {
    auto it = inputs.find(port);
    // The sign is tested before the cast; a negative index would otherwise turn into a huge
    // size_t.
    if (it == inputs.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) {
        return false;
    }
    const ImageParams& image = it->second[static_cast<size_t>(index)];
    DumpNameParts parts;
    parts.instance = instance;
    parts.frameNum = frameNum;
    parts.port = port;
    parts.index = index;
    // Advanced before the name is checked, so a dump refused for its name still uses up a counter
    // value.
    parts.counter = advanceDumpCounter(inputDumpCounter());
    parts.width = image.width;
    parts.height = image.height;
    parts.last = image.stride;
    char name[kDumpNameSize];
    if (refuseCutName(namer(name, sizeof(name), parts), instance, name)) return false;
    qvalgo2::QvImageBuffer buffer = inputDumpBuffer(image);
    std::string used;
    qvalgo2::PluginUtils::dumpToFile(name, &buffer, &used);
    QVLOGI(qvdebug::kGroupOffline, "[%s] dump imangeName=%s", instance, used.c_str());
    if (hostName != nullptr) *hostName = std::move(used);
    return true;
}

void dumpOutputImage(const char* instance, uint32_t frameNum, PortImages& outputs,
                     const std::map<uint32_t, std::vector<ImageParams>>& delayed,
                     std::shared_mutex& delayedLock, const ConvertImage& convert,
                     DumpNamer namer) {
    if (outputs.empty()) return;
    std::vector<ImageParams>& images = outputs.begin()->second;
    {
        std::shared_lock<std::shared_mutex> guard(delayedLock);
        auto it = delayed.find(frameNum);
        // Copies the list into the caller's outputs, which keep the delayed images after the
        // return. The copy also lets the lock go before the slow file write, when the map entry
        // may already be dropped.
        if (it != delayed.end()) images = it->second;
    }
    // Tested after the swap, since an empty port may have just been filled from the delayed map.
    if (images.empty()) return;
    const ImageParams& image = images.front();
    qvalgo2::QvImageBuffer buffer;
    convert(image, buffer);
    DumpNameParts parts;
    parts.instance = instance;
    parts.frameNum = frameNum;
    parts.counter = advanceDumpCounter(outputDumpCounter());
    parts.width = image.width;
    parts.height = image.height;
    parts.last = image.word16;
    char name[kDumpNameSize];
    if (refuseCutName(namer(name, sizeof(name), parts), instance, name)) return;
    qvalgo2::PluginUtils::dumpToFile(name, &buffer, nullptr);
}

}  // namespace offcam

// Buffer dumps shared by the offline bases: the dump counters, the image
// descriptions handed to the host's dump utility and the delayed-buffer
// substitution of output dumps. Each base names its dumps its own way and
// checks its dump switch first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "QvaTypes.h"
#include "qvalgo2/QvImageBuffer.h"

namespace offcam {

// Process-wide dump counters, one per direction.
std::atomic<uint32_t>& inputDumpCounter();
std::atomic<uint32_t>& outputDumpCounter();

// Advances a counter and answers its new value: 1, 2, ..., 64, 0, 1, ...
// Dumps at the same time each get their own value.
uint32_t advanceDumpCounter(std::atomic<uint32_t>& counter);

// What a dump name is made of.
struct DumpNameParts {
    const char* instance = "";
    uint32_t frameNum = 0;
    uint32_t port = 0;     // input dumps
    int index = 0;         // input dumps
    uint32_t counter = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t last = 0;     // input: stride; output: the ImageParams word at byte 16
};

// Formats a dump name into out (size bytes); false when it would be cut, so
// that no dump is written under another dump's name.
using DumpNamer = bool (*)(char* out, size_t size, const DumpNameParts& parts);
bool splitInputDumpName(char* out, size_t size, const DumpNameParts& parts);
bool splitOutputDumpName(char* out, size_t size, const DumpNameParts& parts);
// snprintf into out that answers whether the whole text fit.
bool formatDumpName(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The input dump description: format, sizes, stride, scanline and the first
// two plane addresses; a plane count of 0 and every other field 0.
qvalgo2::QvImageBuffer inputDumpBuffer(const ImageParams& image);

// Dumps image index of input port `port`: nothing when either is missing or
// the name would be cut (logged).
// The host's name of the dump goes to *hostName; false when nothing was dumped.
bool dumpInputImage(const char* instance, uint32_t frameNum, const PortImages& inputs,
                    uint32_t port, int index, DumpNamer namer, std::string* hostName);

using ConvertImage = std::function<void(const ImageParams&, qvalgo2::QvImageBuffer&)>;

// Dumps the first image of the first output port; the images of that port
// are first replaced by the frame's delayed output buffers when the delayed
// map holds them (read under its shared lock). Nothing when outputs has no
// port or the port no image, or when the name would be cut (logged).
void dumpOutputImage(const char* instance, uint32_t frameNum, PortImages& outputs,
                     const std::map<uint32_t, std::vector<ImageParams>>& delayed,
                     std::shared_mutex& delayedLock, const ConvertImage& convert,
                     DumpNamer namer);

}  // namespace offcam

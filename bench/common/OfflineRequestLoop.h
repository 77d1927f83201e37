// The measured loop of the offline request benchmarks: one NV12 input with
// about 300 metadata entries and one output of the benchmark's size (its two
// arguments), separate-output requests on a node whose session is made
// ahead, the stand-ins' records emptied outside the measured time. Include it
// in the benchmark program's one source file (it counts allocations).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include "AllocationCounter.h"
#include "QvMetadata.h"
#include "QvaTypes.h"
#include "qvtest/Images.h"

namespace benchoffline {

constexpr size_t kMetaEntries = 300;
// Frame numbers cycle so the stand-ins' per-frame copies stay few.
constexpr uint32_t kFrameCycle = 4;
// The stand-ins, the test host and the EXIF recorder keep a record of every
// call; they are emptied this often, outside the measured time.
constexpr uint64_t kRecordChunk = 256;

// A frame's metadata: each named int32 tag set to 1, plus unregistered vendor
// entries of mixed types up to 300.
inline std::shared_ptr<QvMetadata> frameMeta(std::initializer_list<const char*> tagsAtOne) {
    auto m = std::make_shared<QvMetadata>(false);
    const int32_t one = 1;
    for (const char* name : tagsAtOne) {
        uint32_t id = 0;
        QvMetadata::getTagFromName(name, &id);
        m->update(id, &one, 1);
    }
    const uint8_t payload[64] = {};
    for (size_t i = tagsAtOne.size(); i < kMetaEntries; ++i) {
        m->updateRaw(0xC0000000u + static_cast<uint32_t>(i), static_cast<uint8_t>(i % 5), payload,
                     1 + i % 4);
    }
    return m;
}

// The session format of the benchmark's size.
inline PreProcessInfo sessionOfSize(uint32_t width, uint32_t height) {
    QvaFrameInfo format;
    format.format = qvtest::kFormatYUV420;
    format.width = width;
    format.height = height;
    PreProcessInfo session;
    session.inputFormats[0] = format;
    session.outputFormats[0] = format;
    session.metadata = std::make_shared<QvMetadata>(false);
    return session;
}

// Runs the requests; freshSession empties the records and makes the session
// again. Reports allocations per request and the largest; an allocation of a
// quarter of the image or more fails the benchmark.
template <class Node>
void runRequests(benchmark::State& state, Node& node, std::shared_ptr<QvMetadata> meta,
                 const std::function<void()>& freshSession) {
    using benchalloc::gAllocs;
    using benchalloc::gLargest;
    using benchalloc::tCounting;
    const uint32_t width = static_cast<uint32_t>(state.range(0));
    const uint32_t height = static_cast<uint32_t>(state.range(1));
    qvtest::ImageStore store;
    freshSession();

    ImageParams in = store.make({qvtest::kFormatYUV420, width, height}, 0x10);
    in.phHandle = in.pBuffer = in.plane[0];
    in.fd[0] = 5;
    in.pMetadata = meta;
    ImageParams out = store.make({qvtest::kFormatYUV420, width, height}, 0);
    out.phHandle = out.pBuffer = out.plane[0];
    out.fd[0] = 6;
    out.pMetadata = std::make_shared<QvMetadata>(false);
    out.pMetadata->update(in.pMetadata.get());
    ProcessRequestInfo req;
    req.inputs[0].push_back(in);
    req.outputs[0].push_back(out);
    req.metadata = in.pMetadata;

    uint64_t frames = 0;
    int failures = 0;
    gAllocs = 0;
    gLargest = 0;
    for (auto _ : state) {
        req.frameNum = 1 + static_cast<uint32_t>(frames % kFrameCycle);
        req.timeStamp = static_cast<int64_t>(frames);
        tCounting = true;
        failures += node.processRequest(&req) != 0;
        tCounting = false;
        if (++frames % kRecordChunk == 0) {
            state.PauseTiming();
            freshSession();
            state.ResumeTiming();
        }
    }
    const size_t imageBytes = size_t(width) * height * 3 / 2;
    state.counters["allocs/req"] = double(gAllocs.load()) / double(frames ? frames : 1);
    state.counters["largest_new_B"] = double(gLargest.load());
    if (failures != 0) state.SkipWithError("a request failed");
    if (gLargest.load() >= imageBytes / 4) state.SkipWithError("an allocation of image size per request");
}

}  // namespace benchoffline

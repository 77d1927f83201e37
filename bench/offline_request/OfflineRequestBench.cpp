// The split node's own time per separate-output request: one NV12 input with
// about 300 metadata entries and one output, the adapter stand-in answering
// done without touching pixels. Run at two image sizes: the node's work must
// not grow with the image. The large output metadata the node allocates per
// request (900 entries, 1,800,000 bytes) is also timed on its own, to give
// its share of the request.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "AllocationCounter.h"
#include "QuietStderr.h"
#include "QvExifIntf.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "offcamplugin/base/OfflinePrepare.h"
#include "offcamplugin/yuv2yuv/yuvsplit/YuvSplitPlugin.h"
#include "qvdebug/QvDebug.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace {

using benchalloc::gAllocs;
using benchalloc::gLargest;
using benchalloc::tCounting;

constexpr size_t kMetaEntries = 300;
// Frame numbers cycle so the stand-in's per-frame copies stay few.
constexpr uint32_t kFrameCycle = 4;
// The stand-in, the test host and the EXIF recorder keep a record of every
// call; they are emptied this often, outside the measured time.
constexpr uint64_t kRecordChunk = 256;

// A frame's metadata: the input count plus unregistered vendor entries of
// mixed types up to 300.
std::shared_ptr<QvMetadata> frameMeta() {
    auto m = std::make_shared<QvMetadata>(false);
    uint32_t id = 0;
    const int32_t one = 1;
    QvMetadata::getTagFromName("velora.multiframe.inputNum", &id);
    m->update(id, &one, 1);
    const uint8_t payload[64] = {};
    for (size_t i = 1; i < kMetaEntries; ++i) {
        m->updateRaw(0xC0000000u + static_cast<uint32_t>(i), static_cast<uint8_t>(i % 5), payload,
                     1 + i % 4);
    }
    return m;
}

void BM_SplitRequest(benchmark::State& state) {
    const uint32_t width = static_cast<uint32_t>(state.range(0));
    const uint32_t height = static_cast<uint32_t>(state.range(1));
    qvtest::FakeHost host;
    qvtest::ImageStore store;
    offcamadapter::resetAll();
    offcamadapter::FrameScript done;
    done.writeOutputs = false;
    offcamadapter::setDefaultScript(done);

    YuvSplitPlugin node;
    CreateInfo info = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 0);
    node.initialize(&info, host.nodeInterface());
    QvaFrameInfo format;
    format.format = qvtest::kFormatYUV420;
    format.width = width;
    format.height = height;
    PreProcessInfo session;
    session.inputFormats[0] = format;
    session.outputFormats[0] = format;
    session.metadata = std::make_shared<QvMetadata>(false);
    // A fresh stand-in and a session made ahead, as the host's preProcess does.
    auto freshSession = [&] {
        node.destroy();
        offcamadapter::resetAll();
        offcamadapter::setDefaultScript(done);
        QvExifMgr::clearCommittedRecords();
        host.clearEvents();
        node.preProcess(session);
    };
    freshSession();

    ImageParams in = store.make({qvtest::kFormatYUV420, width, height}, 0x10);
    in.phHandle = in.pBuffer = in.plane[0];
    in.fd[0] = 5;
    in.pMetadata = frameMeta();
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
    node.destroy();
    offcamadapter::resetAll();
    QvExifMgr::clearCommittedRecords();
}

BENCHMARK(BM_SplitRequest)->Args({4000, 3000})->Args({1000, 750})->Unit(benchmark::kMicrosecond);

// What the node does per request for its large output metadata: allocate the
// buffer, wrap it in a shared container, release it.
void BM_LargeOutputMeta(benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<QvMetadata> meta = offcam::makeLargeOutputMeta();
        benchmark::DoNotOptimize(meta.get());
    }
}

BENCHMARK(BM_LargeOutputMeta)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qvdebug::gQvCamLogLevel = qvdebug::kLevelOff;
    {
        QuietStderr quiet;
        benchmark::RunSpecifiedBenchmarks();
    }
    std::printf("target: under 100 us per request, the same at both image sizes\n");
    benchmark::Shutdown();
    return 0;
}

// The lens correction node's own cost per frame: isEnabled plus
// processRequest on a 1920x1080 NV21 preview frame, with a ready engine whose
// stand-in answers at once. Heap allocations inside the measured calls are
// counted; one of image size would fail the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "LdcPreviewPlugin.h"
#include "LensfixTestSupport.h"
#include "QuietStderr.h"
#include "QvMetadata.h"
#include "StaticMetadataWraper.h"
#include "qvdebug/QvDebug.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "wa/WideLensUndistortControl.h"
#include "zaduduLdcPreviewSlots.h"

namespace {

using benchalloc::gAllocs;
using benchalloc::gLargest;
using benchalloc::tCounting;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
// The stand-in records every call; clearing its records this often keeps
// their growth out of the allocation count.
constexpr size_t kScriptChunk = 64;

void BM_FrameOverhead(benchmark::State& state) {
    qvtest::FakeHost host;
    qvtest::ImageStore store;
    ldctest::setCameraZeroArray();

    qvalgo2::LDCPreviewPluginProvider provider;
    std::unique_ptr<qvalgo2::LDCPreviewPlugin> node(static_cast<qvalgo2::LDCPreviewPlugin*>(provider.create()));
    CreateInfo info = qvtest::makeCreateInfo("LDCInstance0");
    node->initialize(&info, host.nodeInterface());
    node->engine()->AsyncInitLib();
    if (!ldcslot::waitStatus(LDC_PROC_TYPE_UW, LDC_LIB_STATUS_READY, std::chrono::seconds(5))) {
        state.SkipWithError("engine did not start");
        return;
    }
    auto meta = ldctest::correctionOnMeta();
    ImageParams in = store.make({qvtest::kFormatNV21, kWidth, kHeight}, 0x10);
    in.pMetadata = meta;
    ImageParams out = store.make({qvtest::kFormatNV21, kWidth, kHeight}, 0);
    ProcessRequestInfo req;
    req.inputs[0].push_back(in);
    req.outputs[0].push_back(out);
    req.metadata = meta;
    const QvaParams params = qvtest::makeParams(meta);
    // Scripted run results make the stand-in answer without touching pixels.
    const std::vector<int> script(kScriptChunk, 0);
    size_t left = 0;
    uint64_t frames = 0;
    int failures = 0;

    gAllocs = 0;
    gLargest = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            wa::control::reset();
            wa::control::scriptResults(wa::control::Call::Run, script);
            left = kScriptChunk;
            state.ResumeTiming();
        }
        --left;
        ++req.frameNum;
        tCounting = true;
        const bool enabled = node->isEnabled(params);
        const int rc = enabled ? node->processRequest(&req) : -1;
        tCounting = false;
        failures += rc != 0;
        ++frames;
    }
    const size_t imageBytes = size_t(kWidth) * kHeight * 3 / 2;
    state.counters["allocs/frame"] = double(gAllocs.load()) / double(frames ? frames : 1);
    state.counters["largest_alloc_B"] = double(gLargest.load());
    if (failures != 0) state.SkipWithError("a frame was not corrected");
    if (gLargest.load() >= imageBytes / 4) {
        static char why[96];
        snprintf(why, sizeof(why), "an allocation of image size per frame (%llu bytes)",
                 static_cast<unsigned long long>(gLargest.load()));
        state.SkipWithError(why);
    }
    if (wa::control::runCalls() == 0) state.SkipWithError("the engine never ran");
    node->destroy();
    StaticMetadataWraper::getInstance().clear();
}

BENCHMARK(BM_FrameOverhead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Debug level off; the host's print lines go nowhere.
    qvdebug::gQvCamLogLevel = qvdebug::kLevelOff;
    qvalgo2::gLdcDebug = 0;
    {
        QuietStderr quiet;
        benchmark::RunSpecifiedBenchmarks();
    }
    std::printf("target: under 20 us per frame, no allocation of image size\n");
    benchmark::Shutdown();
    return 0;
}

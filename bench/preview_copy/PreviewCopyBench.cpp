// The lens correction's copy-through path (engine not ready) for a 4000x3000
// NV21 frame, against a plain memcpy of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LdcPreviewPlugin.h"
#include "MedianRatio.h"
#include "QuietStderr.h"
#include "QvMetadata.h"
#include "qvdebug/QvDebug.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "wa/WideLensUndistortControl.h"
#include "zaduduLdcPreviewSlots.h"

namespace {

constexpr uint32_t kWidth = 4000;
constexpr uint32_t kHeight = 3000;

// Brings the node to the state the copy benchmark needs, with its engine start held. Members are
// destroyed in reverse order, so the host and the image memory outlive the node that uses them.
struct CopyFixture {
    qvtest::FakeHost host;
    qvtest::ImageStore store;
    std::unique_ptr<qvalgo2::LDCPreviewPlugin> node;
    ProcessRequestInfo request;

    CopyFixture() {
        qvalgo2::LDCPreviewPluginProvider provider;
        node.reset(static_cast<qvalgo2::LDCPreviewPlugin*>(provider.create()));
        CreateInfo info = qvtest::makeCreateInfo("LDCInstance0");
        node->initialize(&info, host.nodeInterface());
        ImageParams in = store.make({qvtest::kFormatNV21, kWidth, kHeight}, 0x10);
        qvtest::ImageStore::fillGrid(in, 64);
        in.pMetadata = std::make_shared<QvMetadata>(false);
        ImageParams out = store.make({qvtest::kFormatNV21, kWidth, kHeight}, 0);
        request.inputs[0].push_back(in);
        request.outputs[0].push_back(out);
        // Hold the engine start: every frame then takes the copy path.
        wa::control::hold(wa::control::Call::SetMode);
        // This unmeasured request sets off the engine start, which keeps that cost out of the
        // timed frames.
        node->processRequest(&request);
        // Waits up to 5 seconds for the start to reach the held call, so that it is parked there
        // and not still working beside the measurement.
        wa::control::waitEntered(wa::control::Call::SetMode, 1, std::chrono::seconds(5));
    }
    ~CopyFixture() {
        // Must come before destroy, which could otherwise be left waiting for a start stuck in the
        // held call.
        wa::control::release(wa::control::Call::SetMode);
        node->destroy();
    }
};

// Benchmark functions receive only the state, so main passes the fixture through this pointer. It
// is set only while the benchmarks run, and they use it without a check.
CopyFixture* gFixture = nullptr;

// 12,000,000 bytes of luma and 6,000,000 of chroma, 18,000,000 in all.
size_t frameBytes() { return size_t(kWidth) * kHeight * 3 / 2; }

void BM_CopyThrough(benchmark::State& state) {
    ProcessRequestInfo& req = gFixture->request;
    for (auto _ : state) {
        ++req.frameNum;
        int rc = gFixture->node->processRequest(&req);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes()));
}

// Uses the same two buffers as the copy-through. The single copy from plane 0 covers both planes,
// which requires the chroma to follow the luma directly with no row padding.
void BM_Memcpy(benchmark::State& state) {
    const ImageParams& in = gFixture->request.inputs[0][0];
    const ImageParams& out = gFixture->request.outputs[0][0];
    for (auto _ : state) {
        std::memcpy(out.plane[0], in.plane[0], frameBytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes()));
}

// Repeated and interleaved (see main), so both see the same machine state.
BENCHMARK(BM_CopyThrough)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Only aggregates are reported, and the reporter picks the median of the five repetitions. It is
// stored under the function's name, so renaming a benchmark means changing the strings given to
// printRatio.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchratio::initializeInterleaved(argc, argv);
    // Debug level off; the host's print lines go nowhere.
    qvdebug::gQvCamLogLevel = qvdebug::kLevelOff;
    qvalgo2::gLdcDebug = 0;
    // Declared outside the block below because its medians are read after the fixture is gone.
    benchratio::MedianReporter reporter;
    {
        QuietStderr quiet;
        // Created after the stderr guard and so destroyed before it, which keeps output from the
        // node's shutdown silent too.
        CopyFixture fixture;
        gFixture = &fixture;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        gFixture = nullptr;
    }
    // Medians of 2100 us and 2000 us print as 1.050x; if either is absent, nothing is printed.
    reporter.printRatio("copy-through / memcpy", "BM_CopyThrough", "BM_Memcpy");
    benchmark::Shutdown();
    return 0;
}

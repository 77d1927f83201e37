// The split node's own time per separate-output request: one NV12 input with
// about 300 metadata entries and one output, the adapter stand-in answering
// done without touching pixels. Run at two image sizes: the node's work must
// not grow with the image. The large output metadata the node allocates per
// request (900 entries, 1,800,000 bytes) is also timed on its own, to give
// its share of the request.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "OfflineRequestLoop.h"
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

void BM_SplitRequest(benchmark::State& state) {
    qvtest::FakeHost host;
    offcamadapter::FrameScript done;
    done.writeOutputs = false;
    YuvSplitPlugin node;
    CreateInfo info = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 0);
    node.initialize(&info, host.nodeInterface());
    const PreProcessInfo session = benchoffline::sessionOfSize(static_cast<uint32_t>(state.range(0)),
                                                               static_cast<uint32_t>(state.range(1)));
    // A fresh stand-in and a session made ahead, as the host's preProcess does.
    benchoffline::runRequests(state, node, benchoffline::frameMeta({"velora.multiframe.inputNum"}), [&] {
        node.destroy();
        offcamadapter::resetAll();
        offcamadapter::setDefaultScript(done);
        QvExifMgr::clearCommittedRecords();
        host.clearEvents();
        node.preProcess(session);
    });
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

// The stabilisation node's own time per synchronous request, beside the split
// node's in the same run: each deliverable loaded as the host loads it, one
// NV12 input with about 300 metadata entries and one output, the library
// stand-in answering at once without touching pixels. Run at two image sizes:
// the node's work must not grow with the image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "OfflineRequestLoop.h"
#include "QuietStderr.h"
#include "QvExifIntf.h"
#include "QvMetadata.h"
#include "StaticMetadataWraper.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "offlinefeature/OfflineFeatureControl.h"
#include "qvdebug/QvDebug.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "qvtest/PluginLibrary.h"

namespace {

// What differs between the two roads: the deliverable, the node and the
// stand-in behind it.
struct Road {
    const char* deliverable;
    const char* instance;
    uint32_t operationMode;
    std::function<void()> freshStandIn;  // forgets its records, answers at once
};

void runRoad(benchmark::State& state, const Road& road) {
    qvtest::PluginLibrary lib(road.deliverable);
    if (!lib.loaded() || lib.provider() == nullptr) {
        state.SkipWithError(("cannot load " + lib.path() + ": " + lib.error()).c_str());
        return;
    }
    qvtest::FakeHost host;
    road.freshStandIn();
    {
        std::unique_ptr<PluginWraper> node = lib.createNode();
        CreateInfo info = qvtest::makeCreateInfo(road.instance, road.operationMode, 0);
        node->initialize(&info, host.nodeInterface());
        const PreProcessInfo session = benchoffline::sessionOfSize(
            static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
        auto meta = benchoffline::frameMeta(
            {"velora.multiframe.inputNum", "com.velora.ext.control.request.livephoto"});
        // A fresh stand-in and a session made ahead, as the host's preProcess does.
        benchoffline::runRequests(state, *node, meta, [&] {
            node->destroy();
            road.freshStandIn();
            QvExifMgr::clearCommittedRecords();
            host.clearEvents();
            node->preProcess(session);
        });
        node->destroy();
    }
    // The stand-ins' records hold metadata the deliverable made.
    road.freshStandIn();
    QvExifMgr::clearCommittedRecords();
    host.clearEvents();
    lib.unload();
}

void BM_IspRequest(benchmark::State& state) {
    auto staticMeta = benchoffline::frameMeta(
        {"velora.capabilities.videoStabilization.isLivePhotoEISSupported"});
    StaticMetadataWraper::getInstance().setStaticMetadata(0, staticMeta);
    runRoad(state, {"com.velora.plugin.stabilizer", "Y2YEisInstance0", 0x8002, [] {
                            offlinefeature::resetAll();
                            offlinefeature::FrameScript done;
                            done.writeOutputs = false;
                            offlinefeature::setDefaultScript(done);
                        }});
    StaticMetadataWraper::getInstance().clear();
}

void BM_SplitRequest(benchmark::State& state) {
    runRoad(state, {"com.velora.plugin.camsplitter", "Y2YSplitInstance0", 0x8001, [] {
                            offcamadapter::resetAll();
                            offcamadapter::FrameScript done;
                            done.writeOutputs = false;
                            offcamadapter::setDefaultScript(done);
                        }});
}

BENCHMARK(BM_IspRequest)->Args({4000, 3000})->Args({1000, 750})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitRequest)->Args({4000, 3000})->Args({1000, 750})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The deliverables of this build, unless the caller names another folder.
    setenv("QV_DELIVERABLE_DIR", QV_BENCH_DELIVERABLE_DIR, 0);
    benchmark::Initialize(&argc, argv);
    qvdebug::gQvCamLogLevel = qvdebug::kLevelOff;
    {
        QuietStderr quiet;
        benchmark::RunSpecifiedBenchmarks();
    }
    std::printf("target: under 100 us per stabiliser request, the same at both image sizes\n");
    benchmark::Shutdown();
    return 0;
}

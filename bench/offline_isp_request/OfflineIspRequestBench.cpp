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

#include "AllocationCounter.h"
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

using benchalloc::gAllocs;
using benchalloc::gLargest;
using benchalloc::tCounting;

constexpr size_t kMetaEntries = 300;
// Frame numbers cycle so the stand-ins' per-frame copies stay few.
constexpr uint32_t kFrameCycle = 4;
// The stand-ins, the test host and the EXIF recorder keep a record of every
// call; they are emptied this often, outside the measured time.
constexpr uint64_t kRecordChunk = 256;

void setTag(QvMetadata& m, const char* name, int32_t value) {
    uint32_t id = 0;
    QvMetadata::getTagFromName(name, &id);
    m.update(id, &value, 1);
}

// A live-photo frame's metadata: the input count and the request tag, plus
// unregistered vendor entries of mixed types up to 300.
std::shared_ptr<QvMetadata> frameMeta() {
    auto m = std::make_shared<QvMetadata>(false);
    setTag(*m, "velora.multiframe.inputNum", 1);
    setTag(*m, "com.velora.ext.control.request.livephoto", 1);
    const uint8_t payload[64] = {};
    for (size_t i = 2; i < kMetaEntries; ++i) {
        m->updateRaw(0xC0000000u + static_cast<uint32_t>(i), static_cast<uint8_t>(i % 5), payload,
                     1 + i % 4);
    }
    return m;
}

// What differs between the two roads: the deliverable, the node and the
// stand-in behind it.
struct Road {
    const char* deliverable;
    const char* instance;
    uint32_t operationMode;
    std::function<void()> freshStandIn;  // forgets its records, answers at once
};

void runRequests(benchmark::State& state, const Road& road) {
    const uint32_t width = static_cast<uint32_t>(state.range(0));
    const uint32_t height = static_cast<uint32_t>(state.range(1));
    qvtest::PluginLibrary lib(road.deliverable);
    if (!lib.loaded() || lib.provider() == nullptr) {
        state.SkipWithError(("cannot load " + lib.path() + ": " + lib.error()).c_str());
        return;
    }
    qvtest::FakeHost host;
    qvtest::ImageStore store;
    road.freshStandIn();
    {
        std::unique_ptr<PluginWraper> node = lib.createNode();
        CreateInfo info = qvtest::makeCreateInfo(road.instance, road.operationMode, 0);
        node->initialize(&info, host.nodeInterface());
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
            node->destroy();
            road.freshStandIn();
            QvExifMgr::clearCommittedRecords();
            host.clearEvents();
            node->preProcess(session);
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
            failures += node->processRequest(&req) != 0;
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
        node->destroy();
    }
    // The stand-ins' records hold metadata the deliverable made.
    road.freshStandIn();
    QvExifMgr::clearCommittedRecords();
    host.clearEvents();
    lib.unload();
}

void BM_IspRequest(benchmark::State& state) {
    auto staticMeta = std::make_shared<QvMetadata>(false);
    setTag(*staticMeta, "velora.capabilities.videoStabilization.isLivePhotoEISSupported", 1);
    StaticMetadataWraper::getInstance().setStaticMetadata(0, staticMeta);
    runRequests(state, {"com.velora.plugin.stabilizer", "Y2YEisInstance0", 0x8002, [] {
                            offlinefeature::resetAll();
                            offlinefeature::FrameScript done;
                            done.writeOutputs = false;
                            offlinefeature::setDefaultScript(done);
                        }});
    StaticMetadataWraper::getInstance().clear();
}

void BM_SplitRequest(benchmark::State& state) {
    runRequests(state, {"com.velora.plugin.camsplitter", "Y2YSplitInstance0", 0x8001, [] {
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

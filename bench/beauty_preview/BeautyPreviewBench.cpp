// The skin beautifier's preview frame, 1920x1080 NV21:
// - its own work per frame, isEnabled plus processRequest with a ready front
//   engine whose stand-in answers at once (heap allocations inside the
//   measured calls are counted; one of image size fails the run);
// - the fallback, a rear node whose engine never becomes ready, so every
//   processRequest copies the input to the output, against a plain memcpy
//   of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cutils/native_handle.h>
#include <errno.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "FaceInfo.h"
#include "MedianRatio.h"
#include "QuietStderr.h"
#include "QvMetadata.h"
#include "SkinBeautifierPreviewPlugin.h"
#include "qvPortraitBeauty/PortraitBeautyControl.h"
#include "qvdebug/QvDebug.h"
#include "qvtest/Images.h"

namespace {

namespace engine = qvPortraitBeauty::control;
using benchalloc::gAllocs;
using benchalloc::gLargest;
using benchalloc::tCounting;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
// The engine stand-in logs every call; clearing the log this often keeps its
// growth out of the allocation count.
constexpr int kLogChunk = 64;

size_t frameBytes() { return size_t(kWidth) * kHeight * 3 / 2; }

uint32_t tagId(const char* name) {
    uint32_t id = 0;
    QvMetadata::getTagFromName(name, &id);
    return id;
}

std::shared_ptr<QvMetadata> beautyMeta(bool front) {
    auto meta = std::make_shared<QvMetadata>(false);
    int32_t mode = 2;
    int32_t smooth = front ? 60 : 30;
    meta->update(tagId("velora.beauty.beautyMode"), &mode, 1);
    meta->update(tagId("velora.beauty.skinSmoothRatio"), &smooth, 1);
    if (!front) {
        RawFaceRecord raw;
        raw.count = 1;
        raw.rect[0] = RawFaceRect{600, 300, 1300, 900};
        raw.refWidth = kWidth;
        raw.refHeight = kHeight;
        meta->updateRaw(tagId("velora.fd.qvfdrawsnapshotparam"), TYPE_BYTE, &raw, sizeof(raw));
    }
    return meta;
}

std::unique_ptr<SkinBeautifierPreviewPlugin> makeNode(uint32_t cameraId) {
    SkinBeautifierPreviewPluginProvider provider;
    std::unique_ptr<SkinBeautifierPreviewPlugin> node(static_cast<SkinBeautifierPreviewPlugin*>(provider.create()));
    CreateInfo info = qvtest::makeCreateInfo("SkinBeautifierInstance0", 0x8001);
    info.frameworkCameraId = cameraId;
    node->initialize(&info, QvaNodeInterface{});
    return node;
}

struct FrameSet {
    qvtest::ImageStore store;
    native_handle_t handles[2] = {{12, 1, 0}, {12, 1, 0}};
    ProcessRequestInfo request;

    explicit FrameSet(std::shared_ptr<QvMetadata> meta) {
        ImageParams in = store.make({qvtest::kFormatNV21, kWidth, kHeight}, 0x10);
        qvtest::ImageStore::fillGrid(in, 64);
        in.pMetadata = meta;
        in.phHandle = &handles[0];
        ImageParams out = store.make({qvtest::kFormatNV21, kWidth, kHeight}, 0);
        out.phHandle = &handles[1];
        request.inputs[0].push_back(in);
        request.outputs[0].push_back(out);
        request.metadata = meta;
    }
};

void BM_FrameOverhead(benchmark::State& state) {
    engine::reset();
    engine::setProcessPixels(false);
    auto node = makeNode(17);
    auto meta = beautyMeta(true);
    FrameSet frames(meta);
    QvaParams params;
    params.metadata = meta;
    int left = 0;
    uint64_t counted = 0;
    int failures = 0;
    gAllocs = 0;
    gLargest = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            engine::clearCalls();
            left = kLogChunk;
            state.ResumeTiming();
        }
        --left;
        ++frames.request.frameNum;
        tCounting = true;
        const bool enabled = node->isEnabled(params);
        const int rc = enabled ? node->processRequest(&frames.request) : -1;
        tCounting = false;
        failures += rc != 0;
        ++counted;
    }
    state.counters["allocs/frame"] = double(gAllocs.load()) / double(counted ? counted : 1);
    state.counters["largest_alloc_B"] = double(gLargest.load());
    if (failures != 0) state.SkipWithError("a frame was refused");
    if (engine::count(engine::Call::RunPreviewImage) == 0) state.SkipWithError("the engine never ran");
    if (gLargest.load() >= frameBytes() / 4) {
        static char why[96];
        snprintf(why, sizeof(why), "an allocation of image size per frame (%llu bytes)",
                 static_cast<unsigned long long>(gLargest.load()));
        state.SkipWithError(why);
    }
    node.reset();
    engine::reset();
}

int refuseThread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

// A rear node whose engine start could not begin: every frame is the copy.
struct FallbackFixture {
    std::unique_ptr<SkinBeautifierPreviewPlugin> node;
    FrameSet frames{beautyMeta(false)};

    FallbackFixture() {
        gSkinBeautifierThreadCreate = refuseThread;
        node = makeNode(0);
        node->processRequest(&frames.request);
        gSkinBeautifierThreadCreate = pthread_create;
    }
};

FallbackFixture* gFallback = nullptr;

void BM_FallbackCopy(benchmark::State& state) {
    ProcessRequestInfo& req = gFallback->frames.request;
    for (auto _ : state) {
        ++req.frameNum;
        int rc = gFallback->node->processRequest(&req);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes()));
}

void BM_Memcpy(benchmark::State& state) {
    const ImageParams& in = gFallback->frames.request.inputs[0][0];
    const ImageParams& out = gFallback->frames.request.outputs[0][0];
    for (auto _ : state) {
        std::memcpy(out.plane[0], in.plane[0], frameBytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes()));
}

BENCHMARK(BM_FrameOverhead)->Unit(benchmark::kMicrosecond);
// Repeated and interleaved (see main), so both see the same machine state.
BENCHMARK(BM_FallbackCopy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchratio::initializeInterleaved(argc, argv);
    // Debug level off; the host's print lines go nowhere.
    qvdebug::gQvCamLogLevel = qvdebug::kLevelOff;
    benchratio::MedianReporter reporter;
    {
        QuietStderr quiet;
        FallbackFixture fallback;
        gFallback = &fallback;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        gFallback = nullptr;
    }
    reporter.printRatio("fallback copy / memcpy", "BM_FallbackCopy", "BM_Memcpy");
    std::printf("target: the plug-in's own work under 25 us per frame, no allocation of image size\n");
    benchmark::Shutdown();
    return 0;
}

// The lens correction node's own cost per frame: isEnabled plus
// processRequest on a 1920x1080 NV21 preview frame, with a ready engine whose
// stand-in answers at once. Heap allocations inside the measured calls are
// counted; one of image size would fail the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "LdcPreviewPlugin.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "StaticMetadataWraper.h"
#include "qvdebug/QvDebug.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "wa/WideLensUndistortControl.h"
#include "zaduduLdcPreviewSlots.h"

namespace {

// Only the measuring thread's allocations count (the engine start has its own).
thread_local bool tCounting = false;
std::atomic<uint64_t> gAllocs{0};
std::atomic<uint64_t> gLargest{0};

void* counted(size_t n) {
    if (tCounting) {
        gAllocs.fetch_add(1, std::memory_order_relaxed);
        uint64_t prev = gLargest.load(std::memory_order_relaxed);
        while (n > prev && !gLargest.compare_exchange_weak(prev, n, std::memory_order_relaxed)) {
        }
    }
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
// The stand-in records every call; clearing its records this often keeps
// their growth out of the allocation count.
constexpr size_t kScriptChunk = 64;

std::shared_ptr<QvMetadata> previewMeta() {
    auto m = std::make_shared<QvMetadata>(false);
    uint32_t id = 0;
    const int32_t one = 1, zero = 0;
    const int32_t crop[4] = {0, 0, 4000, 3000};
    m->update("com.velora.sessionparams.clientName", "com.android.camera");
    QvMetadata::getTagFromName("velora.distortion.ultraWideDistortionEnable", &id);
    m->update(id, &one, 1);
    QvMetadata::getTagFromName("velora.distortion.ultraWideDistortionLevel", &id);
    m->update(id, &one, 1);
    QvMetadata::getTagFromName("velora.snapshot.fwkCameraId", &id);
    m->update(id, &zero, 1);
    QvMetadata::getTagFromName("velora.snapshot.cropRegion", &id);
    m->update(id, crop, 4);
    return m;
}

void BM_FrameOverhead(benchmark::State& state) {
    qvtest::FakeHost host;
    qvtest::ImageStore store;
    auto array = std::make_shared<QvMetadata>(false);
    const int32_t aa[4] = {0, 0, 4000, 3000};
    array->update(ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, aa, 4);
    StaticMetadataWraper::getInstance().setStaticMetadata(0, array);

    qvalgo2::LDCPreviewPluginProvider provider;
    std::unique_ptr<qvalgo2::LDCPreviewPlugin> node(static_cast<qvalgo2::LDCPreviewPlugin*>(provider.create()));
    CreateInfo info = qvtest::makeCreateInfo("LDCInstance0");
    node->initialize(&info, host.nodeInterface());
    node->engine()->AsyncInitLib();
    if (!ldcslot::waitStatus(LDC_PROC_TYPE_UW, LDC_LIB_STATUS_READY, std::chrono::seconds(5))) {
        state.SkipWithError("engine did not start");
        return;
    }
    auto meta = previewMeta();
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
    fflush(stderr);
    const int savedErr = dup(2);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 2);
    benchmark::RunSpecifiedBenchmarks();
    dup2(savedErr, 2);
    close(devNull);
    close(savedErr);
    std::printf("target: under 20 us per frame, no allocation of image size\n");
    benchmark::Shutdown();
    return 0;
}

// The gain-map planner on a 4000x3000 16-bit frame on its EV path, beside a
// bare loop that only builds the same histogram, at sampling steps 4 and 1.
// Everything but the histogram should cost little: the planner stays within
// 1.3x of the bare loop, and allocates nothing that grows with the image
// beyond its 65535 counters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "GainMapSettings.h"
#include "QuietStderr.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "offcamplugin/base/OfflineGainMap.h"
#include "qvdebug/QvDebug.h"

namespace {

using benchalloc::gAllocs;
using benchalloc::gLargest;
using benchalloc::tCounting;

// Rows are packed: the stride is in bytes, 4000 pixels of 2 bytes giving 8000, so one frame is
// 24,000,000 bytes.
constexpr uint32_t kWidth = 4000;
constexpr uint32_t kHeight = 3000;
constexpr uint32_t kStride = kWidth * 2;

// A frame like a linear capture: a smooth gradient with some texture, a
// bright patch near saturation.
const std::vector<uint16_t>& framePixels() {
    // Built once, on the first call, and never changed afterwards, so both benchmarks and both
    // sampling steps count the same pixels and pointers into the vector stay valid until the
    // program ends.
    static const std::vector<uint16_t> pixels = [] {
        std::vector<uint16_t> p(size_t(kWidth) * kHeight);
        // A fixed seed gives the same texture, and so the same histogram, in every run.
        uint32_t noise = 12345;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                noise = noise * 1664525u + 1013904223u;
                // The texture adds 0 to 255. The sum can reach 11997 + 5998 + 255 = 18250, so the
                // mask below wraps the gradient several times across the frame: 4096 becomes 0.
                uint32_t v = (x * 3 + y * 2) + (noise >> 24);
                // The patch spans 4000 to 4063, under the 12-bit limit of 4095, so the mask leaves
                // it as it is.
                if (x > 3000 && y < 600) v = 4000 + (noise >> 26);
                p[size_t(y) * kWidth + x] = static_cast<uint16_t>(v & 0x0FFF);
            }
        }
        return p;
    }();
    return pixels;
}

uint32_t tagId(const char* name) {
    uint32_t id = 0;
    QvMetadata::getTagFromName(name, &id);
    return id;
}

// An EV-path frame: smart-AE type 5 with an EV information record.
ImageParams evFrame() {
    ImageParams image;
    image.format = 38;  // 12 bits
    image.width = kWidth;
    image.height = kHeight;
    image.stride = kStride;
    image.planeCount = 1;
    // The image borrows the shared static pixels and owns nothing. The cast is there only because
    // the plane pointer is not const; writing through it would change the input of every later
    // run.
    image.plane[0] = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(framePixels().data()));
    image.pMetadata = std::make_shared<QvMetadata>(false);
    QvMetadata& m = *image.pMetadata;
    offcam::AECFrameControl aec{};
    aec.luxIndex = 300.0f;
    aec.adrcGain = 1.5f;
    // Passed on as plain bytes, so the count given to the update is the size of the struct and not
    // 1.
    uint8_t aecBytes[sizeof(aec)];
    std::memcpy(aecBytes, &aec, sizeof(aec));
    m.update(tagId("com.qti.stats.internal.perFrame.frameControl.AECFrameControl"), aecBytes,
             sizeof(aecBytes));
    const camera_metadata_rational_t step{1, 6};
    m.updateRaw(ANDROID_CONTROL_AE_COMPENSATION_STEP, TYPE_RATIONAL, &step, 1);
    // The record is zero-filled at the minimum size and only the field used here is set. It is
    // copied in with memcpy because the offset need not be aligned for a uint32_t.
    std::vector<uint8_t> smartAe(offcam::kSmartAeMinBytes, 0);
    const uint32_t type = 5;
    std::memcpy(smartAe.data() + offcam::kSmartAeAlgoType, &type, sizeof(type));
    m.update(tagId("velora.ai.asd.SmartAE"), smartAe.data(), smartAe.size());
    std::vector<uint8_t> evInfo(offcam::kEvInfoMinBytes, 0);
    const float evxGain = 4.0f;
    std::memcpy(evInfo.data() + offcam::kEvInfoEvxGain, &evxGain, sizeof(evxGain));
    m.update(tagId("com.velora.ultraHDR.evInfo"), evInfo.data(), evInfo.size());
    return image;
}

// Everything the planner needs is built ahead of the loop and reused by each call, so neither the
// time nor the allocation count includes the setup. The run fails if a call leaves the EV path,
// since its time would then describe other work.
void BM_GainMapPlanner(benchmark::State& state) {
    const int step = static_cast<int>(state.range(0));
    std::vector<ImageParams> images = {evFrame()};
    ImageParams out;
    out.pMetadata = std::make_shared<QvMetadata>(false);
    const uint8_t one = 1;
    out.pMetadata->update(tagId("com.velora.ultraHDR.linearFrame"), &one, 1);
    PortImages outputs;
    outputs[0].push_back(out);
    offcam::GainMapLatches latches;  // this step's settings for the run
    // The node keeps pointers to these two, so they are declared before it and outlive it.
    std::atomic<int32_t> num{0};
    std::atomic<int32_t> den{0};
    offcam::GainMapNode node;
    node.instance = "InstanceGainmap0";
    node.aeStepNumerator = &num;
    node.aeStepDenominator = &den;
    const UltraHdrConfigInfo config = gainmaptest::settings(step);
    const offcam::UltraHdrSettings settings = [config](UltraHdrConfigInfo& info) {
        info = config;
        return true;
    };
    // Always 12 bits, to agree with the 0x0FFF mask on the pixels.
    const offcam::BppQuery bpp = [](uint32_t, std::shared_ptr<QvMetadata>) { return uint8_t{12}; };

    uint64_t calls = 0;
    // The counters are global and the library may call this function several times while it looks
    // for an iteration count, so they start again from zero, after the setup has made its own
    // allocations.
    gAllocs = 0;
    gLargest = 0;
    bool evPath = true;
    for (auto _ : state) {
        // Counting is switched on for the planner call alone; the flag is per thread, so
        // allocations on other threads are left out.
        tCounting = true;
        const offcam::GainMapPlan plan = offcam::planGainMap(node, latches, settings, bpp, images, &outputs);
        tCounting = false;
        // Once one call has left the path this stays false, so a single stray call is enough to
        // fail the run.
        evPath = evPath && plan.evPath;
        benchmark::DoNotOptimize(plan.digitalGain);
        ++calls;
    }
    state.counters["allocs/call"] = double(gAllocs.load()) / double(calls ? calls : 1);
    state.counters["largest_new_B"] = double(gLargest.load());
    if (!evPath) state.SkipWithError("the planner left the EV path");
    // One block of 65535 four-byte counters, 262,140 bytes, is allowed; a single larger allocation
    // fails the run. This checks the size of the largest allocation, not the sum of them.
    if (gLargest.load() > offcam::kHistogramBins * sizeof(uint32_t)) {
        state.SkipWithError("an allocation beyond the histogram counters");
    }
}

// Only the histogram: the same counters allocated and zeroed, the same
// samples counted.
void BM_BareHistogram(benchmark::State& state) {
    const uint32_t step = static_cast<uint32_t>(state.range(0));
    const uint8_t* plane = reinterpret_cast<const uint8_t*>(framePixels().data());
    for (auto _ : state) {
        std::vector<uint32_t> hist(offcam::kHistogramBins, 0);
        offcam::buildGainMapHistogram(plane, kStride, kWidth, kHeight, step, step, hist.data());
        // Handing out the pointer and then clobbering memory makes the compiler treat the counters
        // as read; otherwise it could drop the counting as dead work.
        benchmark::DoNotOptimize(hist.data());
        benchmark::ClobberMemory();
    }
}

// The argument becomes part of the run's name, as in BM_GainMapPlanner/4. The loop in main
// rebuilds these names, so a step changed here must change there and in the bare loop's
// registration too.
BENCHMARK(BM_GainMapPlanner)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareHistogram)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond);

// Keeps the time per iteration of each run beside the console report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Aggregates and failed runs are left out, so a planner run that was skipped with an
            // error yields no ratio.
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0) {
                // The time is per iteration in the run's own unit. Both benchmarks are registered
                // in microseconds, which is what allows main to divide one by the other. A
                // repeated run overwrites the earlier one.
                mTimes[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns 0 for a name with no recorded time, for example one excluded by a filter on the
    // command line; main takes that as nothing to compare.
    double time(const std::string& name) const {
        auto it = mTimes.find(name);
        return it == mTimes.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> mTimes;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qvdebug::gQvCamLogLevel = qvdebug::kLevelOff;
    // Fills the 12,000,000 pixels before the first benchmark starts.
    framePixels();
    RatioReporter reporter;
    {
        // The report goes to stdout and stays visible; stderr comes back at the end of this block.
        QuietStderr quiet;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    for (int step : {4, 1}) {
        const std::string arg = "/" + std::to_string(step);
        const double planner = reporter.time("BM_GainMapPlanner" + arg);
        const double bare = reporter.time("BM_BareHistogram" + arg);
        // Needs both times. With the planner at 2600 us and the bare loop at 2000 us it prints
        // 1.30x.
        if (planner > 0.0 && bare > 0.0) {
            std::printf("gain-map planner / bare histogram (step %d): %.2fx\n", step, planner / bare);
        }
    }
    std::printf("target: within 1.3x\n");
    benchmark::Shutdown();
    return 0;
}

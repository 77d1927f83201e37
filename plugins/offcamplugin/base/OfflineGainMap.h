// The gain-map exposure planner shared by the offline bases: how much digital
// and ADRC gain the pipeline applies to the linear frame of an Ultra HDR
// picture, and how much is left to the gain map (the residual gain).
//
// planGainMap does the whole planning with its metadata writes and answers
// the decisions with the inner text of the planner's record; each base wraps
// that text its own way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvMetadata.h"
#include "QvaTypes.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineOutputMeta.h"
#include "utils/JsonUtils.h"

namespace offcam {

// "com.qti.stats.internal.perFrame.frameControl.AECFrameControl": copied and
// written back whole; only these floats are the planner's.
struct AECFrameControl {
    uint8_t reserved0[20];
    float digitalGain20;
    uint8_t reserved24[28];
    float digitalGain52;
    uint8_t reserved56[28];
    float digitalGain84;
    uint8_t reserved88[8];
    float luxIndex;
    uint8_t reserved100[36];
    float predGain;
    uint8_t reserved140[4];
    float adrcGain;
    uint8_t reserved148[164];
};
static_assert(sizeof(AECFrameControl) == 312, "AECFrameControl is 312 bytes");
static_assert(offsetof(AECFrameControl, digitalGain20) == 20);
static_assert(offsetof(AECFrameControl, digitalGain52) == 52);
static_assert(offsetof(AECFrameControl, digitalGain84) == 84);
static_assert(offsetof(AECFrameControl, luxIndex) == 96);
static_assert(offsetof(AECFrameControl, predGain) == 136);
static_assert(offsetof(AECFrameControl, adrcGain) == 144);

// Fields of "com.velora.ultraHDR.evInfo" the planner reads (byte offsets).
constexpr size_t kEvInfoAlignEv = 0;     // int32
constexpr size_t kEvInfoCount = 4;       // u32, EV values that follow
constexpr size_t kEvInfoValues = 8;      // int32 each
constexpr size_t kEvInfoEvxGain = 108;   // f32
constexpr size_t kEvInfoFlags = 112;     // bit 0: no EV path
constexpr size_t kEvInfoMinBytes = 113;
// "velora.ai.asd.SmartAE": u32 algorithm type.
constexpr size_t kSmartAeAlgoType = 1124;
constexpr size_t kSmartAeMinBytes = 1128;

constexpr size_t kHistogramBins = 65535;  // bins 0 .. 65534
constexpr uint32_t kFrontCameraId = 17;

// A value copied from its first source and kept from then on.
template <class T>
class OnceValue {
public:
    T get(T fresh) {
        std::call_once(mOnce, [&] { mValue = fresh; });
        return mValue;
    }

private:
    std::once_flag mOnce;
    T mValue{};
};

// What the planner keeps for the process from the first call that reaches
// each value: the Ultra HDR settings and its properties.
struct GainMapLatches {
    OnceValue<int32_t> histStepX, histStepY, brightRatio;
    OnceValue<int32_t> evAnchor1, evTarget1, evAnchor2, evTarget2, evTargetLuxTh;
    OnceValue<float> normADRCKnee;  // settings value / 100
    OnceValue<int32_t> normADRCLux;
    OnceValue<int32_t> luxIdxAnc1, luxIdxG1, luxIdxAnc2, luxIdxHG2, luxIdxLG2;
    LatchedProperty histDump{"persist.vendor.camera.gainmap.histdump", 0};
    LatchedProperty evTarget{"persist.vendor.camera.gainmap.evTarget", 0};
    // Switches: while on, the value is read again on every call.
    LatchedProperty debugDgain{"persist.vendor.camera.gainmap.debugDgain", 0};
    LatchedProperty debugAdrcGain{"persist.vendor.camera.gainmap.debugADRCgain", 0};
};

// The latches of the process.
GainMapLatches& processGainMapLatches();

// Fills a zeroed settings record; false when there are no settings.
using UltraHdrSettings = std::function<bool(UltraHdrConfigInfo&)>;
// The settings reader of the process.
bool readUltraHdrSettings(UltraHdrConfigInfo& info);

// The node as the planner sees it.
struct GainMapNode {
    const char* instance = "";
    uint32_t frameworkCameraId = 0;
    bool evxGainMode = false;             // the node's isEvxGainMode
    bool aeStepMissingIsError = true;     // else a warning
    std::atomic<int32_t>* aeStepNumerator = nullptr;    // the node's cache; denominator
    std::atomic<int32_t>* aeStepDenominator = nullptr;  // 0: not cached
};

struct GainMapPlan {
    // False when the call ended early (no frame image, no AEC record): no
    // text then.
    bool planned = false;
    bool evPath = false;
    float digitalGain = 1.0f;
    float adrcGain = 1.0f;
    float residualGain = 1.0f;
    // The groups from "Pre(adrc=" to "Final(...);", without the wrapper.
    std::string text;
};

// The EV target curve of the Ultra HDR settings.
struct EvTargetCurve {
    int32_t anchor1 = 0;
    int32_t target1 = 0;
    int32_t anchor2 = 0;
    int32_t target2 = 0;
    int32_t luxThreshold = 0;  // below this lux index the first target holds
};

// The target EV of an EV alignment: -10 for alignment 0; the first target
// below the lux threshold or up to the first anchor, the second from the
// second anchor on, between them the line through both, rounded half away
// from zero.
int32_t targetEv(int32_t alignEv, float luxIndex, const EvTargetCurve& curve);

// The lux factor curve, gains in percent.
struct LuxCurve {
    float anchor1 = 0.0f;
    float gain1 = 0.0f;
    float anchor2 = 0.0f;
    float gain2 = 0.0f;
};

// The factor of the digital gain at a lux index: the first gain up to the
// first anchor, the second from the second anchor on, the line between;
// as a fraction.
float luxFactor(float luxIndex, const LuxCurve& curve);

// Plans the frame of images[0] (one input port of a gain-map node) and
// writes its AEC frame control, linear-frame mark, sensor gain and, when an
// output image is there, the residual gain on the first output image.
GainMapPlan planGainMap(const GainMapNode& node, GainMapLatches& latches,
                        const UltraHdrSettings& settings, const BppQuery& bpp,
                        std::vector<ImageParams>& images, PortImages* outputs);

// Histogram of a 16-bit plane: every sx-th sample of every sy-th row, counted
// into kHistogramBins counters; 65535 counts in the brightest bin. False,
// with nothing counted, when there is no plane or a row (stride bytes) holds
// fewer than width 16-bit samples.
bool buildGainMapHistogram(const uint8_t* plane, uint32_t stride, uint32_t width,
                           uint32_t height, uint32_t sx, uint32_t sy, uint32_t* hist);

struct BrightArea {
    uint32_t max = 0;  // brightest bin with a count
    uint32_t min = 0;  // the bin where the bright area passed the threshold, else 0
    uint32_t avg = 0;  // mean of the bright area, 0 when it is empty
};

// Walks the bins from the brightest down until more than threshold samples
// are counted.
BrightArea brightArea(const uint32_t* hist, uint64_t threshold);

}  // namespace offcam

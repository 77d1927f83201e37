/*
 * Plans the exposure gains of a gain-map frame from its metadata and the pixels of its first
 * image, then writes them back into that metadata. planGainMap drives the steps: it reads the
 * inputs, takes the EV path or the regular one, scales by lux and luma, applies the debug
 * overrides, splits off a residual and writes back. The digital gain and the ADRC gain pass by
 * reference from step to step, so the order of the steps is part of the result. Tuning values come
 * through the latches, which the caller hands in and which outlive the frame.
 */
#include "offcamplugin/base/OfflineGainMap.h"

#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>

#include <cutils/properties.h>

#include "QvTags.h"
#include "qvplat/SysPath.h"
#include "sdk/ImageMeta.h"
#include "sdk/MetaRead.h"
#include "sdk/QvLog.h"

namespace offcam {

namespace {

// Both an input and the result: readExposureInputs reads this record and writeBackExposure stores
// it again with the new gains.
constexpr const char* kAecTag = "com.qti.stats.internal.perFrame.frameControl.AECFrameControl";
constexpr const char* kEvInfoTag = "com.velora.ultraHDR.evInfo";
constexpr const char* kSmartAeTag = "velora.ai.asd.SmartAE";
constexpr const char* kLinearFrameTag = "com.velora.ultraHDR.linearFrame";
constexpr const char* kResidualGainTag = "com.velora.ultraHDR.residualGain";
constexpr const char* kSensorGainTag = "com.qti.sensorbps.gain";
constexpr const char* kFusionTag = "velora.capturefusion.isSetWAndTFusion";
constexpr const char* kHdrRawTag = "velora.hdr.raw.enabled";
constexpr const char* kSuperNightTag = "velora.sarn.supernight.mode";
constexpr const char* kLegendTag = "com.velora.sessionparams.legendMode";
constexpr const char* kLumaTargetTag = "com.qti.chi.statsaec.frameLumaTarget";
constexpr const char* kLumaTag = "com.qti.chi.statsaec.frameLuma";
constexpr const char* kPreviewDrcTag = "com.qti.chi.statsaec.previewDRCGain";
constexpr const char* kHistFile = "/data/vendor/camera/gainmapPreProcHist.txt";

// The planner's lines are its own: each step that logs takes the place of
// the planner's call as its last parameter and hands it on to its own steps.

// A double made an int by truncation toward zero; NaN gives 0, values past
// the range its ends.
int32_t truncToInt(double v) {
    // Casting a NaN or an out-of-range double to an integer is undefined in C++, so those cases
    // are answered before the cast: 3e9 gives 2147483647, and -2.7 reaches the cast and gives -2.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

// -v in the int range: the negation of INT32_MIN saturates.
int32_t negateToInt(int32_t v) {
    // The negation is done in 64 bits because 2147483648, the negation of INT32_MIN, has no int32
    // form.
    const int64_t negated = -int64_t{v};
    return negated > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                          : static_cast<int32_t>(negated);
}

// Nearest integer, halves away from zero.
int32_t roundToInt(double v) { return truncToInt(std::round(v)); }

// The caller's absent value should be neutral for its use: the switches below pass 0, which reads
// as off.
template <class T>
T readOr(const std::shared_ptr<QvMetadata>& meta, const char* tag, T absent) {
    T v = absent;
    return qvmeta::readValue(meta, tag, v) ? v : absent;
}

// A byte record of at least minBytes; shorter entries count as absent.
bool readBytes(const std::shared_ptr<QvMetadata>& meta, const char* tag, size_t minBytes,
               std::vector<uint8_t>& bytes) {
    // The length check lets fieldAt read below minBytes without a check of its own. On false,
    // bytes may still hold a short entry, so callers must go by the answer and not by the vector.
    return qvmeta::readList(meta, tag, bytes) && bytes.size() >= minBytes;
}

// Copies a T out of the record at a byte offset. It checks no bounds: offset + sizeof(T) must lie
// within bytes. memcpy is used because the offset need not be aligned for T.
template <class T>
T fieldAt(const std::vector<uint8_t>& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

// Types 3, 4 and 8 count only while the fusion flag is 0, the first group whatever the flag says:
// type 4 with fusion 1 is refused, type 5 with fusion 1 passes.
bool isEvxAlgoType(uint32_t type, uint8_t fusion) {
    switch (type) {
        case 5:
        case 6:
        case 14:
        case 15:
            return true;
        case 3:
        case 4:
        case 8:
            return fusion == 0;
        default:
            return false;
    }
}

int64_t microsSince(const timeval& start) {
    timeval now;
    gettimeofday(&now, nullptr);
    // The microsecond difference may be negative and is made up by the seconds: from 1.9 s to 2.1
    // s it is 1000000 - 800000 = 200000.
    const int64_t us = (static_cast<int64_t>(now.tv_sec) - start.tv_sec) * 1000000 +
                       (static_cast<int64_t>(now.tv_usec) - start.tv_usec);
    // gettimeofday follows the wall clock, which can be set back between the two readings; such a
    // negative time becomes 0.
    return us < 0 ? 0 : us;
}

void writeHistogramFile(const uint32_t* hist) {
    const std::string path = qvplat::sysPath(kHistFile);
    // Mode "w" empties the file first, so it holds one histogram and not a growing log.
    FILE* f = std::fopen(path.c_str(), "w");
    // The dump is only a debugging aid, so a file that cannot be opened is passed over and the
    // plan goes on.
    if (f == nullptr) return;
    for (size_t bin = 0; bin < kHistogramBins; ++bin) {
        std::fprintf(f, "%d : %d\n", static_cast<int>(bin), static_cast<int>(hist[bin]));
    }
    std::fclose(f);
}

// What the planner reads of the frame before it decides.
struct ExposureInputs {
    // The whole record is kept, because writeBackExposure changes a few fields and stores all the
    // others as they were read.
    AECFrameControl aec;
    // Value-initialised because a failed settings read does not end the plan; the later steps then
    // work with whatever is left here.
    UltraHdrConfigInfo config{};
    std::vector<uint8_t> evInfo;  // "com.velora.ultraHDR.evInfo", when haveEvInfo
    std::vector<uint8_t> smartAe;  // "velora.ai.asd.SmartAE", when haveSmartAe
    bool haveEvInfo = false;
    bool haveSmartAe = false;
};

// A failed write is only logged; the gains are still planned.
void markLinearFrame(const std::shared_ptr<QvMetadata>& meta, const char* name,
                     qvsdk::LogPlace place = {}) {
    const uint8_t linear = 1;
    if (!qvmeta::writeValue(meta, kLinearFrameTag, &linear, 1)) {
        QVLOGE_AT(place, qvdebug::kGroupOffline,
                  "[%s] failed to set com.velora.ultraHDR.linearFrame", name);
    }
}

// The node keeps the first AE compensation step a frame brings.
void cacheAeCompensationStep(const GainMapNode& node, const std::shared_ptr<QvMetadata>& meta,
                             qvsdk::LogPlace place = {}) {
    // A non-zero denominator marks a step as held. A frame that brings a denominator of 0
    // therefore leaves the cache open, and the next frame is asked again.
    if (node.aeStepDenominator->load(std::memory_order_acquire) != 0) return;
    camera_metadata_rational_t step{0, 0};
    if (qvmeta::readValue(meta, ANDROID_CONTROL_AE_COMPENSATION_STEP, step)) {
        node.aeStepNumerator->store(step.numerator, std::memory_order_release);
        // The denominator goes in last because it is the mark tested above.
        node.aeStepDenominator->store(step.denominator, std::memory_order_release);
    } else if (node.aeStepMissingIsError) {
        // The flag changes only the severity of the line. In both cases the denominator stays 0,
        // and evGain answers 1 for as long as it does.
        QVLOGE_AT(place, qvdebug::kGroupOffline, "[%s] can't find AE Comp step, cam=%d",
                  node.instance, static_cast<int>(node.frameworkCameraId));
    } else {
        QVLOGW_AT(place, qvdebug::kGroupOffline, "[%s] can't find AE Comp step, cam=%d",
                  node.instance, static_cast<int>(node.frameworkCameraId));
    }
}

// Marks the frame linear, caches the AE compensation step and reads the
// rest; false when the frame has no AEC frame control, which ends the plan.
bool readExposureInputs(const GainMapNode& node, const UltraHdrSettings& settings,
                        const std::shared_ptr<QvMetadata>& meta, ExposureInputs& in,
                        qvsdk::LogPlace place = {}) {
    const char* name = node.instance;
    // This comes before the AEC lookup, so a frame whose plan ends there has still been marked
    // linear and may have supplied the compensation step.
    markLinearFrame(meta, name, place);
    cacheAeCompensationStep(node, meta, place);
    if (!qvmeta::readRecord(meta, kAecTag, in.aec)) {
        QVLOGE_AT(place, qvdebug::kGroupOffline, "[%s] failed to get AECFrameControl, return now",
                  name);
        return false;
    }
    if (!settings(in.config)) {
        QVLOGE_AT(place, qvdebug::kGroupOffline, "[%s] get ultrahdr Config info failed!", name);
    }
    // Neither record is required. The two flags carry their absence on, and decideEvx and
    // evPathGain choose by them.
    in.haveEvInfo = readBytes(meta, kEvInfoTag, kEvInfoMinBytes, in.evInfo);
    in.haveSmartAe = readBytes(meta, kSmartAeTag, kSmartAeMinBytes, in.smartAe);
    return true;
}

// Whether the capture asks for the EV path: an EVX algorithm of smart AE
// with EV information that allows it, else (no smart-AE result) an HDR or
// super-night capture.
bool decideEvx(const ExposureInputs& in, const std::shared_ptr<QvMetadata>& meta,
               const char* name, qvsdk::LogPlace place = {}) {
    // A smart-AE result settles the question alone: when it says no, the HDR and super-night tags
    // are not consulted.
    if (in.haveSmartAe) {
        const uint32_t type = fieldAt<uint32_t>(in.smartAe, kSmartAeAlgoType);
        const uint8_t fusion = readOr<uint8_t>(meta, kFusionTag, 0);
        // haveEvInfo is tested first because evInfo may be empty without it. Bit 0 of the flags
        // byte, when set, keeps the frame off the EV path even for a matching type.
        const bool evx =
            in.haveEvInfo && (in.evInfo[kEvInfoFlags] & 1) == 0 && isEvxAlgoType(type, fusion);
        if (evx) {
            QVLOGI_AT(place, qvdebug::kGroupGainMap,
                      "[%s] adjust gainmap bright for evx in algotype=%d", name,
                      static_cast<int>(type));
        }
        return evx;
    }
    const uint8_t hdr = readOr<uint8_t>(meta, kHdrRawTag, 0);
    const int32_t superNight = readOr<int32_t>(meta, kSuperNightTag, 0);
    // Only modes 1 to 4 count as super night; 0, negative values and 5 upward do not.
    const bool tfsn = superNight >= 1 && superNight <= 4;
    const bool evx = hdr != 0 || tfsn;
    if (evx) {
        QVLOGI_AT(place, qvdebug::kGroupGainMap,
                  "[%s] adjust gainmap bright for evx for hdrEnable=%d, TFSNEnable=%d", name,
                  static_cast<int>(hdr), tfsn ? 1 : 0);
    }
    return evx;
}

// Read and logged for both paths, though only regularPathGain uses the value. An absent tag reads
// as 0, which takes the larger share there.
uint8_t readLegendMode(const std::shared_ptr<QvMetadata>& meta, const char* name,
                       qvsdk::LogPlace place = {}) {
    const uint8_t legend = readOr<uint8_t>(meta, kLegendTag, 0);
    QVLOGI_AT(place, qvdebug::kGroupGainMap, "[%s] legendMode:%d", name, static_cast<int>(legend));
    return legend;
}

// The ADRC gain the plan starts from: the AEC's own, off the EV path.
float startingAdrc(float aecAdrc, bool evx, std::ostringstream& text) {
    // An AEC gain of 0 is taken as none, since 1 is the neutral factor. With an AEC gain of 1.8
    // the plan starts at 1.8 without evx and at 1.0 with it, where limitByHistogram may raise it
    // again.
    if (aecAdrc == 0.0f || evx) return 1.0f;
    text << "Pre(adrc=" << aecAdrc << ");";
    return aecAdrc;
}

// The most digital gain the frame's bright area takes: full scale over the
// area's mean; +infinity when the histogram sets no limit.
float histogramGain(GainMapLatches& latches, const UltraHdrConfigInfo& config,
                    const ImageParams& image, const std::shared_ptr<QvMetadata>& meta,
                    const BppQuery& bpp, const char* name, qvsdk::LogPlace place = {}) {
    const int32_t stepX = latches.histStepX.get(config.histstepx);
    const int32_t stepY = latches.histStepY.get(config.histstepy);
    // A step below 1 samples every pixel.
    const uint32_t sx = stepX < 1 ? 1u : static_cast<uint32_t>(stepX);
    // The lower bound also matters below, where the image sizes are divided by sx and sy.
    const uint32_t sy = stepY < 1 ? 1u : static_cast<uint32_t>(stepY);
    // buildGainMapHistogram only adds to the counters, so they must start at 0.
    std::vector<uint32_t> hist(kHistogramBins, 0);
    timeval start;
    gettimeofday(&start, nullptr);
    // Empty: average 0, so the histogram sets no limit. A frame without a
    // plane has no stride to blame.
    if (!buildGainMapHistogram(image.plane[0], image.stride, image.width, image.height, sx, sy,
                               hist.data()) &&
        image.plane[0] != nullptr) {
        QVLOGW_AT(place, qvdebug::kGroupOffline,
                  "[%s] plane of stride %u holds no %u 16-bit samples a row, histogram left empty",
                  name, static_cast<unsigned>(image.stride), static_cast<unsigned>(image.width));
    }
    // Taken before the dump, so the logged time covers the histogram and not the file write.
    const int64_t elapsedUs = microsSince(start);
    if (latches.histDump.get() != 0) writeHistogramFile(hist.data());

    const uint32_t ratio = static_cast<uint32_t>(latches.brightRatio.get(config.brightRatio));
    // The ratio is in millionths of the sampled pixels. For 4000 x 3000 with steps of 4 there are
    // 1000 * 750 = 750000 samples, and a ratio of 10000 gives 7500. The product before the
    // division is 7.5e9 here, past 32 bits, hence the 64-bit start.
    const uint64_t threshold = uint64_t{image.width / sx} * (image.height / sy) * ratio / 1000000u;
    const BrightArea area = brightArea(hist.data(), threshold);
    const uint8_t bits = bpp(image.format, meta);
    // With 10 bits and a bright mean of 341 the gain is 1023 / 341 = 3. A depth of 0 makes the
    // gain 0, which limitByHistogram takes as no limit.
    const float histGain = area.avg == 0 ? std::numeric_limits<float>::infinity()
                                         : static_cast<float>(std::ldexp(1.0, bits) - 1.0) /
                                               static_cast<float>(area.avg);
    QVLOGI_AT(place, qvdebug::kGroupOffline,
              "bright area: pixNum=%llu,val={max=%d,min=%d,avg=%d},gain=%f,time=%lldus",
              static_cast<unsigned long long>(sx * threshold * sy), static_cast<int>(area.max),
              static_cast<int>(area.min), static_cast<int>(area.avg), static_cast<double>(histGain),
              static_cast<long long>(elapsedUs));
    return histGain;
}

// alignEv counts AE compensation steps, not whole EVs. Left at 0 it makes targetEv answer its
// fixed value instead of using the curve.
struct EvAlignment {
    int32_t alignEv = 0;
    float evxGain = 1.0f;
};

// With a smart-AE result, the EV gain of the EV information and the EVs it
// stands for in AE compensation steps (num/den); else the alignment the
// EV information carries.
EvAlignment evAlignment(bool haveSmartAe, const std::vector<uint8_t>& evInfo, int32_t num,
                        int32_t den) {
    EvAlignment a;
    if (!haveSmartAe) {
        a.alignEv = fieldAt<int32_t>(evInfo, kEvInfoAlignEv);
        return a;
    }
    a.evxGain = fieldAt<float>(evInfo, kEvInfoEvxGain);
    const double rounded = std::round(static_cast<double>(a.evxGain));
    // A gain under 0.5 rounds to 0, which has no logarithm, and a numerator of 0 cannot divide;
    // both leave alignEv at 0. A NaN gain fails the comparison too.
    if (rounded > 0.0 && num != 0) {
        // Whole steps per EV: a step of 1/6 gives 6. The division is done in 64 bits because
        // INT32_MIN / -1 does not fit an int32.
        const int64_t perEv = static_cast<int64_t>(den) / num;
        // A gain of 4 is 2 EV, so with 6 steps per EV it is 12 steps and alignEv becomes -12.
        a.alignEv = negateToInt(truncToInt(std::log2(rounded) * static_cast<double>(perEv)));
    }
    return a;
}

// Gathers the two anchor and target pairs and the lux threshold that targetEv interpolates with;
// the EV numbers are in the same steps as alignEv.
EvTargetCurve evTargetCurve(GainMapLatches& latches, const UltraHdrConfigInfo& config) {
    EvTargetCurve curve;
    curve.anchor1 = latches.evAnchor1.get(config.evAnchor1);
    curve.target1 = latches.evTarget1.get(config.evTarget1);
    curve.anchor2 = latches.evAnchor2.get(config.evAnchor2);
    curve.target2 = latches.evTarget2.get(config.evTarget2);
    curve.luxThreshold = latches.evTargetLuxTh.get(config.evTargetLuxTh);
    return curve;
}

// 2 to the EVs from the alignment to the target, an EV being num/den
// steps; 1 without a step.
float evGain(int32_t tgtEv, int32_t alignEv, int32_t num, int32_t den) {
    if (den == 0) return 1.0f;
    // From -12 to -6 with a step of 1/6 is 6 / 6 = 1 EV, a gain of 2. The operands become floats
    // before the subtraction, so distant values cannot overflow an int.
    const float ev = (static_cast<float>(tgtEv) - static_cast<float>(alignEv)) *
                     static_cast<float>(num) / static_cast<float>(den);
    return std::exp2(ev);
}

// The digital part of the EV gain: up to the histogram limit, the rest
// moved into adrc.
float limitByHistogram(float gain, float histGain, float& adrc, const char* name,
                       uint32_t format, qvsdk::LogPlace place = {}) {
    // Gains below 1 pass unchanged, even above the limit: the limit restrains amplification only.
    // An infinite limit passes everything.
    if (gain < 1.0f || gain <= histGain) return gain;
    if (histGain > 0.0f) {
        // The product of the two gains is kept: a gain of 4 under a limit of 3 with adrc 1 returns
        // 3 and leaves adrc at 4 / 3, about 1.33.
        adrc = adrc * gain / histGain;
        return histGain;
    }
    // No bit depth for the format: no limit to hand over to ADRC.
    QVLOGW_AT(place, qvdebug::kGroupOffline,
              "[%s] no bit depth for format %d, histogram limit not applied", name,
              static_cast<int>(format));
    return gain;
}

void logEvDecision(const std::vector<uint8_t>& evInfo, const EvAlignment& a, int32_t tgtEv,
                   float gain, float dg, float adrc, qvsdk::LogPlace place = {}) {
    std::string values;
    const uint32_t count = fieldAt<uint32_t>(evInfo, kEvInfoCount);
    // The count comes from the record itself, so the loop is also held to the values that fit in
    // its bytes. The subtraction is unsigned: evInfo must have at least kEvInfoValues bytes.
    const size_t fit = (evInfo.size() - kEvInfoValues) / sizeof(int32_t);
    for (size_t i = 0; i < count && i < fit; ++i) {
        values += std::to_string(fieldAt<int32_t>(evInfo, kEvInfoValues + i * 4));
        values += ',';
    }
    QVLOGI_AT(place, qvdebug::kGroupOffline,
              "inEV:[%s] evAlign=%d evxGain=%.2f target:EV=%d,gain=%.2f; rst:dgain=%.2f,adrc=%.2f",
              values.c_str(), a.alignEv, static_cast<double>(a.evxGain), tgtEv,
              static_cast<double>(gain), static_cast<double>(dg), static_cast<double>(adrc));
}

// The gain from the frame's EV alignment to its target EV, within the
// histogram limit.
float evTargetGain(const GainMapNode& node, GainMapLatches& latches, const ExposureInputs& in,
                   float histGain, uint32_t format, float& adrc, std::ostringstream& text,
                   qvsdk::LogPlace place = {}) {
    const int32_t num = node.aeStepNumerator->load(std::memory_order_acquire);
    const int32_t den = node.aeStepDenominator->load(std::memory_order_acquire);
    const EvAlignment a = evAlignment(in.haveSmartAe, in.evInfo, num, den);
    // Every value is reached, so the first such call fixes them all.
    const int32_t propTarget = latches.evTarget.get();
    const EvTargetCurve curve = evTargetCurve(latches, in.config);
    // A non-zero property replaces the curve's answer altogether; 0 stands for not set, so a
    // target of 0 cannot be forced this way.
    const int32_t tgtEv =
        propTarget != 0 ? propTarget : targetEv(a.alignEv, in.aec.luxIndex, curve);
    const float gain = evGain(tgtEv, a.alignEv, num, den);
    // May raise adrc as well, which is why the text and the log line are made after this call.
    const float dg = limitByHistogram(gain, histGain, adrc, node.instance, format, place);
    text << "Hist(alignEv=" << a.alignEv << ",EvxGain=" << a.evxGain << ",tgtEv=" << tgtEv
         << ",dg=" << dg << ",adrc=" << adrc << ");";
    logEvDecision(in.evInfo, a, tgtEv, gain, dg, adrc, place);
    return dg;
}

// The EV path's digital gain; adrc takes what the histogram limit leaves.
float evPathGain(const GainMapNode& node, GainMapLatches& latches, const ExposureInputs& in,
                 const ImageParams& image, const std::shared_ptr<QvMetadata>& meta,
                 const BppQuery& bpp, float& adrc, std::ostringstream& text,
                 qvsdk::LogPlace place = {}) {
    // Runs even when the EV information turns out to be missing; its limit then goes unused, while
    // its log line and optional dump are still made.
    const float histGain =
        histogramGain(latches, in.config, image, meta, bpp, node.instance, place);
    float dg = 1.0f;
    // A node in EVX gain mode, or an HDR or super-night capture, can arrive here without EV
    // information. The digital gain then starts from 1 and adrc is left alone.
    if (in.haveEvInfo) {
        dg = evTargetGain(node, latches, in, histGain, image.format, adrc, text, place);
    } else {
        QVLOGE_AT(place, qvdebug::kGroupOffline, "[%s] can't find asdTriggerInfo", node.instance);
    }
    // Applied after the histogram limit, so it lowers only the digital part: 3 becomes 1.8, while
    // adrc keeps what the limit moved into it.
    if (node.frameworkCameraId == kFrontCameraId) {
        text << "Front(dg*=0.6);";
        dg *= 0.6f;
    }
    return dg;
}

// The regular path's digital gain: a share by legend mode, lowered by the
// ADRC knee in bright scenes.
float regularPathGain(GainMapLatches& latches, const UltraHdrConfigInfo& config, uint8_t legend,
                      float aecAdrc, float luxIndex, std::ostringstream& text,
                      qvsdk::LogPlace place = {}) {
    float dg = 0.0f;
    // Legend modes 1 and 2 take half the share of the other modes.
    if (legend == 1 || legend == 2) {
        text << "dg*=0.3;";
        dg = 0.3f;
    } else {
        text << "dg*=0.6;";
        dg = 0.6f;
    }
    // The configured knee is in hundredths, 150 for 1.5, while the latch answers the gain itself.
    const float knee = latches.normADRCKnee.get(static_cast<float>(config.normADRCKnee) / 100.0f);
    const int32_t kneeLux = latches.normADRCLux.get(config.normADRCLux);
    // Both conditions must hold. Above the lux knee, an AEC gain of 1.2 against a knee of 1.5
    // gives 0.8, so a share of 0.6 falls to 0.48.
    if (luxIndex > static_cast<float>(kneeLux) && aecAdrc < knee) {
        const float ldr = aecAdrc / knee;
        text << "LDR(dg*=" << ldr << ");";
        dg *= ldr;
    }
    QVLOGI_AT(place, qvdebug::kGroupOffline,
              "regular algo: adrc=%.2f,knee=%.2f,luxIdx=%.2f,dgain=%.2f",
              static_cast<double>(aecAdrc), static_cast<double>(knee),
              static_cast<double>(luxIndex), static_cast<double>(dg));
    return dg;
}

// The gains here are percentages, which luxFactor divides by 100. The two paths share everything
// but the gain at the upper anchor, and only the latch of the path taken is asked for it.
LuxCurve luxCurve(GainMapLatches& latches, const UltraHdrConfigInfo& config, bool evPath) {
    LuxCurve curve;
    curve.anchor1 = static_cast<float>(latches.luxIdxAnc1.get(config.luxIdxAnc1));
    curve.gain1 = static_cast<float>(latches.luxIdxG1.get(config.luxIdxG1));
    curve.anchor2 = static_cast<float>(latches.luxIdxAnc2.get(config.luxIdxAnc2));
    curve.gain2 = static_cast<float>(evPath ? latches.luxIdxHG2.get(config.luxIdxHG2)
                                            : latches.luxIdxLG2.get(config.luxIdxLG2));
    return curve;
}

void applyLuxFactor(const LuxCurve& curve, float luxIndex, float& dg, std::ostringstream& text,
                    qvsdk::LogPlace place = {}) {
    const float factor = luxFactor(luxIndex, curve);
    text << "Lux(dg*=" << factor << ");";
    dg *= factor;
    QVLOGI_AT(place, qvdebug::kGroupOffline, "luxIndex=%.2f,dGain=%.2f",
              static_cast<double>(luxIndex), static_cast<double>(dg));
}

// A frame brighter than its luma target: 0.5 r + 0.5 r^2 with r the share
// of the headroom above the target left; none for darker frames or
// targets of 5 and below.
std::optional<float> lumaFactor(float luma, float lumaTarget) {
    // The condition is negated as a whole so that a NaN luma or target gives no factor either.
    if (!(lumaTarget > 5.0f && luma > lumaTarget && luma > 5.0f)) return std::nullopt;
    // A luma of 180 over a target of 105 uses 75 of the 150 levels of headroom, so r is 0.5 and
    // the factor is 0.25 + 0.125 = 0.375.
    const float r = 1.0f - (luma - lumaTarget) / (255.0f - lumaTarget);
    return static_cast<float>(0.5 * static_cast<double>(r) + 0.5 * static_cast<double>(r) * r);
}

void applyLumaFactor(const std::shared_ptr<QvMetadata>& meta, float aecAdrc, float& dg,
                     std::ostringstream& text, qvsdk::LogPlace place = {}) {
    // With either value absent, its default of 0 makes lumaFactor decline, so the gain is
    // untouched. The preview DRC gain is read for the log line only.
    const float lumaTarget = readOr<float>(meta, kLumaTargetTag, 0.0f);
    const float luma = readOr<float>(meta, kLumaTag, 0.0f);
    const float previewDrc = readOr<float>(meta, kPreviewDrcTag, 1.0f);
    if (const std::optional<float> factor = lumaFactor(luma, lumaTarget)) {
        text << "luma(cur=" << truncToInt(luma) << ",tgt=" << truncToInt(lumaTarget)
             << ",dg*=" << *factor << ");";
        dg *= *factor;
    }
    QVLOGI_AT(place, qvdebug::kGroupOffline,
              "luma{frame=%.1f,target=%.1f},adrc{cur=%.2f,prev=%.2f},dgain=%.2f",
              static_cast<double>(luma), static_cast<double>(lumaTarget),
              static_cast<double>(aecAdrc), static_cast<double>(previewDrc),
              static_cast<double>(dg));
}

void applyDebugOverrides(GainMapLatches& latches, float& dg, float& adrc) {
    // The latch only opens the override; the value is read from the property again for each plan,
    // in hundredths: 150 sets a gain of 1.5. It replaces the planned gain rather than scaling it.
    if (latches.debugDgain.get() != 0) {
        dg = static_cast<float>(property_get_int32("persist.vendor.camera.gainmap.debugDgain", 0)) /
             100.0f;
    }
    if (latches.debugAdrcGain.get() != 0) {
        adrc = static_cast<float>(
                   property_get_int32("persist.vendor.camera.gainmap.debugADRCgain", 0)) /
               100.0f;
    }
}

// The two parts multiply back to the gain that was split.
struct GainSplit {
    float digital = 1.0f;
    float residual = 1.0f;
};

// A digital gain below 1 is left to the gain map when a residual can travel.
GainSplit splitResidual(float dg, bool residualTravels) {
    // 0.6 becomes digital 1 and residual 0.6, and 1.8 stays 1.8 with residual 1. Without an output
    // image 0.6 stays in the digital gain, so it is not lost.
    if (residualTravels && dg < 1.0f) return {1.0f, dg};
    return {dg, 1.0f};
}

// The residual gain, written on the first output image; dg keeps the rest.
float carryResidualGain(PortImages* outputs, const char* name, float& dg,
                        qvsdk::LogPlace place = {}) {
    // The residual needs an output image to travel on.
    ImageParams* target = nullptr;
    // outputs may be null, have no port, or have a first port without images; each case means
    // there is nowhere to put the residual.
    if (outputs != nullptr && !outputs->empty() && !outputs->begin()->second.empty()) {
        target = &outputs->begin()->second.front();
    }
    const GainSplit split = splitResidual(dg, target != nullptr);
    dg = split.digital;
    // Written even when it is 1, so the tag does not keep an earlier residual for a frame that
    // needs none.
    if (target != nullptr &&
        !qvmeta::writeValue(target->pMetadata, kResidualGainTag, &split.residual, 1)) {
        QVLOGE_AT(place, qvdebug::kGroupOffline, "[%s]set residualGain failed", name);
    }
    return split.residual;
}

// The final gains into the text, the AEC frame control and the sensor gain.
void writeBackExposure(const std::shared_ptr<QvMetadata>& meta, AECFrameControl aec, float dg,
                       float adrc, float residual, const char* name, std::ostringstream& text,
                       qvsdk::LogPlace place = {}) {
    text << "Final(dg=" << dg << ",adrc=" << adrc << ",rsdG=" << residual << ");";
    // Logged before the assignments below, while aec still holds the old gains for the left side
    // of the arrows.
    QVLOGI_AT(place, qvdebug::kGroupOffline,
              "%s update AEC: predGain:%.2f->%.2f,adrc:%.2f->%.2f,resGain=%.2f", name,
              static_cast<double>(aec.predGain), static_cast<double>(dg),
              static_cast<double>(aec.adrcGain), static_cast<double>(adrc),
              static_cast<double>(residual));

    // aec is a by-value copy, so the inputs the plan read stay unchanged. The three digital gains
    // and predGain are all given the same value.
    aec.digitalGain20 = dg;
    aec.digitalGain52 = dg;
    aec.digitalGain84 = dg;
    aec.predGain = dg;
    aec.adrcGain = adrc;
    // The tag is stored as a byte array, so the record is copied out whole, including the fields
    // this plan does not touch.
    uint8_t bytes[sizeof(aec)];
    std::memcpy(bytes, &aec, sizeof(aec));
    if (!qvmeta::writeValue(meta, kAecTag, bytes, sizeof(bytes))) {
        QVLOGE_AT(place, qvdebug::kGroupOffline, "[%s] failed to update AECFrameControl", name);
    }
    // The sensor gain is set to 1 whatever the plan decided. A failure of either write is logged
    // and does not alter the plan returned.
    const float sensorGain = 1.0f;
    if (!qvmeta::writeValue(meta, kSensorGainTag, &sensorGain, 1)) {
        QVLOGE_AT(place, qvdebug::kGroupOffline, "[%s] failed to update digitGain", name);
    }
}

}  // namespace

// A function-local static: built by the first caller, with C++ making other threads wait for it,
// and then shared by the whole process. planGainMap takes its latches as an argument, so a caller
// can also pass its own.
GainMapLatches& processGainMapLatches() {
    static GainMapLatches latches;
    return latches;
}

// Answers in the form planGainMap expects of its settings argument: fills info and returns false
// on failure.
bool readUltraHdrSettings(UltraHdrConfigInfo& info) {
    return JsonUtils::getInstance().getUltraHdrConfigInfoFromJsonData(info);
}

// Counts every sx-th 16-bit sample of every sy-th row. The caller supplies zeroed counters with
// room for index 65534; on false they are left untouched.
bool buildGainMapHistogram(const uint8_t* plane, uint32_t stride, uint32_t width,
                           uint32_t height, uint32_t sx, uint32_t sy, uint32_t* hist) {
    // An 8-bit frame's row holds width bytes, not width 16-bit samples.
    if (plane == nullptr || uint64_t{stride} < uint64_t{width} * 2) return false;
    // A step of 0 would divide by zero below.
    if (sx < 1) sx = 1;
    if (sy < 1) sy = 1;
    // Rounded up so that the last partial step is sampled too: height 10 with step 4 reads rows 0,
    // 4 and 8. The last index stays below the height, so no read passes the image.
    const uint64_t rows = (uint64_t{height} + sy - 1) / sy;
    const uint64_t cols = (uint64_t{width} + sx - 1) / sx;
    const size_t rowStep = static_cast<size_t>(sy) * stride;
    const size_t colStep = static_cast<size_t>(sx) * 2;
    for (uint64_t r = 0; r < rows; ++r) {
        const uint8_t* row = plane + r * rowStep;
        for (uint64_t c = 0; c < cols; ++c) {
            uint16_t v;
            // memcpy because the plane is a byte pointer that need not be aligned for 16 bits; the
            // sample is taken in the machine's byte order.
            std::memcpy(&v, row + c * colStep, sizeof(v));
            // 65535 is counted with 65534, which keeps the index within the counters.
            ++hist[v == 65535 ? 65534 : v];
        }
    }
    return true;
}

// Walks down from the brightest value, taking whole bins until more than threshold samples are
// gathered. With 5 samples at 1000, 10 at 900 and a threshold of 8, it stops at 15 samples: max
// 1000, min 900, avg 14000 / 15 = 933.
BrightArea brightArea(const uint32_t* hist, uint64_t threshold) {
    BrightArea area;
    uint64_t count = 0;
    uint64_t sum = 0;
    bool haveMax = false;
    // The test comes before the decrement takes effect in the body, so bin 0 is visited and the
    // unsigned index never wraps inside the loop.
    for (size_t i = kHistogramBins; i-- > 0;) {
        const uint32_t n = hist[i];
        if (n == 0) continue;
        if (!haveMax) {
            area.max = static_cast<uint32_t>(i);
            haveMax = true;
        }
        count += n;
        sum += static_cast<uint64_t>(i) * n;
        // Strictly more, so a threshold of 0 still takes the brightest occupied bin. If the
        // samples run out first, min is not set, while max and avg still cover all of them.
        if (count > threshold) {
            area.min = static_cast<uint32_t>(i);
            break;
        }
    }
    // An empty histogram answers 0, which histogramGain turns into no limit.
    area.avg = count == 0 ? 0 : static_cast<uint32_t>(sum / count);
    return area;
}

int32_t targetEv(int32_t alignEv, float luxIndex, const EvTargetCurve& curve) {
    // No alignment is known, so the curve and the lux index are passed over for a fixed target.
    if (alignEv == 0) return -10;
    // Below the lux threshold the first target holds for every non-zero alignment, even one beyond
    // the second anchor.
    if (luxIndex < static_cast<float>(curve.luxThreshold) || alignEv <= curve.anchor1) {
        return curve.target1;
    }
    if (alignEv >= curve.anchor2) return curve.target2;
    // Reached only strictly between the anchors, so their difference is not 0. With anchors -20
    // and -10 and targets -10 and -4, an alignment of -13 gives 0.7 * 6 - 10 = -5.8, rounded to
    // -6.
    const float t = (static_cast<float>(alignEv) - static_cast<float>(curve.anchor1)) /
                        (static_cast<float>(curve.anchor2) - static_cast<float>(curve.anchor1)) *
                        (static_cast<float>(curve.target2) - static_cast<float>(curve.target1)) +
                    static_cast<float>(curve.target1);
    return roundToInt(t);
}

float luxFactor(float luxIndex, const LuxCurve& curve) {
    float factor = 0.0f;
    if (luxIndex <= curve.anchor1) {
        factor = curve.gain1;
    } else if (luxIndex >= curve.anchor2) {
        factor = curve.gain2;
    } else {
        // Linear between the anchors and flat outside them: with 100 at 200 and 50 at 400, a lux
        // index of 300 gives 75, so the factor is 0.75. Equal anchors are settled by the branches
        // above and never divide here.
        factor = (luxIndex - curve.anchor1) / (curve.anchor2 - curve.anchor1) *
                     (curve.gain2 - curve.gain1) +
                 curve.gain1;
    }
    return factor / 100.0f;
}

// Only the first image is planned, and its metadata receives the result. outputs may be null,
// which keeps the whole gain digital. Without images, or without an AEC frame control, the plan
// comes back as constructed and no gains are written.
GainMapPlan planGainMap(const GainMapNode& node, GainMapLatches& latches,
                        const UltraHdrSettings& settings, const BppQuery& bpp,
                        std::vector<ImageParams>& images, PortImages* outputs) {
    GainMapPlan plan;
    if (images.empty()) return plan;
    const ImageParams& image = images.front();
    const std::shared_ptr<QvMetadata>& meta = qvsdk::imageMetadata(image);
    std::ostringstream text;
    text << std::fixed << std::setprecision(2);

    ExposureInputs in;
    if (!readExposureInputs(node, settings, meta, in)) return plan;
    plan.planned = true;
    const float luxIndex = in.aec.luxIndex;
    const float aecAdrc = in.aec.adrcGain;

    const bool evx = decideEvx(in, meta, node.instance);
    const uint8_t legend = readLegendMode(meta, node.instance);
    float adrc = startingAdrc(aecAdrc, evx, text);
    // evxGainMode joins only here, after the starting ADRC was chosen by evx alone: a node in that
    // mode without evx takes the EV path with the AEC's own ADRC gain.
    plan.evPath = evx || node.evxGainMode;
    float dg = plan.evPath ? evPathGain(node, latches, in, image, meta, bpp, adrc, text)
                           : regularPathGain(latches, in.config, legend, aecAdrc, luxIndex, text);
    applyLuxFactor(luxCurve(latches, in.config, plan.evPath), luxIndex, dg, text);
    applyLumaFactor(meta, aecAdrc, dg, text);
    // Placed after the scaling, so an override is not multiplied by the lux and luma factors, and
    // before the split, so a forced gain below 1 can still travel as a residual.
    applyDebugOverrides(latches, dg, adrc);
    const float residual = carryResidualGain(outputs, node.instance, dg);
    // Last of the steps, since it stores the digital gain that carryResidualGain has just adjusted
    // and adds the closing entry to the text.
    writeBackExposure(meta, in.aec, dg, adrc, residual, node.instance, text);

    plan.digitalGain = dg;
    plan.adrcGain = adrc;
    plan.residualGain = residual;
    plan.text = text.str();
    return plan;
}

}  // namespace offcam

#include "offcamplugin/base/OfflineGainMap.h"

#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>

#include <cutils/properties.h>

#include "QvTags.h"
#include "qvplat/SysPath.h"
#include "sdk/ImageMeta.h"
#include "sdk/MetaRead.h"
#include "sdk/QvLog.h"

namespace offcam {

namespace {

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

// A double made an int by truncation toward zero; NaN gives 0, values past
// the range its ends.
int32_t truncToInt(double v) {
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
    const int64_t negated = -int64_t{v};
    return negated > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                          : static_cast<int32_t>(negated);
}

// Nearest integer, halves away from zero.
int32_t roundToInt(double v) { return truncToInt(std::round(v)); }

template <class T>
T readOr(const std::shared_ptr<QvMetadata>& meta, const char* tag, T absent) {
    T v = absent;
    return qvmeta::readValue(meta, tag, v) ? v : absent;
}

// A byte record of at least minBytes; shorter entries count as absent.
bool readBytes(const std::shared_ptr<QvMetadata>& meta, const char* tag, size_t minBytes,
               std::vector<uint8_t>& bytes) {
    return qvmeta::readList(meta, tag, bytes) && bytes.size() >= minBytes;
}

template <class T>
T fieldAt(const std::vector<uint8_t>& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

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
    const int64_t us = (static_cast<int64_t>(now.tv_sec) - start.tv_sec) * 1000000 +
                       (static_cast<int64_t>(now.tv_usec) - start.tv_usec);
    return us < 0 ? 0 : us;
}

void writeHistogramFile(const uint32_t* hist) {
    const std::string path = qvplat::sysPath(kHistFile);
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
    for (size_t bin = 0; bin < kHistogramBins; ++bin) {
        std::fprintf(f, "%d : %d\n", static_cast<int>(bin), static_cast<int>(hist[bin]));
    }
    std::fclose(f);
}

}  // namespace

GainMapLatches& processGainMapLatches() {
    static GainMapLatches latches;
    return latches;
}

bool readUltraHdrSettings(UltraHdrConfigInfo& info) {
    return JsonUtils::getInstance().getUltraHdrConfigInfoFromJsonData(info);
}

bool buildGainMapHistogram(const uint8_t* plane, uint32_t stride, uint32_t width,
                           uint32_t height, uint32_t sx, uint32_t sy, uint32_t* hist) {
    // An 8-bit frame's row holds width bytes, not width 16-bit samples.
    if (plane == nullptr || uint64_t{stride} < uint64_t{width} * 2) return false;
    if (sx < 1) sx = 1;
    if (sy < 1) sy = 1;
    const uint64_t rows = (uint64_t{height} + sy - 1) / sy;
    const uint64_t cols = (uint64_t{width} + sx - 1) / sx;
    const size_t rowStep = static_cast<size_t>(sy) * stride;
    const size_t colStep = static_cast<size_t>(sx) * 2;
    for (uint64_t r = 0; r < rows; ++r) {
        const uint8_t* row = plane + r * rowStep;
        for (uint64_t c = 0; c < cols; ++c) {
            uint16_t v;
            std::memcpy(&v, row + c * colStep, sizeof(v));
            ++hist[v == 65535 ? 65534 : v];
        }
    }
    return true;
}

BrightArea brightArea(const uint32_t* hist, uint64_t threshold) {
    BrightArea area;
    uint64_t count = 0;
    uint64_t sum = 0;
    bool haveMax = false;
    for (size_t i = kHistogramBins; i-- > 0;) {
        const uint32_t n = hist[i];
        if (n == 0) continue;
        if (!haveMax) {
            area.max = static_cast<uint32_t>(i);
            haveMax = true;
        }
        count += n;
        sum += static_cast<uint64_t>(i) * n;
        if (count > threshold) {
            area.min = static_cast<uint32_t>(i);
            break;
        }
    }
    area.avg = count == 0 ? 0 : static_cast<uint32_t>(sum / count);
    return area;
}

GainMapPlan planGainMap(const GainMapNode& node, GainMapLatches& latches,
                        const UltraHdrSettings& settings, const BppQuery& bpp,
                        std::vector<ImageParams>& images, PortImages* outputs) {
    GainMapPlan plan;
    const char* name = node.instance;
    if (images.empty()) return plan;
    const ImageParams& image = images.front();
    const std::shared_ptr<QvMetadata>& meta = qvsdk::imageMetadata(image);

    std::ostringstream text;
    text << std::fixed << std::setprecision(2);

    const uint8_t linear = 1;
    if (!qvmeta::writeValue(meta, kLinearFrameTag, &linear, 1)) {
        QVLOGE(qvdebug::kGroupOffline, "[%s] failed to set com.velora.ultraHDR.linearFrame", name);
    }

    if (node.aeStepDenominator->load(std::memory_order_acquire) == 0) {
        camera_metadata_rational_t step{0, 0};
        if (qvmeta::readValue(meta, ANDROID_CONTROL_AE_COMPENSATION_STEP, step)) {
            node.aeStepNumerator->store(step.numerator, std::memory_order_release);
            node.aeStepDenominator->store(step.denominator, std::memory_order_release);
        } else if (node.aeStepMissingIsError) {
            QVLOGE(qvdebug::kGroupOffline, "[%s] can't find AE Comp step, cam=%d", name,
                   static_cast<int>(node.frameworkCameraId));
        } else {
            QVLOGW(qvdebug::kGroupOffline, "[%s] can't find AE Comp step, cam=%d", name,
                   static_cast<int>(node.frameworkCameraId));
        }
    }

    AECFrameControl aec;
    if (!qvmeta::readRecord(meta, kAecTag, aec)) {
        QVLOGE(qvdebug::kGroupOffline, "[%s] failed to get AECFrameControl, return now", name);
        return plan;
    }
    plan.planned = true;
    const float luxIndex = aec.luxIndex;
    const float aecAdrc = aec.adrcGain;
    const float oldPredGain = aec.predGain;

    UltraHdrConfigInfo config{};
    if (!settings(config)) {
        QVLOGE(qvdebug::kGroupOffline, "[%s] get ultrahdr Config info failed!", name);
    }

    std::vector<uint8_t> evInfo;
    const bool haveEvInfo = readBytes(meta, kEvInfoTag, kEvInfoMinBytes, evInfo);
    std::vector<uint8_t> smartAe;
    const bool haveSmartAe = readBytes(meta, kSmartAeTag, kSmartAeMinBytes, smartAe);

    bool evx = false;
    if (haveSmartAe) {
        const uint32_t type = fieldAt<uint32_t>(smartAe, kSmartAeAlgoType);
        const uint8_t fusion = readOr<uint8_t>(meta, kFusionTag, 0);
        evx = haveEvInfo && (evInfo[kEvInfoFlags] & 1) == 0 && isEvxAlgoType(type, fusion);
        if (evx) {
            QVLOGI(qvdebug::kGroupGainMap, "[%s] adjust gainmap bright for evx in algotype=%d", name,
                   static_cast<int>(type));
        }
    } else {
        const uint8_t hdr = readOr<uint8_t>(meta, kHdrRawTag, 0);
        const int32_t superNight = readOr<int32_t>(meta, kSuperNightTag, 0);
        const bool tfsn = superNight >= 1 && superNight <= 4;
        evx = hdr != 0 || tfsn;
        if (evx) {
            QVLOGI(qvdebug::kGroupGainMap,
                   "[%s] adjust gainmap bright for evx for hdrEnable=%d, TFSNEnable=%d", name,
                   static_cast<int>(hdr), tfsn ? 1 : 0);
        }
    }

    const uint8_t legend = readOr<uint8_t>(meta, kLegendTag, 0);
    QVLOGI(qvdebug::kGroupGainMap, "[%s] legendMode:%d", name, static_cast<int>(legend));

    float adrc = 1.0f;
    if (aecAdrc != 0.0f && !evx) {
        adrc = aecAdrc;
        text << "Pre(adrc=" << aecAdrc << ");";
    }

    float dg = 1.0f;
    plan.evPath = evx || node.evxGainMode;
    if (plan.evPath) {
        const int32_t stepX = latches.histStepX.get(config.histstepx);
        const int32_t stepY = latches.histStepY.get(config.histstepy);
        // A step below 1 samples every pixel.
        const uint32_t sx = stepX < 1 ? 1u : static_cast<uint32_t>(stepX);
        const uint32_t sy = stepY < 1 ? 1u : static_cast<uint32_t>(stepY);
        std::vector<uint32_t> hist(kHistogramBins, 0);
        timeval start;
        gettimeofday(&start, nullptr);
        // Empty: average 0, so the histogram sets no limit. A frame without a
        // plane has no stride to blame.
        if (!buildGainMapHistogram(image.plane[0], image.stride, image.width, image.height, sx,
                                   sy, hist.data()) &&
            image.plane[0] != nullptr) {
            QVLOGW(qvdebug::kGroupOffline,
                   "[%s] plane of stride %u holds no %u 16-bit samples a row, histogram left empty",
                   name, static_cast<unsigned>(image.stride), static_cast<unsigned>(image.width));
        }
        const int64_t elapsedUs = microsSince(start);
        if (latches.histDump.get() != 0) writeHistogramFile(hist.data());

        const uint32_t ratio = static_cast<uint32_t>(latches.brightRatio.get(config.brightRatio));
        const uint64_t threshold =
            uint64_t{image.width / sx} * (image.height / sy) * ratio / 1000000u;
        const BrightArea area = brightArea(hist.data(), threshold);
        const uint8_t bits = bpp(image.format, meta);
        const float histGain =
            area.avg == 0 ? std::numeric_limits<float>::infinity()
                          : static_cast<float>(std::ldexp(1.0, bits) - 1.0) / static_cast<float>(area.avg);
        QVLOGI(qvdebug::kGroupOffline,
               "bright area: pixNum=%llu,val={max=%d,min=%d,avg=%d},gain=%f,time=%lldus",
               static_cast<unsigned long long>(sx * threshold * sy), static_cast<int>(area.max),
               static_cast<int>(area.min), static_cast<int>(area.avg), static_cast<double>(histGain),
               static_cast<long long>(elapsedUs));

        if (!haveEvInfo) {
            QVLOGE(qvdebug::kGroupOffline, "[%s] can't find asdTriggerInfo", name);
            dg = 1.0f;
        } else {
            const int32_t num = node.aeStepNumerator->load(std::memory_order_acquire);
            const int32_t den = node.aeStepDenominator->load(std::memory_order_acquire);
            float evxGain = 1.0f;
            int32_t alignEv = 0;
            if (haveSmartAe) {
                evxGain = fieldAt<float>(evInfo, kEvInfoEvxGain);
                const double rounded = std::round(static_cast<double>(evxGain));
                if (rounded > 0.0 && num != 0) {
                    const int64_t perEv = static_cast<int64_t>(den) / num;
                    alignEv = negateToInt(
                        truncToInt(std::log2(rounded) * static_cast<double>(perEv)));
                }
            } else {
                alignEv = fieldAt<int32_t>(evInfo, kEvInfoAlignEv);
            }

            const int32_t propTarget = latches.evTarget.get();
            const int32_t anchor1 = latches.evAnchor1.get(config.evAnchor1);
            const int32_t target1 = latches.evTarget1.get(config.evTarget1);
            const int32_t anchor2 = latches.evAnchor2.get(config.evAnchor2);
            const int32_t target2 = latches.evTarget2.get(config.evTarget2);
            const int32_t luxTh = latches.evTargetLuxTh.get(config.evTargetLuxTh);
            int32_t tgtEv = 0;
            if (propTarget != 0) {
                tgtEv = propTarget;
            } else if (alignEv == 0) {
                tgtEv = -10;
            } else if (luxIndex < static_cast<float>(luxTh) || alignEv <= anchor1) {
                tgtEv = target1;
            } else if (alignEv >= anchor2) {
                tgtEv = target2;
            } else {
                const float t = (static_cast<float>(alignEv) - static_cast<float>(anchor1)) /
                                    (static_cast<float>(anchor2) - static_cast<float>(anchor1)) *
                                    (static_cast<float>(target2) - static_cast<float>(target1)) +
                                static_cast<float>(target1);
                tgtEv = roundToInt(t);
            }

            float gain = 1.0f;
            if (den != 0) {
                const float ev = (static_cast<float>(tgtEv) - static_cast<float>(alignEv)) *
                                 static_cast<float>(num) / static_cast<float>(den);
                gain = std::exp2(ev);
            }
            if (gain < 1.0f || gain <= histGain) {
                dg = gain;
            } else if (histGain > 0.0f) {
                dg = histGain;
                adrc = adrc * gain / histGain;
            } else {
                // No bit depth for the format: no limit to hand over to ADRC.
                dg = gain;
                QVLOGW(qvdebug::kGroupOffline,
                       "[%s] no bit depth for format %d, histogram limit not applied", name,
                       static_cast<int>(image.format));
            }

            text << "Hist(alignEv=" << alignEv << ",EvxGain=" << evxGain << ",tgtEv=" << tgtEv
                 << ",dg=" << dg << ",adrc=" << adrc << ");";
            std::string values;
            const uint32_t count = fieldAt<uint32_t>(evInfo, kEvInfoCount);
            const size_t fit = (evInfo.size() - kEvInfoValues) / sizeof(int32_t);
            for (size_t i = 0; i < count && i < fit; ++i) {
                values += std::to_string(fieldAt<int32_t>(evInfo, kEvInfoValues + i * 4));
                values += ',';
            }
            QVLOGI(qvdebug::kGroupOffline,
                   "inEV:[%s] evAlign=%d evxGain=%.2f target:EV=%d,gain=%.2f; rst:dgain=%.2f,adrc=%.2f",
                   values.c_str(), alignEv, static_cast<double>(evxGain), tgtEv,
                   static_cast<double>(gain), static_cast<double>(dg), static_cast<double>(adrc));
        }
        if (node.frameworkCameraId == kFrontCameraId) {
            text << "Front(dg*=0.6);";
            dg *= 0.6f;
        }
    } else {
        if (legend == 1 || legend == 2) {
            text << "dg*=0.3;";
            dg = 0.3f;
        } else {
            text << "dg*=0.6;";
            dg = 0.6f;
        }
        const float knee = latches.normADRCKnee.get(static_cast<float>(config.normADRCKnee) / 100.0f);
        const int32_t kneeLux = latches.normADRCLux.get(config.normADRCLux);
        if (luxIndex > static_cast<float>(kneeLux) && aecAdrc < knee) {
            const float ldr = aecAdrc / knee;
            text << "LDR(dg*=" << ldr << ");";
            dg *= ldr;
        }
        QVLOGI(qvdebug::kGroupOffline, "regular algo: adrc=%.2f,knee=%.2f,luxIdx=%.2f,dgain=%.2f",
               static_cast<double>(aecAdrc), static_cast<double>(knee),
               static_cast<double>(luxIndex), static_cast<double>(dg));
    }

    const float anc1 = static_cast<float>(latches.luxIdxAnc1.get(config.luxIdxAnc1));
    const float g1 = static_cast<float>(latches.luxIdxG1.get(config.luxIdxG1));
    const float anc2 = static_cast<float>(latches.luxIdxAnc2.get(config.luxIdxAnc2));
    const float g2 = static_cast<float>(plan.evPath ? latches.luxIdxHG2.get(config.luxIdxHG2)
                                                    : latches.luxIdxLG2.get(config.luxIdxLG2));
    float luxFactor = 0.0f;
    if (luxIndex <= anc1) {
        luxFactor = g1;
    } else if (luxIndex >= anc2) {
        luxFactor = g2;
    } else {
        luxFactor = (luxIndex - anc1) / (anc2 - anc1) * (g2 - g1) + g1;
    }
    luxFactor /= 100.0f;
    text << "Lux(dg*=" << luxFactor << ");";
    dg *= luxFactor;
    QVLOGI(qvdebug::kGroupOffline, "luxIndex=%.2f,dGain=%.2f", static_cast<double>(luxIndex),
           static_cast<double>(dg));

    const float lumaTarget = readOr<float>(meta, kLumaTargetTag, 0.0f);
    const float luma = readOr<float>(meta, kLumaTag, 0.0f);
    const float previewDrc = readOr<float>(meta, kPreviewDrcTag, 1.0f);
    if (lumaTarget > 5.0f && luma > lumaTarget && luma > 5.0f) {
        const float r = 1.0f - (luma - lumaTarget) / (255.0f - lumaTarget);
        const float factor =
            static_cast<float>(0.5 * static_cast<double>(r) + 0.5 * static_cast<double>(r) * r);
        text << "luma(cur=" << truncToInt(luma) << ",tgt=" << truncToInt(lumaTarget)
             << ",dg*=" << factor << ");";
        dg *= factor;
    }
    QVLOGI(qvdebug::kGroupOffline, "luma{frame=%.1f,target=%.1f},adrc{cur=%.2f,prev=%.2f},dgain=%.2f",
           static_cast<double>(luma), static_cast<double>(lumaTarget),
           static_cast<double>(aecAdrc), static_cast<double>(previewDrc), static_cast<double>(dg));

    if (latches.debugDgain.get() != 0) {
        dg = static_cast<float>(property_get_int32("persist.vendor.camera.gainmap.debugDgain", 0)) /
             100.0f;
    }
    if (latches.debugAdrcGain.get() != 0) {
        adrc = static_cast<float>(
                   property_get_int32("persist.vendor.camera.gainmap.debugADRCgain", 0)) /
               100.0f;
    }

    // The residual needs an output image to travel on.
    ImageParams* residualTarget = nullptr;
    if (outputs != nullptr && !outputs->empty() && !outputs->begin()->second.empty()) {
        residualTarget = &outputs->begin()->second.front();
    }
    float residual = 1.0f;
    if (residualTarget != nullptr && dg < 1.0f) {
        residual = dg;
        dg = 1.0f;
    }
    if (residualTarget != nullptr &&
        !qvmeta::writeValue(residualTarget->pMetadata, kResidualGainTag, &residual, 1)) {
        QVLOGE(qvdebug::kGroupOffline, "[%s]set residualGain failed", name);
    }

    text << "Final(dg=" << dg << ",adrc=" << adrc << ",rsdG=" << residual << ");";
    QVLOGI(qvdebug::kGroupOffline, "%s update AEC: predGain:%.2f->%.2f,adrc:%.2f->%.2f,resGain=%.2f",
           name, static_cast<double>(oldPredGain), static_cast<double>(dg),
           static_cast<double>(aecAdrc), static_cast<double>(adrc), static_cast<double>(residual));

    aec.digitalGain20 = dg;
    aec.digitalGain52 = dg;
    aec.digitalGain84 = dg;
    aec.predGain = dg;
    aec.adrcGain = adrc;
    uint8_t bytes[sizeof(aec)];
    std::memcpy(bytes, &aec, sizeof(aec));
    if (!qvmeta::writeValue(meta, kAecTag, bytes, sizeof(bytes))) {
        QVLOGE(qvdebug::kGroupOffline, "[%s] failed to update AECFrameControl", name);
    }
    const float sensorGain = 1.0f;
    if (!qvmeta::writeValue(meta, kSensorGainTag, &sensorGain, 1)) {
        QVLOGE(qvdebug::kGroupOffline, "[%s] failed to update digitGain", name);
    }

    plan.digitalGain = dg;
    plan.adrcGain = adrc;
    plan.residualGain = residual;
    plan.text = text.str();
    return plan;
}

}  // namespace offcam

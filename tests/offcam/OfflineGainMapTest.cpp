// The gain-map exposure planner on the shared code: each case with fresh
// latches, its own settings and properties, and the exact text it records.
#include <gtest/gtest.h>

#include <cutils/properties.h>
#include <qvplat/PropertyStore.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FunctionSpans.h"
#include "GainMapSettings.h"
#include "OfflineTestSupport.h"
#include "offcamplugin/base/OfflineGainMap.h"
#include "offcamplugin/base/OfflinePrepare.h"

namespace {

using offtest::get;
using offtest::tagId;

// The planner reads this record from the frame's metadata and writes its gains back under the same
// tag, so the tests use it for both input and result.
constexpr const char* kAecTag = "com.qti.stats.internal.perFrame.frameControl.AECFrameControl";

// Settings of every case unless it says otherwise.
UltraHdrConfigInfo baseConfig() { return gainmaptest::settings(); }

// Describes what a capture's metadata says, with defaults that lead to the regular path. Tests
// change single fields and hand the result to GainMapFrame::setCapture.
struct Capture {
    // Without a value the SmartAE record is not written at all, which is a different case from a
    // record with type 0: the HDR and night fields then decide the path.
    std::optional<uint32_t> smartAeType;
    size_t smartAeBytes = offcam::kSmartAeMinBytes;
    bool evInfo = false;
    size_t evInfoBytes = offcam::kEvInfoMinBytes;
    // Stored in the first four bytes of the EV record. The super night cases take their alignment
    // from here instead of computing it from the gain.
    int32_t evInfoAlign = 0;
    // With a step of 1/6 this gives an alignment of -12: log2(4) = 2 EV is 12 steps, and the sign
    // is turned.
    float evxGain = 4.0f;
    uint8_t evFlags = 0;
    uint8_t fusion = 0;
    uint8_t hdr = 0;
    int32_t superNight = 0;
    uint8_t legend = 0;
};

// A 16-bit frame filled with one value, its metadata and an output image.
class GainMapFrame {
public:
    // Each row has 8 samples of padding beyond the width, so code that confuses width with stride
    // reads the wrong samples. The stride is in bytes, hence the factor 2.
    GainMapFrame(uint32_t width, uint32_t height, uint16_t value, uint32_t format = 38)
        : mPixels(size_t(width + 8) * height, value) {
        ImageParams image;
        image.format = format;
        image.width = width;
        image.height = height;
        image.stride = (width + 8) * 2;
        image.scanline = height;
        image.planeCount = 1;
        // The image only points into mPixels, so the frame object owns the samples and has to
        // outlive the run that reads them.
        image.plane[0] = reinterpret_cast<uint8_t*>(mPixels.data());
        image.pMetadata = std::make_shared<QvMetadata>(false);
        images.push_back(image);
        ImageParams out;
        out.pMetadata = offcamtest::makeMeta();
        outputs[0].push_back(out);
    }

    QvMetadata& meta() { return *images[0].pMetadata; }
    uint16_t* pixels() { return mPixels.data(); }

    // Fills the fields the planner takes as input and gives predGain a value of 3 that it has to
    // overwrite. A smaller byte count cuts the record off at its end, which yields one the planner
    // must treat as absent.
    void setAec(float lux, float adrc, size_t bytes = sizeof(offcam::AECFrameControl)) {
        offcam::AECFrameControl aec;
        std::memset(&aec, 0x5A, sizeof(aec));  // bytes the planner must keep
        aec.luxIndex = lux;
        aec.adrcGain = adrc;
        aec.predGain = 3.0f;
        std::vector<uint8_t> b(bytes);
        std::memcpy(b.data(), &aec, std::min(bytes, sizeof(aec)));
        meta().updateRaw(tagId(kAecTag), TYPE_BYTE, b.data(), b.size());
    }
    void setAeStep(int32_t num, int32_t den) {
        const camera_metadata_rational_t step{num, den};
        meta().updateRaw(ANDROID_CONTROL_AE_COMPENSATION_STEP, TYPE_RATIONAL, &step, 1);
    }
    // The SmartAE and EV records are written only when the capture asks for them; the four plain
    // tags are written every time, also when their value is zero.
    void setCapture(const Capture& c) {
        if (c.smartAeType) {
            std::vector<uint8_t> b(c.smartAeBytes, 0);
            // A record made too short on purpose keeps its zeros, because copying the type could
            // run past the end of the buffer.
            if (b.size() >= offcam::kSmartAeMinBytes) {
                std::memcpy(b.data() + offcam::kSmartAeAlgoType, &*c.smartAeType, 4);
            }
            meta().updateRaw(tagId("velora.ai.asd.SmartAE"), TYPE_BYTE, b.data(), b.size());
        }
        if (c.evInfo) {
            std::vector<uint8_t> b(c.evInfoBytes, 0);
            const uint32_t count = 3;
            const int32_t values[3] = {-12, 0, 6};
            // The record starts with the alignment, then a count and that many values, 20 bytes
            // together. These copies are not guarded, so evInfoBytes must not go below 20; only
            // the gain and the flags depend on the full size.
            std::memcpy(b.data(), &c.evInfoAlign, 4);
            std::memcpy(b.data() + 4, &count, 4);
            std::memcpy(b.data() + 8, values, sizeof(values));
            if (b.size() >= offcam::kEvInfoMinBytes) {
                std::memcpy(b.data() + offcam::kEvInfoEvxGain, &c.evxGain, 4);
                b[offcam::kEvInfoFlags] = c.evFlags;
            }
            meta().updateRaw(tagId("com.velora.ultraHDR.evInfo"), TYPE_BYTE, b.data(), b.size());
        }
        offtest::set<uint8_t>(meta(), "velora.capturefusion.isSetWAndTFusion", {c.fusion});
        offtest::set<uint8_t>(meta(), "velora.hdr.raw.enabled", {c.hdr});
        offtest::set<int32_t>(meta(), "velora.sarn.supernight.mode", {c.superNight});
        offtest::set<uint8_t>(meta(), "com.velora.sessionparams.legendMode", {c.legend});
    }

    offcam::AECFrameControl aec() {
        offcam::AECFrameControl a;
        const std::vector<uint8_t> b = get<uint8_t>(meta(), kAecTag);
        EXPECT_EQ(b.size(), sizeof(a));
        // The size check above does not end the method, so the copy is limited to what the
        // metadata holds.
        std::memcpy(&a, b.data(), std::min(b.size(), sizeof(a)));
        return a;
    }
    // The residual goes to the metadata of the output image, not of the input frame. An empty
    // result means the planner wrote none.
    std::vector<float> residual() {
        return get<float>(*outputs[0][0].pMetadata, "com.velora.ultraHDR.residualGain");
    }

    std::vector<ImageParams> images;
    PortImages outputs;

private:
    std::vector<uint16_t> mPixels;
};

// Stands for one process: the latches and the cached step live here and carry over from one run to
// the next. A second run on the same object is a later call, a new object is a fresh start.
struct Planner {
    explicit Planner(UltraHdrConfigInfo c = baseConfig(), bool haveSettings = true)
        : config(c), settingsFound(haveSettings) {}

    // The node is built anew for each call but points at this object's step values. Without
    // outputs the planner gets a null pointer and has nowhere to put a residual, so a gain below 1
    // stays in the AEC record.
    offcam::GainMapPlan run(GainMapFrame& f, bool withOutputs, uint32_t fwkId = 0,
                            bool evxMode = false) {
        offcam::GainMapNode node;
        node.instance = "InstanceGainmap0";
        node.frameworkCameraId = fwkId;
        node.evxGainMode = evxMode;
        node.aeStepNumerator = &num;
        node.aeStepDenominator = &den;
        return offcam::planGainMap(
            node, latches,
            [this](UltraHdrConfigInfo& info) {
                // The settings are copied at the moment the planner asks, so a test can change
                // config between runs to see what was already latched. When they count as not
                // found, info is left as the planner passed it.
                if (settingsFound) info = config;
                return settingsFound;
            },
            [](uint32_t format, std::shared_ptr<QvMetadata>) { return offcam::bppOfFormat(format); },
            f.images, withOutputs ? &f.outputs : nullptr);
    }

    UltraHdrConfigInfo config;
    bool settingsFound;
    offcam::GainMapLatches latches;
    std::atomic<int32_t> num{0};
    std::atomic<int32_t> den{0};
};

class GainMapTest : public ::testing::Test {
protected:
    // Properties and the captured log are shared by the whole process. Clearing both here keeps a
    // debug property or a line from an earlier test out of the exact text and count checks.
    void SetUp() override {
        property_clear_all();
        qvdebug::LogCapture::instance().reset();
    }
    void TearDown() override { property_clear_all(); }

    // True only for exactly one matching line, so a message logged twice fails as well. Tests that
    // loop have to reset the capture between passes.
    static bool logged(char level, const std::string& text) {
        return offcamtest::countLines(level, text) == 1;
    }
    // Gives the first captured line with this prefix, or an empty string, which then fails the
    // caller's comparison.
    static std::string lineStarting(const std::string& prefix) {
        for (const auto& line : qvdebug::LogCapture::instance().catches()) {
            if (line.text.rfind(prefix, 0) == 0) return line.text;
        }
        return std::string();
    }
};

constexpr const char* kPlannerFile = "plugins/offcamplugin/base/OfflineGainMap.cpp";

// Every line the planner's file logged names the planner and lies inside it,
// whichever of its steps wrote it.
void expectLinesInsideThePlanner() {
    const char* src = std::getenv("QV_SOURCE_DIR");
    // The check reads the planner's source, so the environment has to name the source folder. A
    // failure here ends only this helper, not the test that called it.
    ASSERT_NE(src, nullptr);
    std::ifstream in(std::string(src) + "/" + kPlannerFile);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<qvtest::Span> spans = qvtest::functionSpans(source);
    int seen = 0;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        if (line.file != kPlannerFile) continue;
        ++seen;
        // The function name and the line number are checked separately: a step that logs on the
        // planner's behalf has to pass on both, and the line must fall in the body of planGainMap.
        EXPECT_EQ(line.func, "planGainMap") << line.text;
        EXPECT_EQ(qvtest::functionsAt(spans, line.line), std::vector<std::string>{"planGainMap"})
            << "line " << line.line << ": " << line.text;
    }
    // Guards against passing with nothing checked, for example after the planner's file has moved
    // and no line matches its path.
    EXPECT_GT(seen, 0);
}

// One planner run with its expected results. The text shows gains rounded to two decimals, so the
// float fields check the same values more closely.
struct TextCase {
    const char* name;
    Capture capture;
    float lux;
    float adrc;
    uint32_t format;
    uint16_t sample;
    bool outputs;
    uint32_t fwkId;
    const char* text;
    float aecDigitalGain;
    float aecAdrc;
    float residual;  // expected on the output image when outputs are given
};

// googletest picks this up for failure messages and prints the case name instead of the bytes of
// the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// A SmartAE type of 5 together with an EV record and no flags is enough to select the EV path.
Capture evCapture(uint32_t type = 5) {
    Capture c;
    c.smartAeType = type;
    c.evInfo = true;
    return c;
}
// Has no SmartAE type, so the night mode selects the EV path. The expected texts show a gain of
// 1.00 and the alignment given here, although the record itself carries a gain of 4.
Capture superNight(int32_t align) {
    Capture c;
    c.evInfo = true;
    c.evInfoAlign = align;
    c.superNight = 2;
    return c;
}
// A mode other than 0 makes the regular path start from a factor of 0.3 instead of 0.6 in the
// cases below.
Capture legend(uint8_t l) {
    Capture c;
    c.legend = l;
    return c;
}

// The target of -5 lies 7 steps above the alignment of -12, and each step is 1/6 EV.
constexpr float kEvGain = 2.2449241f;  // 2^(7/6)

// The first two rows differ only in the outputs. Both reach 0.3 * 0.90 = 0.27; with outputs the
// AEC record gets 1.0 and the residual 0.27, without them the record gets 0.27. In
// ev_histogram_limit the histogram caps the digital gain at 1.5, and the rest of 2.2449 moves to
// the ADRC gain: 2.2449 / 1.5 = 1.4966. In ev_front the gain is 2.2449 * 0.6 = 1.35, which is
// above 1, so the residual stays at 1.
const TextCase kTextCases[] = {
    {"regular_legend_outputs", legend(1), 300, 1.5f, 38, 2730, true, 0,
     "Pre(adrc=1.50);dg*=0.3;Lux(dg*=0.90);Final(dg=1.00,adrc=1.50,rsdG=0.27);", 1.0f, 1.5f, 0.27f},
    {"regular_legend_no_outputs", legend(1), 300, 1.5f, 38, 2730, false, 0,
     "Pre(adrc=1.50);dg*=0.3;Lux(dg*=0.90);Final(dg=0.27,adrc=1.50,rsdG=1.00);", 0.27f, 1.5f, 0},
    {"regular_front_unchanged", legend(2), 300, 1.5f, 38, 2730, false, 17,
     "Pre(adrc=1.50);dg*=0.3;Lux(dg*=0.90);Final(dg=0.27,adrc=1.50,rsdG=1.00);", 0.27f, 1.5f, 0},
    {"regular_ldr_above_knee_lux", legend(0), 500, 1.5f, 38, 2730, true, 0,
     "Pre(adrc=1.50);dg*=0.6;LDR(dg*=0.75);Lux(dg*=1.00);Final(dg=1.00,adrc=1.50,rsdG=0.45);", 1.0f,
     1.5f, 0.45f},
    {"regular_no_adrc", legend(0), 150, 0.0f, 38, 2730, false, 0,
     "dg*=0.6;Lux(dg*=0.80);Final(dg=0.48,adrc=1.00,rsdG=1.00);", 0.48f, 1.0f, 0},
    {"ev_histogram_limit", evCapture(), 400, 1.5f, 38, 2730, false, 0,
     "Hist(alignEv=-12,EvxGain=4.00,tgtEv=-5,dg=1.50,adrc=1.50);Lux(dg*=1.00);Final(dg=1.50,adrc=1.50,rsdG=1.00);",
     1.5f, kEvGain / 1.5f, 0},
    {"ev_below_histogram_gain", evCapture(15), 400, 0.0f, 32, 2730, true, 0,
     "Hist(alignEv=-12,EvxGain=4.00,tgtEv=-5,dg=2.24,adrc=1.00);Lux(dg*=1.00);Final(dg=2.24,adrc=1.00,rsdG=1.00);",
     kEvGain, 1.0f, 1.0f},
    {"ev_front", evCapture(6), 400, 0.0f, 32, 2730, true, 17,
     "Hist(alignEv=-12,EvxGain=4.00,tgtEv=-5,dg=2.24,adrc=1.00);Front(dg*=0.6);Lux(dg*=1.00);Final(dg=1.35,adrc=1.00,rsdG=1.00);",
     kEvGain * 0.6f, 1.0f, 1.0f},
    {"ev_low_lux_first_target", evCapture(14), 50, 0.0f, 32, 2730, false, 0,
     "Hist(alignEv=-12,EvxGain=4.00,tgtEv=-6,dg=2.00,adrc=1.00);Lux(dg*=0.80);Final(dg=1.60,adrc=1.00,rsdG=1.00);",
     1.6f, 1.0f, 0},
    {"supernight_align_from_record", superNight(-12), 400, 0.0f, 32, 2730, false, 0,
     "Hist(alignEv=-12,EvxGain=1.00,tgtEv=-5,dg=2.24,adrc=1.00);Lux(dg*=1.00);Final(dg=2.24,adrc=1.00,rsdG=1.00);",
     kEvGain, 1.0f, 0},
    {"align_zero_targets_minus_ten", superNight(0), 400, 0.0f, 32, 2730, true, 0,
     "Hist(alignEv=0,EvxGain=1.00,tgtEv=-10,dg=0.31,adrc=1.00);Lux(dg*=1.00);Final(dg=1.00,adrc=1.00,rsdG=0.31);",
     1.0f, 1.0f, 0.31498f},
    // Decided: a format without a bit depth sets no histogram limit.
    {"ev_format_without_bpp", evCapture(), 400, 0.0f, 35, 2730, false, 0,
     "Hist(alignEv=-12,EvxGain=4.00,tgtEv=-5,dg=2.24,adrc=1.00);Lux(dg*=1.00);Final(dg=2.24,adrc=1.00,rsdG=1.00);",
     kEvGain, 1.0f, 0},
};

class GainMapTextTest : public GainMapTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(GainMapTextTest, RecordsItsDecisions) {
    const TextCase& c = GetParam();
    GainMapFrame f(64, 48, c.sample, c.format);
    f.setAec(c.lux, c.adrc);
    // The expected alignment of -12 and the EV gain depend on this step of 1/6; another step would
    // change the texts of the EV cases.
    f.setAeStep(1, 6);
    f.setCapture(c.capture);
    Planner p;
    const offcam::GainMapPlan plan = p.run(f, c.outputs, c.fwkId);

    ASSERT_TRUE(plan.planned);
    EXPECT_EQ(plan.text, c.text);
    const offcam::AECFrameControl aec = f.aec();
    EXPECT_NEAR(aec.digitalGain20, c.aecDigitalGain, 1e-4);
    // The planner puts one digital gain into all three exposures and into predGain, which setAec
    // had filled with 3.
    EXPECT_EQ(aec.digitalGain52, aec.digitalGain20);
    EXPECT_EQ(aec.digitalGain84, aec.digitalGain20);
    EXPECT_EQ(aec.predGain, aec.digitalGain20);
    EXPECT_NEAR(aec.adrcGain, c.aecAdrc, 1e-4);
    EXPECT_EQ(aec.luxIndex, c.lux);
    // Bytes from two reserved areas still hold the fill pattern, so the planner changes single
    // fields of the record and does not write a new one.
    EXPECT_EQ(aec.reserved0[0], 0x5A);
    EXPECT_EQ(aec.reserved148[163], 0x5A);
    if (c.outputs) {
        ASSERT_EQ(f.residual().size(), 1u);
        EXPECT_NEAR(f.residual()[0], c.residual, 1e-4);
    } else {
        EXPECT_TRUE(f.residual().empty());
    }
    EXPECT_EQ(get<uint8_t>(f.meta(), "com.velora.ultraHDR.linearFrame"), std::vector<uint8_t>{1});
    EXPECT_EQ(get<float>(f.meta(), "com.qti.sensorbps.gain"), std::vector<float>{1.0f});
    // The step is handed to the node's cache on both paths, including the regular one, whose text
    // does not show an alignment.
    EXPECT_EQ(p.num.load(), 1);
    EXPECT_EQ(p.den.load(), 6);
    expectLinesInsideThePlanner();
}

// The case name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GainMapTextTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// evxMode is an input, the node's own mode; evPath is the expected choice.
struct EvxCase {
    const char* name;
    Capture capture;
    bool evxMode;
    bool evPath;
};

void PrintTo(const EvxCase& c, std::ostream* os) { *os << c.name; }

Capture smartAe(uint32_t type, uint8_t fusion = 0, uint8_t flags = 0, bool evInfo = true) {
    Capture c;
    c.smartAeType = type;
    c.fusion = fusion;
    c.evFlags = flags;
    c.evInfo = evInfo;
    return c;
}
// Leaves out the EV record too, so these cases show that the HDR and night fields choose the EV
// path without it.
Capture noSmartAe(uint8_t hdr, int32_t night) {
    Capture c;
    c.hdr = hdr;
    c.superNight = night;
    return c;
}
// HDR is on so that the two short records give different results. With SmartAE too short, HDR
// decides and selects the EV path; with the EV record too short, SmartAE still counts but lacks
// its partner, and the regular path is taken.
Capture shortRecords(size_t smartAeBytes, size_t evInfoBytes) {
    Capture c = smartAe(5);
    c.hdr = 1;
    c.smartAeBytes = smartAeBytes;
    c.evInfoBytes = evInfoBytes;
    return c;
}

// With a SmartAE record, the EV record must be present and bit 0 of its flags clear. Types 3 and 8
// also lose the EV path under fusion, while type 15 keeps it, and type 7 does not select it. HDR
// and night mode matter only without a SmartAE record: HDR on, or night modes 1 and 4, select the
// EV path, night mode 5 does not.
const EvxCase kEvxCases[] = {
    {"type5", smartAe(5), false, true},
    {"type6", smartAe(6), false, true},
    {"type14", smartAe(14), false, true},
    {"type15_fusion_ignored", smartAe(15, 1), false, true},
    {"type3", smartAe(3), false, true},
    {"type4", smartAe(4), false, true},
    {"type8", smartAe(8), false, true},
    {"type3_fusion", smartAe(3, 1), false, false},
    {"type8_fusion", smartAe(8, 1), false, false},
    {"type3_fusion_evx_mode", smartAe(3, 1), true, true},
    {"type7", smartAe(7), false, false},
    {"type5_flag_excludes", smartAe(5, 0, 1), false, false},
    {"type5_flag_other_bits", smartAe(5, 0, 0xFE), false, true},
    {"type5_no_ev_info", smartAe(5, 0, 0, false), false, false},
    {"type5_hdr_ignored", [] { Capture c = smartAe(7); c.hdr = 1; return c; }(), false, false},
    {"no_smart_ae_plain", noSmartAe(0, 0), false, false},
    {"no_smart_ae_hdr", noSmartAe(1, 0), false, true},
    {"no_smart_ae_night1", noSmartAe(0, 1), false, true},
    {"no_smart_ae_night4", noSmartAe(0, 4), false, true},
    {"no_smart_ae_night5", noSmartAe(0, 5), false, false},
    // Decided: records shorter than what is read count as absent.
    {"short_smart_ae_hdr_decides", shortRecords(offcam::kSmartAeMinBytes - 1, offcam::kEvInfoMinBytes),
     false, true},
    {"short_ev_info", shortRecords(offcam::kSmartAeMinBytes, offcam::kEvInfoMinBytes - 1), false,
     false},
};

class GainMapEvxTest : public GainMapTest, public ::testing::WithParamInterface<EvxCase> {};

TEST_P(GainMapEvxTest, ChoosesThePath) {
    const EvxCase& c = GetParam();
    GainMapFrame f(16, 8, 2730);
    f.setAec(300, 1.5f);
    f.setAeStep(1, 6);
    f.setCapture(c.capture);
    Planner p;
    const offcam::GainMapPlan plan = p.run(f, false, 0, c.evxMode);
    ASSERT_TRUE(plan.planned);
    EXPECT_EQ(plan.evPath, c.evPath);
    // Only the regular path keeps the frame's ADRC gain as its start.
    const bool pre = plan.text.rfind("Pre(adrc=1.50);", 0) == 0;
    // The evx mode of the node is the exception: the plan reports the EV path, yet its text still
    // begins with the frame's ADRC gain. In type3_fusion_evx_mode, evPath is true and so is pre.
    const bool evx = c.evPath && !c.evxMode;
    EXPECT_EQ(pre, !evx) << plan.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, GainMapEvxTest, ::testing::ValuesIn(kEvxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GainMapTest, WithoutAecRecordOnlyMarksTheFrame) {
    // Size 0 stands for a frame without the record, the other size for a record one byte too
    // short. Both must end the same way.
    for (const size_t bytes : {size_t(0), sizeof(offcam::AECFrameControl) - 1}) {
        GainMapFrame f(16, 8, 100);
        if (bytes != 0) f.setAec(300, 1.5f, bytes);
        f.setAeStep(1, 6);
        Planner p;
        const offcam::GainMapPlan plan = p.run(f, true);
        EXPECT_FALSE(plan.planned);
        EXPECT_TRUE(plan.text.empty());
        // The linear-frame mark and the cached step come before the AEC record is needed, so they
        // are in place although the plan fails. The residual and the sensor gain come after it and
        // are missing.
        EXPECT_EQ(get<uint8_t>(f.meta(), "com.velora.ultraHDR.linearFrame"), std::vector<uint8_t>{1});
        EXPECT_EQ(p.den.load(), 6);
        EXPECT_TRUE(f.residual().empty());
        EXPECT_TRUE(get<float>(f.meta(), "com.qti.sensorbps.gain").empty());
        EXPECT_TRUE(logged('E', "[InstanceGainmap0] failed to get AECFrameControl, return now"));
        expectLinesInsideThePlanner();
        // The error is expected exactly once per pass, so the line from the first size must not be
        // counted with the second.
        qvdebug::LogCapture::instance().reset();
    }
}

TEST_F(GainMapTest, NoFrameImageEndsAtOnce) {
    Planner p;
    GainMapFrame f(16, 8, 100);
    // The outputs are still there, so the empty residual shows that the planner left them alone.
    // meta() may not be used from here on, since it refers to the first image.
    f.images.clear();
    EXPECT_FALSE(p.run(f, true).planned);
    EXPECT_TRUE(f.residual().empty());
}

TEST_F(GainMapTest, MissingStepAndSettingsAreLoggedAndLeaveTheGainAtOne) {
    GainMapFrame f(16, 8, 2730);
    f.setAec(400, 0.0f);
    f.setCapture(evCapture());
    Planner p(baseConfig(), false);
    const offcam::GainMapPlan plan = p.run(f, false);
    EXPECT_TRUE(logged('E', "[InstanceGainmap0] can't find AE Comp step, cam=0"));
    EXPECT_TRUE(logged('E', "[InstanceGainmap0] get ultrahdr Config info failed!"));
    // No step: alignment 0, gain 1; zero settings: lux factor 0.
    EXPECT_EQ(plan.text,
              "Hist(alignEv=0,EvxGain=4.00,tgtEv=-10,dg=1.00,adrc=1.00);Lux(dg*=0.00);Final(dg=0.00,adrc=1.00,rsdG=1.00);");
    // A missing step leaves the cache at its starting value, so nothing made up is handed to later
    // calls.
    EXPECT_EQ(p.den.load(), 0);
    expectLinesInsideThePlanner();
}

TEST_F(GainMapTest, TheOtherBaseLogsAMissingStepAsAWarning) {
    GainMapFrame f(16, 8, 2730);
    f.setAec(400, 0.0f);
    Planner p;
    offcam::GainMapNode node;
    node.instance = "EisInstance0";
    node.aeStepMissingIsError = false;
    node.aeStepNumerator = &p.num;
    node.aeStepDenominator = &p.den;
    // Called directly because Planner::run sets neither this instance name nor the warning flag.
    // The settings callback reports success without filling anything in, which is enough as only
    // the log line is checked.
    offcam::planGainMap(
        node, p.latches, [](UltraHdrConfigInfo&) { return true; },
        [](uint32_t, std::shared_ptr<QvMetadata>) { return uint8_t{0}; }, f.images, nullptr);
    EXPECT_TRUE(logged('W', "[EisInstance0] can't find AE Comp step, cam=0"));
    expectLinesInsideThePlanner();
}

TEST_F(GainMapTest, EvPathWithoutEvInfoStartsAtOne) {
    GainMapFrame f(16, 8, 2730);
    f.setAec(400, 1.5f);
    f.setAeStep(1, 6);
    f.setCapture(noSmartAe(1, 0));
    Planner p;
    const offcam::GainMapPlan plan = p.run(f, false, 17);
    EXPECT_TRUE(logged('E', "[InstanceGainmap0] can't find asdTriggerInfo"));
    // Without the EV record there is no Hist step. The frame's ADRC gain of 1.5 is not taken over
    // either, because the EV path starts both gains at 1; only the front factor of 0.6 remains.
    EXPECT_EQ(plan.text, "Front(dg*=0.6);Lux(dg*=1.00);Final(dg=0.60,adrc=1.00,rsdG=1.00);");
    expectLinesInsideThePlanner();
}

TEST_F(GainMapTest, LumaAboveTargetLowersTheGain) {
    GainMapFrame f(16, 8, 2730);
    f.setAec(300, 0.0f);
    offtest::set<float>(f.meta(), "com.qti.chi.statsaec.frameLumaTarget", {50.0f});
    offtest::set<float>(f.meta(), "com.qti.chi.statsaec.frameLuma", {101.25f});
    Planner p;
    const offcam::GainMapPlan plan = p.run(f, false);
    // r = 1 - 51.25 / 205 = 0.75: 0.5 r + 0.5 r^2 = 0.65625.
    EXPECT_EQ(plan.text, "dg*=0.6;Lux(dg*=0.90);luma(cur=101,tgt=50,dg*=0.66);Final(dg=0.35,adrc=1.00,rsdG=1.00);");
    // The product is 0.354375. The text shows it as 0.35, so the exact factor is checked on the
    // plan itself.
    EXPECT_NEAR(plan.digitalGain, 0.6f * 0.9f * 0.65625f, 1e-6);
}

TEST_F(GainMapTest, DebugGainsReplaceTheResultBeforeTheResidual) {
    // The debug values are in hundredths: 150 stands for a gain of 1.50 and 250 for 2.50.
    property_set("persist.vendor.camera.gainmap.debugDgain", "150");
    property_set("persist.vendor.camera.gainmap.debugADRCgain", "250");
    auto frame = [] {
        auto f = std::make_unique<GainMapFrame>(16, 8, 2730);
        f->setAec(300, 1.5f);
        f->setCapture(legend(1));
        return f;
    };
    Planner p;
    auto first = frame();
    // The computed 0.27 is dropped before the split, and 1.50 is not below 1, so the residual is
    // 1.
    EXPECT_EQ(p.run(*first, true).text,
              "Pre(adrc=1.50);dg*=0.3;Lux(dg*=0.90);Final(dg=1.50,adrc=2.50,rsdG=1.00);");
    ASSERT_EQ(first->residual().size(), 1u);
    EXPECT_EQ(first->residual()[0], 1.0f);
    // The switch stays on; its value is read again.
    property_set("persist.vendor.camera.gainmap.debugDgain", "50");
    auto second = frame();
    // Now the debug gain of 0.50 is below 1 and goes through the normal split: 1.00 stays in the
    // record and 0.50 becomes the residual.
    EXPECT_EQ(p.run(*second, true).text,
              "Pre(adrc=1.50);dg*=0.3;Lux(dg*=0.90);Final(dg=1.00,adrc=2.50,rsdG=0.50);");
}

TEST_F(GainMapTest, FirstUseFixesSettingsAndSwitchesForLaterCalls) {
    Planner p;
    GainMapFrame f(16, 8, 2730);
    f.setAec(300, 1.5f);
    f.setCapture(legend(1));
    const std::string first = p.run(f, false).text;
    // Other settings and a debug switch turned on later change nothing.
    p.config.luxIdxG1 = 40;
    p.config.luxIdxLG2 = 40;
    property_set("persist.vendor.camera.gainmap.debugDgain", "150");
    // The same frame can be run again because the regular path writes back the ADRC gain it read,
    // 1.5, so the input has not changed.
    EXPECT_EQ(p.run(f, false).text, first);
    // A fresh process (fresh latches) sees both.
    Planner fresh(p.config);
    // With both ends of the lux curve at 40 the factor is 0.40 for any lux index. The debug gain
    // of 1.50 then replaces the product 0.3 * 0.40 = 0.12.
    EXPECT_EQ(fresh.run(f, false).text,
              "Pre(adrc=1.50);dg*=0.3;Lux(dg*=0.40);Final(dg=1.50,adrc=1.50,rsdG=1.00);");
}

TEST_F(GainMapTest, EvTargetPropertyReplacesTheTargetForTheProcess) {
    property_set("persist.vendor.camera.gainmap.evTarget", "-8");
    // Builds a new frame for each run, since a run writes its results into the metadata it reads
    // from.
    auto frame = [] {
        auto f = std::make_unique<GainMapFrame>(16, 8, 2730, 32);
        f->setAec(400, 0.0f);
        f->setAeStep(1, 6);
        f->setCapture(evCapture());
        return f;
    };
    Planner p;
    // The curve alone gives -5; 2^((-8 + 12) / 6) = 1.59.
    const char* expected =
        "Hist(alignEv=-12,EvxGain=4.00,tgtEv=-8,dg=1.59,adrc=1.00);Lux(dg*=1.00);Final(dg=1.59,adrc=1.00,rsdG=1.00);";
    EXPECT_EQ(p.run(*frame(), false).text, expected);
    // Read once.
    property_set("persist.vendor.camera.gainmap.evTarget", "0");
    EXPECT_EQ(p.run(*frame(), false).text, expected);
}

// The regular path reads no EV setting: the first EV-path call reads them.
TEST_F(GainMapTest, SettingsUnreachedByTheFirstCallAreReadLater) {
    Planner p;
    GainMapFrame regular(16, 8, 2730);
    regular.setAec(300, 1.5f);
    regular.setCapture(legend(1));
    p.run(regular, false);
    // Changed only after the first run, so the new value can take effect only if that run did not
    // latch it.
    p.config.evTarget2 = 9;
    GainMapFrame ev(16, 8, 2730, 32);
    ev.setAec(400, 0.0f);
    ev.setAeStep(1, 6);
    ev.setCapture(evCapture());
    // (-12 + 18) / 12 * (9 + 6) - 6 = 1.5, rounded away from zero.
    const std::string text = p.run(ev, false).text;
    EXPECT_EQ(text.rfind("Hist(alignEv=-12,EvxGain=4.00,tgtEv=2,", 0), 0u) << text;
}

TEST_F(GainMapTest, AeStepIsCachedOnce) {
    Planner p;
    GainMapFrame f(16, 8, 2730);
    f.setAec(300, 1.5f);
    f.setAeStep(1, 3);
    p.run(f, false);
    // The second frame reports another step, but the first one found stays cached, so the values
    // below are still 1 and 3.
    f.setAeStep(1, 6);
    p.run(f, false);
    EXPECT_EQ(p.num.load(), 1);
    EXPECT_EQ(p.den.load(), 3);
}

// Decided: the brightest samples count in the last bin; the file keeps 65535
// lines.
TEST_F(GainMapTest, HistogramFileAndSaturatedSamples) {
    const qvtest::TempFolder root = offcamtest::makeSettingsRoot(nullptr, "qv_gainmap");
    ASSERT_TRUE(root.made());
    // Writing a file does not create missing folders, so the target folder has to be there before
    // the run.
    std::filesystem::create_directories(root.path() + "/data/vendor/camera");
    qvplat::setSysRoot(root.path());
    property_set("persist.vendor.camera.gainmap.histdump", "1");
    GainMapFrame f(16, 8, 65535);
    // The 16 x 8 visible samples are one 7 and 127 times 65535. The padding holds 65535 too, so a
    // count above 127 in the last bin would mean that it was counted.
    f.pixels()[0] = 7;
    f.setAec(400, 0.0f);
    f.setAeStep(1, 6);
    f.setCapture(evCapture());
    UltraHdrConfigInfo c = baseConfig();
    c.histstepx = 1;
    c.histstepy = 0;  // decided: counts as 1
    Planner p(c);
    p.run(f, false);
    qvplat::setSysRoot("");

    std::ifstream in(root.path() + "/data/vendor/camera/gainmapPreProcHist.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One line per bin, so the index of a line is the sample value it counts.
    ASSERT_EQ(lines.size(), offcam::kHistogramBins);
    EXPECT_EQ(lines[0], "0 : 0");
    EXPECT_EQ(lines[7], "7 : 1");
    EXPECT_EQ(lines[65534], "65534 : 127");
    // One percent of 128 samples is 1.28, cut to a threshold of 1, which the last bin alone
    // passes.
    EXPECT_EQ(lineStarting("bright area:").rfind("bright area: pixNum=1,val={max=65534,min=65534,avg=65534}", 0), 0u)
        << lineStarting("bright area:");
}

// Decided: the threshold is 64-bit; 4000x3000 at step 4 with a ratio of 1 %
// wraps a 32-bit product.
TEST_F(GainMapTest, BrightThresholdOfAFullFrame) {
    GainMapFrame f(4000, 3000, 1000);
    // Sampled: row 0 at 3000, rows 4-12 at 2000, rows 16-28 at 1500, 1000
    // samples a row.
    const uint32_t rowPixels = 4000 + 8;
    // Steps from row to row by the padded length in samples, not by the width, to match the stride
    // the frame was built with.
    auto fillRow = [&](uint32_t y, uint16_t v) {
        for (uint32_t x = 0; x < 4000; ++x) f.pixels()[y * rowPixels + x] = v;
    };
    fillRow(0, 3000);
    for (uint32_t y = 4; y <= 12; y += 4) fillRow(y, 2000);
    for (uint32_t y = 16; y <= 28; y += 4) fillRow(y, 1500);
    f.setAec(400, 0.0f);
    f.setAeStep(1, 6);
    f.setCapture(evCapture());
    Planner p;
    // The brightest samples add up as 1000 at 3000, 3000 at 2000 and 4000 at 1500. The bin that
    // passes the threshold counts in full, so the average is 15000000 / 8000 = 1875. The logged
    // 120000 is the threshold of 7500 times the 4 x 4 pixels each sample stands for.
    p.run(f, false);
    // threshold 1000 * 750 * 10000 / 1e6 = 7500 (a wrapped product gives
    // 3205, passed by the 2000s); 8000 samples reach it at 1500.
    EXPECT_EQ(lineStarting("bright area:").rfind("bright area: pixNum=120000,val={max=3000,min=1500,avg=1875}", 0), 0u)
        << lineStarting("bright area:");
}

// A frame whose plane cannot be counted gives an empty histogram, so no
// limit: an 8-bit frame (NV12: stride = width) has no row of width 16-bit
// samples and nothing is read past its plane; a frame without a plane has
// nothing to count, and its 16-bit stride is no fault to warn about.
TEST_F(GainMapTest, UncountablePlaneGivesAnEmptyHistogram) {
    constexpr uint32_t kWidth = 64, kHeight = 48;
    const struct {
        const char* name;
        bool plane;
        uint32_t stride;
        bool strideWarning;
    } cases[] = {
        {"eight_bit", true, kWidth, true},
        {"no_plane", false, (kWidth + 8) * 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvdebug::LogCapture::instance().reset();
        GainMapFrame f(kWidth, kHeight, 0, 35);
        std::vector<uint8_t> plane(size_t(kWidth) * kHeight, 0x80);  // exactly stride x height
        // Replaces the 16-bit plane that the constructor set up, so the image describes exactly
        // the plane of this case.
        f.images[0].plane[0] = c.plane ? plane.data() : nullptr;
        f.images[0].planeCount = c.plane ? 1 : 0;
        f.images[0].stride = c.stride;
        f.setAec(400, 0.0f);
        f.setAeStep(1, 6);
        f.setCapture(evCapture());
        Planner p(gainmaptest::settings(1));  // every row, up to the last one
        const offcam::GainMapPlan plan = p.run(f, false);
        // A stride of 64 bytes has room for 32 samples of 16 bits, half of the width of 64.
        const std::string warning = "[InstanceGainmap0] plane of stride " + std::to_string(c.stride) +
                                    " holds no 64 16-bit samples a row, histogram left empty";
        EXPECT_EQ(offcamtest::countLines('W', warning), c.strideWarning ? 1u : 0u);
        expectLinesInsideThePlanner();
        // All 64 x 48 = 3072 samples are due at step 1, and one percent of them gives the 30. With
        // no counts the maximum is 0, so the limit is infinite and the gain below is the uncapped
        // 2.24.
        EXPECT_EQ(lineStarting("bright area:").rfind("bright area: pixNum=30,val={max=0,min=0,avg=0},gain=inf", 0), 0u)
            << lineStarting("bright area:");
        EXPECT_EQ(plan.text,
                  "Hist(alignEv=-12,EvxGain=4.00,tgtEv=-5,dg=2.24,adrc=1.00);Lux(dg*=1.00);Final(dg=2.24,adrc=1.00,rsdG=1.00);");
    }
}

// The negated EV alignment stays in the int range (the truncation saturates
// an infinite or huge product to INT32_MIN).
TEST_F(GainMapTest, EvAlignmentSaturates) {
    // The alignment is log2(gain) * den / num with the sign turned. For the first row that is 2 *
    // 6 / -1 = -12, so 12. The last row gives 1 * INT32_MIN, whose negation does not fit an int
    // and ends at 2147483647.
    const struct {
        int32_t num, den;
        float evxGain;
        const char* align;
    } cases[] = {
        {-1, 6, 4.0f, "Hist(alignEv=12,"},
        {-1, 6, std::numeric_limits<float>::infinity(), "Hist(alignEv=2147483647,"},
        {1, std::numeric_limits<int32_t>::min(), 2.0f, "Hist(alignEv=2147483647,"},
    };
    for (const auto& c : cases) {
        GainMapFrame f(16, 8, 2730);
        f.setAec(400, 0.0f);
        f.setAeStep(c.num, c.den);
        Capture capture = evCapture();
        capture.evxGain = c.evxGain;
        f.setCapture(capture);
        Planner p;
        const std::string text = p.run(f, false).text;
        EXPECT_EQ(text.rfind(c.align, 0), 0u) << text;
    }
}

TEST(GainMapHistogram, NeverPassesThreshold) {
    std::vector<uint32_t> hist(offcam::kHistogramBins, 0);
    hist[10] = 2;
    hist[300] = 3;
    // The scan goes down from the top and stops only once the count is above the threshold. The 3
    // + 2 samples just equal 5, so it runs on to bin 0 and the minimum is 0, not 10. The average
    // is 920 / 5 = 184.
    const offcam::BrightArea a = offcam::brightArea(hist.data(), 5);
    EXPECT_EQ(a.max, 300u);
    EXPECT_EQ(a.min, 0u);
    EXPECT_EQ(a.avg, (300u * 3 + 10u * 2) / 5);
    // Nothing is counted here, so the average must not be computed by dividing by the count.
    const offcam::BrightArea empty = offcam::brightArea(std::vector<uint32_t>(offcam::kHistogramBins).data(), 0);
    EXPECT_EQ(empty.avg, 0u);
}

// The two curves at and beyond their anchors, between them, and the
// alignment 0 that has a target of its own.
TEST(GainMapCurves, TargetEvAtItsBoundaries) {
    // The anchors map alignment -18 to target -6 and alignment -6 to target -3, a quarter step per
    // unit between them. Alignment -10 is 8 units past the first anchor: -6 + 8 * 0.25 = -4.
    const offcam::EvTargetCurve curve{-18, -6, -6, -3, 100};
    struct Case {
        int32_t alignEv;
        float luxIndex;
        int32_t target;
    };
    const Case cases[] = {
        {0, 300.0f, -10},    // no alignment, whatever the lux index
        {0, 50.0f, -10},
        {-20, 300.0f, -6},   // beyond the first anchor
        {-18, 300.0f, -6},   // at it
        {-12, 300.0f, -5},   // -4.5, half away from zero
        {-10, 300.0f, -4},
        {-7, 300.0f, -3},    // -3.25
        {-6, 300.0f, -3},    // at the second anchor
        {-2, 300.0f, -3},    // beyond it
        {-6, 99.0f, -6},     // below the lux threshold: the first target
        {-12, 100.0f, -5},   // at the threshold: the curve
    };
    for (const Case& c : cases) {
        EXPECT_EQ(offcam::targetEv(c.alignEv, c.luxIndex, curve), c.target)
            << "alignEv " << c.alignEv << " lux " << c.luxIndex;
    }
}

TEST(GainMapCurves, LuxFactorAtItsBoundaries) {
    // The factors are in percent at lux index 200 and 400. At 250, a quarter of the way, the
    // result is 80 + 0.25 * 20 = 85, so 0.85; outside the anchors the nearer end value holds.
    const offcam::LuxCurve curve{200.0f, 80.0f, 400.0f, 100.0f};
    struct Case {
        float luxIndex;
        float factor;
    };
    const Case cases[] = {
        {0.0f, 0.80f}, {200.0f, 0.80f}, {250.0f, 0.85f}, {300.0f, 0.90f},
        {400.0f, 1.00f}, {900.0f, 1.00f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(offcam::luxFactor(c.luxIndex, curve), c.factor) << "lux " << c.luxIndex;
    }
    // A falling curve falls between its anchors too.
    EXPECT_FLOAT_EQ(offcam::luxFactor(300.0f, {200.0f, 100.0f, 400.0f, 60.0f}), 0.80f);
}

}  // namespace

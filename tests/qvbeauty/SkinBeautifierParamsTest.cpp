// The adapter's parameter push, seen through the engine's call log: effect
// modes, scaling, change detection, resends, fixed and makeup rows, the rear
// video copy, rear face rectangles, the frame record and orientation codes.
#include <gtest/gtest.h>

#include <cstdio>

#include "BeautyTestSupport.h"
#include "SkinBeautifier.h"

using namespace beautytest;
using engine::Call;

namespace {

// Prepended to the bare file names of the tables and tests, so a load is compared by its full
// path.
const std::string kEffects = "/odm/etc/camera/resources/effects/";

// One SetEffectParamsValue call cut down to what the tests compare: the engine flag and the float
// that was sent with it.
struct Push {
    int flag;
    float value;
};

// Keeps the order of the call log, which the tests on neighbouring and trailing pushes depend on.
// After frame() the log holds one frame, so the result is that frame's pushes.
std::vector<Push> pushes() {
    std::vector<Push> out;
    for (const auto& r : engine::calls(Call::SetEffectParamsValue)) out.push_back({r.arg, r.value});
    return out;
}

// Returns a list rather than one value so that a test can tell a row that was not sent from one
// sent once or sent twice.
std::vector<Push> pushesOf(int flag) {
    std::vector<Push> out;
    for (const Push& p : pushes()) {
        if (p.flag == flag) out.push_back(p);
    }
    return out;
}

// Slider, fixed and makeup rows all reach the engine through the same call, so the flag is the
// only thing in the log that tells them apart. The lookup uses the rows of the params at hand
// instead of a second list of flags.
bool isSliderFlag(const BeautyFeatureParams& params, int flag) {
    for (const auto& row : params.sliders) {
        if (row.engineFlag == flag) return true;
    }
    return false;
}

class ParamsTest : public BeautyTest {
protected:
    // Builds a fresh adapter, replacing an earlier one, but leaves mParams as it is. The camera
    // side goes to Init and is also written to m_isFront. What Init logged is dropped, so that
    // later counts start at zero. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void start(bool front, int operationMode = 0x8001) {
        mAdapter = std::make_unique<SkinBeautifier>();
        ASSERT_EQ(mAdapter->Init(front, 0, operationMode), 0);
        mAdapter->m_isFront = front;
        engine::clearCalls();
        qvdebug::LogCapture::instance().reset();
    }
    // One frame's push; the log shows only this frame.
    void frame(int appModule) {
        // Both logs are emptied before the push, not after it, so that the test can still read
        // them once this returns.
        engine::clearCalls();
        qvdebug::LogCapture::instance().reset();
        mAdapter->SetFeatureParams(mParams, mFaces, appModule);
    }

    std::unique_ptr<SkinBeautifier> mAdapter;
    // Shared by all frames of a test. SetFeatureParams writes lastValue into these rows, and that
    // is what the next frame is compared with, so a test changes one value and pushes again
    // instead of building new params.
    BeautyFeatureParams mParams;
    QvFDPreviewBeautyParam mFaces{};
};

// The settings that choose an effect mode, with the mode and the config file expected from them.
// For example, RearPortrait1 is the rear camera with appModule 2 and a portrait row of 1, which
// gives mode 10 whatever the beauty mode would have given.
struct ModeCase {
    const char* name;
    bool front;
    int appModule;
    int beautyMode;
    int portrait;
    int effectMode;
    const char* effectFile;  // "" when none is loaded
};

std::ostream& operator<<(std::ostream& os, const ModeCase& c) { return os << c.name; }

class EffectModeTest : public ParamsTest, public ::testing::WithParamInterface<ModeCase> {};

// The first frame must settle on the mode and load its config; the second, with nothing changed,
// must load nothing. The mode is computed again on both frames, so the absence of a load shows
// that the adapter remembers the earlier one.
TEST_P(EffectModeTest, ModeFromCameraAppModuleAndRows) {
    const ModeCase& c = GetParam();
    start(c.front);
    mParams.beautyMode.value = c.beautyMode;
    mParams.portraitbeautyMode.value = c.portrait;
    frame(c.appModule);
    // lastValue of this row holds the resolved effect mode, not a copy of value: RearMode2 sets
    // value 2 and reads back 3.
    EXPECT_EQ(mParams.beautyMode.lastValue, c.effectMode);
    auto loads = engine::calls(Call::LoadEffectConfig);
    if (c.effectFile[0] == '\0') {
        EXPECT_TRUE(loads.empty());
    } else {
        // ASSERT rather than EXPECT, because the next line indexes the list.
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].text, kEffects + c.effectFile);
    }
    // The same settings again: no reload.
    frame(c.appModule);
    EXPECT_EQ(engine::count(Call::LoadEffectConfig), 0);
}

// The same beauty mode 2 gives 2 on the front camera and 3 on the rear. A portrait row of -1 falls
// back to the beauty mode, and the front camera ignores the portrait row altogether. With
// appModule 1 the camera alone decides between 6 and 7. AppModule5 has a mode of its own, 8,
// although it is a rear case that loads the front video file.
INSTANTIATE_TEST_SUITE_P(
    Table, EffectModeTest,
    ::testing::Values(ModeCase{"FrontMode2", true, 0, 2, 0, 2, "effect_mode_fore_default.json"},
                      ModeCase{"RearMode2", false, 0, 2, 0, 3, "effect_mode_rear_default.json"},
                      ModeCase{"FrontMode0", true, 0, 0, 0, 0, ""},
                      ModeCase{"RearPortrait1", false, 2, 0, 1, 10,
                               "effect_mode_rear_portrait_classical_retouch.json"},
                      ModeCase{"RearPortrait0", false, 2, 0, 0, 9, "effect_mode_rear_portrait_vivid_retouch.json"},
                      ModeCase{"RearPortraitAbsent", false, 2, 2, -1, 3, "effect_mode_rear_default.json"},
                      ModeCase{"FrontPortraitIgnored", true, 2, 1, 1, 1, "effect_mode_fore_default.json"},
                      ModeCase{"FrontVideo", true, 1, 2, 0, 6, "effect_mode_video_front.json"},
                      ModeCase{"RearVideo", false, 1, 2, 0, 7, "effect_mode_video_rear.json"},
                      ModeCase{"AppModule5", false, 5, 2, 0, 8, "effect_mode_video_front.json"}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// One row before and after a single call. An answer of 0 means that a value was sent, 1 that the
// row was left alone. lastAfter is what the next comparison would see.
struct PushCase {
    const char* name;
    int32_t value;
    int32_t lastValue;
    uint8_t bipolar;
    int32_t modeMask;
    int effectMode;
    bool raw;
    bool reset;
    int answer;
    float pushed;  // when answer is 0
    int32_t lastAfter;
};

std::ostream& operator<<(std::ostream& os, const PushCase& c) { return os << c.name; }

class PushTest : public ParamsTest, public ::testing::WithParamInterface<PushCase> {};

// Calls the row function directly, past SetFeatureParams, so mode, raw and reset can be combined
// freely. Three results must agree: the answer, the engine's log and the debug line.
TEST_P(PushTest, OneRow) {
    const PushCase& c = GetParam();
    start(true);
    BeautyFeatureInfo row;
    // This name does not reach the debug line. The text expected there, FaceRetouch, belongs to
    // engine flag 1.
    row.name = "skinSmoothRatio";
    row.enabled = 1;
    row.value = c.value;
    row.lastValue = c.lastValue;
    row.bipolar = c.bipolar;
    row.modeMask = c.modeMask;
    row.engineFlag = 1;
    EXPECT_EQ(mAdapter->SetChangedEffectParamsValue(row, c.raw, c.effectMode, c.reset), c.answer);
    EXPECT_EQ(row.lastValue, c.lastAfter);
    auto sent = pushes();
    char line[160];
    if (c.answer == 0) {
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].flag, 1);
        EXPECT_FLOAT_EQ(sent[0].value, c.pushed);
        // The line is matched as a whole, so the padding counts: %22s puts 11 blanks before the 11
        // letters of FaceRetouch. The value printed is the scaled one that was sent.
        snprintf(line, sizeof(line), "QvBeauty preview: SetFeatureParams Flag[%22s]:%3d, Value:%f", "FaceRetouch", 1,
                 static_cast<double>(c.pushed));
    } else {
        EXPECT_TRUE(sent.empty());
        // When nothing is sent, the line carries the row's own integer in place of a scaled float.
        snprintf(line, sizeof(line), "QvBeauty preview: SetFeatureParams Flag[%22s]:%3d, FeatureValue:%d",
                 "FaceRetouch", 1, c.value);
    }
    EXPECT_EQ(countLine('D', tagged(line)), 1u);
}

// A plain row is divided by 100, so 40 gives 0.4. A bipolar row maps -100..100 to 0..1: -40 gives
// (-40 + 100) / 200 = 0.3, and 0 gives 0.5. A row that does not apply sends 0.0 yet stores its
// real value, so the same 40 is not sent again on the next call. Raw skips both scaling and mode
// mask. Reset sends 0.0 and stores -1, which leaves the row looking changed to the next call.
INSTANTIATE_TEST_SUITE_P(
    Table, PushTest,
    ::testing::Values(PushCase{"Plain40", 40, -1, 0, 511, 0, false, false, 0, 0.4f, 40},
                      PushCase{"BipolarMinus40", -40, -1, 1, 255, 2, false, false, 0, 0.3f, -40},
                      PushCase{"Bipolar100", 100, -1, 1, 255, 2, false, false, 0, 1.0f, 100},
                      PushCase{"BipolarZeroIsCentre", 0, 5, 1, 255, 2, false, false, 0, 0.5f, 0},
                      PushCase{"Unchanged", 40, 40, 0, 511, 0, false, false, 1, 0.0f, 40},
                      // A row outside its modes is switched off once.
                      PushCase{"NotApplying", 40, -1, 0, 904, 0, false, false, 0, 0.0f, 40},
                      PushCase{"NotApplyingUnchanged", 40, 40, 0, 904, 0, false, false, 1, 0.0f, 40},
                      // Mode 10 has no table entry: no row applies.
                      PushCase{"ModeTen", 40, -1, 0, 1023, 10, false, false, 0, 0.0f, 40},
                      PushCase{"ModeOutsideTheTable", 40, -1, 0, 511, 42, false, false, 0, 0.0f, 40},
                      PushCase{"NegativeMode", 40, -1, 0, 511, -1, false, false, 0, 0.0f, 40},
                      PushCase{"Raw", 7, -1, 0, 0, 0, true, false, 0, 7.0f, 7},
                      PushCase{"RawUnchanged", 7, 7, 0, 0, 0, true, false, 1, 0.0f, 7},
                      // Reset pushes even an unchanged row.
                      PushCase{"Reset", 40, 40, 0, 511, 0, false, true, 0, 0.0f, -1}),
    [](const ::testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

// The label is looked up by engine flag, as no row here is given a name. Raw mode is used so that
// 3 arrives as 3.0 and no mode mask can turn it into zero.
TEST_F(ParamsTest, ParameterNamesInTheMessages) {
    start(true);
    const std::vector<std::pair<int, const char*>> names = {
        {-1, "filterAlphaRatio"}, {0, "Spotless"},     {8, ""},
        {14, "ColorToneAlpha"},   {212, "FacialRefine_HairLine"}, {218, "FacialRefine_NoseAlar"},
        {400, "UniqueSlider"},    {500, "Magic_MakeupGender"},    {12345, ""}};
    for (const auto& [flag, name] : names) {
        // A new row for each flag, since a row that had already stored 3 would count as unchanged
        // and print the other message.
        BeautyFeatureInfo row;
        row.value = 3;
        row.engineFlag = flag;
        mAdapter->SetChangedEffectParamsValue(row, true, 0, false);
        char line[160];
        snprintf(line, sizeof(line), "QvBeauty preview: SetFeatureParams Flag[%22s]:%3d, Value:%f", name, flag, 3.0);
        EXPECT_EQ(countLine('D', tagged(line)), 1u) << flag;
    }
}

// Two sliders are given nonzero values so that a zero in the log can only come from the mode, not
// from the setting.
TEST_F(ParamsTest, ModeTenSwitchesEverySliderOff) {
    start(false);
    mParams.portraitbeautyMode.value = 1;
    mParams.sliders[0].value = 40;
    mParams.sliders[kRearSkinSmoothRow].value = 50;
    frame(2);
    ASSERT_EQ(mParams.beautyMode.lastValue, 10);
    int sliderPushes = 0;
    for (const Push& p : pushes()) {
        if (!isSliderFlag(mParams, p.flag)) continue;
        ++sliderPushes;
        EXPECT_EQ(p.value, 0.0f) << p.flag;
    }
    // Proves that the loop above did check something: each slider was pushed, and pushed once.
    EXPECT_EQ(sliderPushes, kBeautySliderCount);

    // Mode 9 lets the rear smoothing through.
    mParams.portraitbeautyMode.value = 0;
    // The rear smoothing row still holds 50 and has already stored it, so its push here shows that
    // a mode change sends rows again even when their values stand still. It arrives as 50 / 100 =
    // 0.5.
    frame(2);
    ASSERT_EQ(mParams.beautyMode.lastValue, 9);
    auto rear = pushesOf(400);
    ASSERT_EQ(rear.size(), 1u);
    EXPECT_FLOAT_EQ(rear[0].value, 0.5f);
}

// A first frame finds no stored values and sends everything, a second sends nothing, and a third
// sends just the row that moved.
TEST_F(ParamsTest, UnchangedRowsAreNotSentAgain) {
    start(true);
    mParams.sliders[0].value = 40;
    // Set by hand before the first frame so that the fixed rows take their active path. An
    // inactive adapter would send them as zeros and then forget their stored values.
    mAdapter->m_beautyActive = true;
    frame(0);
    // The 2 stands for the makeup rows that reach the engine, flags 500 and 8. The third makeup
    // row is not pushed.
    EXPECT_EQ(pushes().size(), static_cast<size_t>(kBeautySliderCount + kBeautyFixedCount + 2));
    frame(0);
    EXPECT_TRUE(pushes().empty());
    EXPECT_EQ(engine::count(Call::LoadEffectConfig), 0);
    // One slider moves: only that row goes.
    mParams.sliders[1].value = 20;
    frame(0);
    auto sent = pushes();
    ASSERT_EQ(sent.size(), 1u);
    // sliders[1] carries flag 10, and its 20 is sent as 20 / 100 = 0.2.
    EXPECT_EQ(sent[0].flag, 10);
    EXPECT_FLOAT_EQ(sent[0].value, 0.2f);
}

// While a scene other than the default is set, change detection is bypassed: the same 40 goes out
// as 0.4 on all three frames. The config load is still guarded, because loading is decided by the
// stored scene and not by the resend.
TEST_F(ParamsTest, DetectedSceneResendsEveryRowOnEveryFrame) {
    start(true);
    mParams.sliders[0].value = 40;
    mParams.aiSceneDetected.value = 2;
    mAdapter->m_beautyActive = true;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        frame(0);
        EXPECT_EQ(pushes().size(), static_cast<size_t>(kBeautySliderCount + kBeautyFixedCount + 2));
        auto smooth = pushesOf(1);
        ASSERT_EQ(smooth.size(), 1u);
        EXPECT_FLOAT_EQ(smooth[0].value, 0.4f);
        // The scene's effect is loaded once.
        auto loads = engine::calls(Call::LoadEffectConfig);
        ASSERT_EQ(loads.size(), i == 0 ? 1u : 0u);
        if (i == 0) {
            EXPECT_EQ(loads[0].text, kEffects + "effect_mode_fore_protogenic.json");
        }
    }
    // Another scene reloads.
    mParams.aiSceneDetected.value = 3;
    frame(0);
    auto loads = engine::calls(Call::LoadEffectConfig);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].text, kEffects + "effect_mode_fore_metrosexual.json");
    // The stored scene follows the loaded one, which is what keeps a further frame with scene 3
    // from loading again.
    EXPECT_EQ(mParams.aiSceneDetected.lastValue, 3);
}

// Values expected at the engine while active, after scaling and mode gating. A 0.0 is still a
// push, so the number of pushes is three in each case.
struct FixedCase {
    const char* name;
    bool front;
    int beautyMode;
    float brightEye, spotless, colorTone;  // while beauty is active
};

std::ostream& operator<<(std::ostream& os, const FixedCase& c) { return os << c.name; }

class FixedRowsTest : public ParamsTest, public ::testing::WithParamInterface<FixedCase> {};

// Runs one adapter through on, off, still off and on again. m_fixedApplied carries the state
// between frames: it is set while the rows are on and cleared once they have been switched off.
TEST_P(FixedRowsTest, OnWhileActiveOffOnce) {
    const FixedCase& c = GetParam();
    start(c.front);
    mParams.beautyMode.value = c.beautyMode;
    // Filters by flag without sorting, so the checks below also pin the order 9, 0, 14.
    auto fixedPushes = [] {
        std::vector<Push> out;
        for (const Push& p : pushes()) {
            if (p.flag == 9 || p.flag == 0 || p.flag == 14) out.push_back(p);
        }
        return out;
    };

    mAdapter->m_beautyActive = true;
    frame(0);
    auto on = fixedPushes();
    ASSERT_EQ(on.size(), 3u);
    EXPECT_EQ(on[0].flag, 9);
    EXPECT_FLOAT_EQ(on[0].value, c.brightEye);
    EXPECT_EQ(on[1].flag, 0);
    EXPECT_FLOAT_EQ(on[1].value, c.spotless);
    EXPECT_EQ(on[2].flag, 14);
    EXPECT_FLOAT_EQ(on[2].value, c.colorTone);
    EXPECT_TRUE(mAdapter->m_fixedApplied);

    mAdapter->m_beautyActive = false;
    frame(0);
    auto off = fixedPushes();
    ASSERT_EQ(off.size(), 3u);
    for (const Push& p : off) EXPECT_EQ(p.value, 0.0f) << p.flag;
    // Switching off goes through the reset path, which stores -1. That makes the rows look changed
    // when beauty comes back, so they are sent again.
    for (const auto& row : mParams.fixed) EXPECT_EQ(row.lastValue, -1) << row.name;
    EXPECT_FALSE(mAdapter->m_fixedApplied);

    // m_fixedApplied is now false, so a further inactive frame must not repeat the zeros.
    frame(0);
    EXPECT_TRUE(fixedPushes().empty());

    mAdapter->m_beautyActive = true;
    frame(0);
    EXPECT_EQ(fixedPushes().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Table, FixedRowsTest,
                         ::testing::Values(FixedCase{"FrontMode0", true, 0, 0.4f, 1.0f, 1.0f},
                                           FixedCase{"FrontMode2", true, 2, 0.0f, 1.0f, 0.0f},
                                           FixedCase{"RearMode3", false, 2, 0.0f, 0.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<FixedCase>& info) { return std::string(info.param.name); });

// Init leaves m_fixedApplied set although no fixed row was pushed since. The first inactive frame
// therefore clears the engine's rows instead of assuming that they are off already.
TEST_F(ParamsTest, StartedAdapterSwitchesFixedRowsOffOnItsFirstInactiveFrame) {
    start(true);
    ASSERT_TRUE(mAdapter->m_fixedApplied);
    frame(0);
    EXPECT_EQ(pushesOf(9).size(), 1u);
    EXPECT_FALSE(mAdapter->m_fixedApplied);
}

// On rear video the smoothing value is copied into sliders[0] before the rows are pushed, so both
// flag 1 and flag 400 carry 30 / 100 = 0.3. The copy is made in the caller's params and is still
// there after the call.
TEST_F(ParamsTest, RearVideoSmoothsThroughTheFrontRowToo) {
    start(false);
    mParams.sliders[kRearSkinSmoothRow].value = 30;
    frame(1);
    EXPECT_EQ(mParams.beautyMode.lastValue, 7);
    EXPECT_EQ(mParams.sliders[0].value, 30);
    auto sent = pushes();
    auto rear = std::find_if(sent.begin(), sent.end(), [](const Push& p) { return p.flag == 400; });
    ASSERT_NE(rear, sent.end());
    // Guards the rear - 1 below, which would step before the start of the list if flag 400 were
    // pushed first.
    ASSERT_NE(rear, sent.begin());
    EXPECT_FLOAT_EQ(rear->value, 0.3f);
    EXPECT_EQ((rear - 1)->flag, 1);
    EXPECT_FLOAT_EQ((rear - 1)->value, 0.3f);
}

struct CopyCase {
    const char* name;
    bool front;
    int appModule;
};

class NoVideoCopyTest : public ParamsTest, public ::testing::WithParamInterface<CopyCase> {};

// Each case breaks one of the two conditions of the copy: FrontVideo the camera, RearPhoto the app
// module. Flag 1 is still pushed, as on any first frame, but with its own 0 and not with the 30 of
// the rear row.
TEST_P(NoVideoCopyTest, FrontRowKeepsItsValue) {
    start(GetParam().front);
    mParams.sliders[kRearSkinSmoothRow].value = 30;
    frame(GetParam().appModule);
    EXPECT_EQ(mParams.sliders[0].value, 0);
    auto smooth = pushesOf(1);
    ASSERT_EQ(smooth.size(), 1u);
    EXPECT_EQ(smooth[0].value, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, NoVideoCopyTest,
                         ::testing::Values(CopyCase{"FrontVideo", true, 1}, CopyCase{"RearPhoto", false, 0}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST_F(ParamsTest, MakeupRowsRawAndMakeupStrength) {
    start(true);
    mParams.makeup[0].value = 1;
    mParams.makeup[2].value = 1;  // AI beauty: never an engine parameter
    frame(0);
    auto gender = pushesOf(500);
    ASSERT_EQ(gender.size(), 1u);
    // Makeup rows are sent raw: 1 arrives as 1.0, where a slider's 1 would arrive as 0.01.
    EXPECT_FLOAT_EQ(gender[0].value, 1.0f);
    auto nevus = pushesOf(8);
    ASSERT_EQ(nevus.size(), 1u);
    EXPECT_EQ(nevus[0].value, 0.0f);
    EXPECT_TRUE(pushesOf(-1).empty());
    EXPECT_EQ(engine::count(Call::LoadMakeUpBundle), 0);
    // Each pass checks the frame before it and then pushes another. The strength is found both
    // times, so it is sent even when nothing has changed, unlike the rows.
    for (int i = 0; i < 2; ++i) {
        auto strength = engine::calls(Call::SetMakeUpValue);
        ASSERT_EQ(strength.size(), 1u);
        EXPECT_EQ(strength[0].value, 0.0f);
        frame(0);
    }
}

// The style chooses the bundle, here style 3 and bundle 8, while the style row's value gives the
// strength. The stored style then stops the second frame from loading the bundle again.
TEST_F(ParamsTest, MakeupStyleLoadsItsBundleAndClearsTheFilters) {
    start(true);
    mParams.beautyStyle.value = 3;
    mParams.style[0].value = 50;
    frame(0);
    auto bundles = engine::calls(Call::LoadMakeUpBundle);
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].arg, 8);
    EXPECT_EQ(mParams.beautyStyle.lastValue, 3);
    // After the sliders: the three filters cleared, then the strength.
    auto log = engine::calls();
    std::vector<int> tail;
    // Ends up as the index of the last SetMakeUpValue call. It stays 0 if there is none, and the
    // ASSERT below then fails.
    size_t strengthAt = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].call == Call::SetMakeUpValue) strengthAt = i;
    }
    // The index is unsigned, so subtracting 3 from a smaller one would wrap around to a huge
    // value.
    ASSERT_GE(strengthAt, 3u);
    for (size_t i = strengthAt - 3; i < strengthAt; ++i) {
        ASSERT_EQ(log[i].call, Call::SetEffectParamsValue);
        EXPECT_EQ(log[i].value, 0.0f);
        tail.push_back(log[i].arg);
    }
    // Flag 10 is also the flag of sliders[1], pushed earlier in the same frame. The clearing has
    // to come after the sliders, or the slider's value would win.
    EXPECT_EQ(tail, (std::vector<int>{114, 112, 10}));
    EXPECT_FLOAT_EQ(log[strengthAt].value, 0.5f);
    frame(0);
    EXPECT_EQ(engine::count(Call::LoadMakeUpBundle), 0);
}

struct RectCase {
    const char* name;
    bool front;
    int appModule;
    int faceNum;
    int rects;  // -1: no call
};

std::ostream& operator<<(std::ostream& os, const RectCase& c) { return os << c.name; }

class RearRectTest : public ParamsTest, public ::testing::WithParamInterface<RectCase> {};

TEST_P(RearRectTest, LargestThreeFaces) {
    const RectCase& c = GetParam();
    start(c.front);
    mFaces.faceNum = c.faceNum;
    // Sizes fall by 10 from 100 as the index grows, so the three largest faces are the first three
    // entries, and the sent rectangles can be compared index by index.
    for (int i = 0; i < kMaxPreviewFaceRois; ++i) {
        const float size = 100.0f - 10.0f * i;
        mFaces.faceroi[i] = faceroi{1.0f + i, 2.0f + i, size, size + 1.0f, 0, 0, 0};
    }
    frame(c.appModule);
    auto calls = engine::calls(Call::SetFaceCountRect);
    if (c.rects < 0) {
        EXPECT_TRUE(calls.empty());
        // No call means no rectangles to compare, and calls[0] below would not exist.
        return;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arg, c.rects);
    ASSERT_EQ(calls[0].rects.size(), static_cast<size_t>(c.rects));
    for (int i = 0; i < c.rects; ++i) {
        const auto& r = calls[0].rects[i];
        EXPECT_EQ(r.left, mFaces.faceroi[i].left);
        EXPECT_EQ(r.top, mFaces.faceroi[i].top);
        EXPECT_EQ(r.width, mFaces.faceroi[i].width);
        EXPECT_EQ(r.height, mFaces.faceroi[i].height);
    }
}

// The count is capped at three, so 5 and 12 both send 3. Zero and negative counts make no call at
// all rather than one with an empty list. The last two cases have enough faces but the wrong app
// module or camera.
INSTANTIATE_TEST_SUITE_P(Table, RearRectTest,
                         ::testing::Values(RectCase{"FiveFaces", false, 0, 5, 3}, RectCase{"TwelveFaces", false, 0, 12, 3},
                                           RectCase{"TwoFaces", false, 0, 2, 2}, RectCase{"NoFace", false, 0, 0, -1},
                                           RectCase{"NegativeCount", false, 0, -4, -1},
                                           RectCase{"RearVideo", false, 1, 5, -1}, RectCase{"Front", true, 0, 5, -1}),
                         [](const ::testing::TestParamInfo<RectCase>& info) { return std::string(info.param.name); });

// SetFrameInfo only fills the adapter's own record. No engine call may follow from it, since
// Process hands the record over with each frame.
TEST_F(ParamsTest, FrameRecordFromTheNodesFrameInformation) {
    for (bool front : {true, false}) {
        SCOPED_TRACE(front);
        start(front);
        FrameInfo info;
        info.iso = 246;
        info.luxIndex = 310;
        info.flashTag = 1;
        info.SoftlightTag = 2;
        info.expTime = 0.033f;
        info.adrc = 1.5f;
        info.colorTemp = 5000;
        mAdapter->SetFrameInfo(info);
        const qvPortraitBeauty::FrameInfo& r = *mAdapter->m_pFrameInfo;
        // The one field that does not come from the node's data: it is derived from m_isFront and
        // is its inverse.
        EXPECT_EQ(r.rear, front ? 0 : 1);
        EXPECT_EQ(r.iso, 246);
        EXPECT_EQ(r.luxIndex, 310);
        EXPECT_EQ(r.flashTag, 1);
        EXPECT_EQ(r.SoftlightTag, 2);
        EXPECT_EQ(r.expTime, 0.033f);
        EXPECT_EQ(r.adrc, 1.5f);
        EXPECT_EQ(r.colorTemp, 5000);
        EXPECT_TRUE(engine::calls().empty());
    }
}

struct OrientationCase {
    bool front;
    int degrees;
    int code;
};

class OrientationTest : public ParamsTest, public ::testing::WithParamInterface<OrientationCase> {};

// Only 90, 180 and 270 have codes of their own, and other angles share the code of 0. So 45 gives
// 7 on the front camera and 6 on the rear, and -90 is not wrapped round to 270.
TEST_P(OrientationTest, CodeOfTheDeviceOrientation) {
    const OrientationCase& c = GetParam();
    SkinBeautifier a;  // no engine needed
    a.m_isFront = c.front;
    a.SetImageOrientation(c.degrees);
    EXPECT_EQ(a.m_imageOrientation, c.code);
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: Set image orientation is " + std::to_string(c.code))), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, OrientationTest,
                         ::testing::Values(OrientationCase{true, 90, 4}, OrientationCase{true, 180, 5},
                                           OrientationCase{true, 270, 2}, OrientationCase{true, 0, 7},
                                           OrientationCase{true, 45, 7}, OrientationCase{false, 90, 3},
                                           OrientationCase{false, 180, 8}, OrientationCase{false, 270, 1},
                                           OrientationCase{false, 0, 6}, OrientationCase{false, 45, 6},
                                           OrientationCase{false, -90, 6}));

}  // namespace

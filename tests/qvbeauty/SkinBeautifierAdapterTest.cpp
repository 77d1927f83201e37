// The engine adapter: the engine start with its configuration file, the
// release, the effect and makeup resources and the reset of the push state.
#include <gtest/gtest.h>

#include "BeautyTestSupport.h"
#include "SkinBeautifier.h"

using namespace beautytest;
using engine::Call;

namespace {

// Ends in a slash, so the tests append folder and file names directly.
const std::string kRoot = "/odm/etc/camera/resources/";

struct ConfigCase {
    bool front;
    int appModule;
    int operationMode;
    // File name under configs/, without the folder.
    const char* file;
};

class AdapterConfigTest : public BeautyTest, public ::testing::WithParamInterface<ConfigCase> {};

// Camera, app module and operation mode decide together. App module 5 with mode 0x8009 takes the
// front video file on the front camera but the default file on the rear one, while mode 0x8002
// with module 2 gives the portrait file only on the rear.
TEST_P(AdapterConfigTest, StartsWithTheConfigurationOfCameraAndMode) {
    const ConfigCase& c = GetParam();
    SkinBeautifier a;
    // Stands for no mode until Init stores the one it is given.
    EXPECT_EQ(a.m_operationMode, -1);
    ASSERT_EQ(a.Init(c.front, c.appModule, c.operationMode), 0);
    EXPECT_TRUE(a.m_isInitialized);
    EXPECT_EQ(a.m_operationMode, c.operationMode);
    ASSERT_NE(a.m_pFrameInfo, nullptr);
    EXPECT_EQ(a.m_pFrameInfo->iso, 0);

    auto log = engine::calls();
    // The exact count and the order matter: the resource path and the configuration file must both
    // be set before Initialize runs.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].call, Call::Construct);
    EXPECT_EQ(log[1].call, Call::SetResourcesPath);
    EXPECT_EQ(log[1].text, kRoot);
    EXPECT_EQ(log[2].call, Call::SetConfigFile);
    EXPECT_EQ(log[2].text, kRoot + "configs/" + c.file);
    EXPECT_EQ(log[3].call, Call::Initialize);
    // A report is filed for a failed start, so a good one leaves the list empty.
    EXPECT_TRUE(VizeziZED::DfxCapture::instance().reports().empty());
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: m_pBeautyShotPreviewAlgorithm init success!")), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdapterConfigTest,
    ::testing::Values(ConfigCase{true, 5, 0, "config_mode_fore_app_2_render.json"},
                      ConfigCase{true, 1, 0x8019, "config_mode_video_front_2_render.json"},
                      ConfigCase{true, 5, 0x8009, "config_mode_video_front_2_render.json"},
                      ConfigCase{true, 2, 0x8002, "config_mode_fore_default_2_render.json"},
                      ConfigCase{false, 2, 0x8002, "config_mode_rear_portrait_retouch.json"},
                      ConfigCase{false, 1, 0x8019, "config_mode_video_rear_2_render.json"},
                      ConfigCase{false, 5, 0x8009, "config_mode_rear_default.json"},
                      ConfigCase{false, 0, 0, "config_mode_rear_default.json"}));

using AdapterTest = BeautyTest;

TEST_F(AdapterTest, FailedStartReleasesTheEngineAndReportsItsCode) {
    engine::scriptResults(Call::Initialize, {3});
    SkinBeautifier a;
    // Init answers 1, not the engine's 3; the engine's own code is found only in the report
    // checked below.
    EXPECT_EQ(a.Init(false, 0, 0x8001), 1);
    EXPECT_FALSE(a.m_isInitialized);
    EXPECT_EQ(a.m_pBeautyShotPreviewAlgorithm, nullptr);
    EXPECT_NE(a.m_pFrameInfo, nullptr);  // kept until the release
    // Release is called although Initialize failed, and the engine object is then destroyed, so
    // the live count is back at zero.
    EXPECT_EQ(engine::count(Call::Release), 1);
    EXPECT_EQ(engine::live(), 0);
    auto reports = VizeziZED::DfxCapture::instance().reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 3);
    EXPECT_EQ(reports[0].module, 7);
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: m_pBeautyShotPreviewAlgorithm init fail!")), 1u);

    // A later start on the same adapter reuses the record and succeeds.
    EXPECT_EQ(a.Init(false, 0, 0x8001), 0);
    // The script held a single answer, so the second Initialize returns 0 and the flag is set.
    EXPECT_TRUE(a.m_isInitialized);
}

// A second UnInit has to be harmless: the first one clears both pointers, and the second finds
// them null, logs each and makes no engine call.
TEST_F(AdapterTest, UnInitTwiceLogsTheMissingObjects) {
    const std::string noEngine =
        tagged("QvBeauty preview: SkinBeautifier destruct fail! m_pBeautyShotPreviewAlgorithm is NULL");
    const std::string noRecord = tagged("QvBeauty preview: SkinBeautifier destruct fail! m_pFrameInfo is NULL");
    SkinBeautifier a;
    ASSERT_EQ(a.Init(true, 0, 0), 0);
    a.UnInit();
    EXPECT_FALSE(a.m_isInitialized);
    EXPECT_EQ(a.m_pBeautyShotPreviewAlgorithm, nullptr);
    EXPECT_EQ(a.m_pFrameInfo, nullptr);
    EXPECT_EQ(engine::count(Call::Release), 1);
    EXPECT_EQ(engine::live(), 0);
    EXPECT_EQ(countLine('D', noEngine), 0u);
    a.UnInit();
    // Still one release, from the first call.
    EXPECT_EQ(engine::count(Call::Release), 1);
    EXPECT_EQ(countLine('D', noEngine), 1u);
    EXPECT_EQ(countLine('D', noRecord), 1u);
    // This line is logged by both calls, whether or not there was something to release.
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: SkinBeautifier destruct in Uninit")), 2u);
}

// The adapter leaves its block without UnInit, so the release must come from the destructor.
TEST_F(AdapterTest, DestructorReleasesAStartedEngine) {
    {
        SkinBeautifier a;
        ASSERT_EQ(a.Init(false, 0, 0x8001), 0);
    }
    EXPECT_EQ(engine::count(Call::Release), 1);
    EXPECT_EQ(engine::destroyed(), 1);
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: SkinBeautifier destruct")), 1u);
    // Searched as a part of a line, because the measured time that follows differs from run to
    // run.
    EXPECT_TRUE(anyLineContains("QvBeauty preview: destroy cost time: "));
}

struct EffectCase {
    // With mode 0 the same file is loaded in both rows, whatever the effect mode and scene.
    int operationMode;
    int effectMode;
    // -1 means no scene, and the effect mode then picks the file. Another value takes precedence:
    // effect mode 7 loads the rear video file with -1 but the protogenic file with scene 2.
    int aiScene;
    const char* file;  // under effects/; null: nothing loaded
};

class AdapterEffectTest : public BeautyTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(AdapterEffectTest, LoadsTheEffectFileOfTheTable) {
    const EffectCase& c = GetParam();
    SkinBeautifier a;
    ASSERT_EQ(a.Init(false, 0, c.operationMode), 0);
    // Drops the construction and start calls, so the log holds just what the load causes.
    engine::clearCalls();
    a.LoadBeautyResources(c.effectMode, c.aiScene);
    auto loads = engine::calls(Call::LoadEffectConfig);
    // For scene 3 in mode 0x8001 this gives the root followed by
    // effects/effect_mode_fore_metrosexual.json. It stays empty where no file is expected.
    const std::string path = c.file != nullptr ? kRoot + "effects/" + c.file : "";
    if (c.file == nullptr) {
        EXPECT_TRUE(loads.empty());
    } else {
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].arg, 0);
        EXPECT_EQ(loads[0].text, path);
    }
    // Operation mode 0 has its own wording. The line is logged even if nothing is loaded, and then
    // ends in empty brackets.
    const char* message = c.operationMode == 0 ? "QvBeauty preview: third path LoadEffectConfig path is ["
                                               : "QvBeauty preview: LoadEffectConfig path is [";
    EXPECT_EQ(countLine('D', tagged(message + path + "]")), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdapterEffectTest,
    ::testing::Values(EffectCase{0, 7, 2, "effect_mode_fore_app.json"}, EffectCase{0, 0, -1, "effect_mode_fore_app.json"},
                      EffectCase{0x8001, 7, 2, "effect_mode_fore_protogenic.json"},
                      EffectCase{0x8001, 3, 0, "effect_mode_fore_default.json"},
                      EffectCase{0x8001, 0, 1, "effect_mode_fore_moistening.json"},
                      EffectCase{0x8001, 0, 3, "effect_mode_fore_metrosexual.json"},
                      EffectCase{0x8001, 0, 4, "effect_mode_fore_youth.json"},
                      EffectCase{0x8001, 0, 9, "effect_mode_fore_default.json"},
                      EffectCase{0x8001, 2, -1, "effect_mode_fore_default.json"},
                      EffectCase{0x8001, 3, -1, "effect_mode_rear_default.json"},
                      EffectCase{0x8001, 6, -1, "effect_mode_video_front.json"},
                      EffectCase{0x8001, 8, -1, "effect_mode_video_front.json"},
                      EffectCase{0x8001, 7, -1, "effect_mode_video_rear.json"},
                      EffectCase{0x8001, 9, -1, "effect_mode_rear_portrait_vivid_retouch.json"},
                      EffectCase{0x8001, 10, -1, "effect_mode_rear_portrait_classical_retouch.json"},
                      EffectCase{0x8001, 0, -1, nullptr}, EffectCase{0x8001, 4, -1, nullptr},
                      EffectCase{0x8001, 5, -1, nullptr}));

struct MakeupCase {
    // In the rows tested, 1 and 6 map to engine modes 6 and 11, five higher, while 7 and 12 map to
    // 0 and 5, seven lower. 13 and -1 lie outside and load no bundle.
    int makeupMode;
    int engineMode;  // -1: no bundle
};

class AdapterMakeupTest : public BeautyTest, public ::testing::WithParamInterface<MakeupCase> {};

TEST_P(AdapterMakeupTest, LoadsTheBundleOfTheMakeupMode) {
    const MakeupCase& c = GetParam();
    SkinBeautifier a;
    ASSERT_EQ(a.Init(false, 0, 0x8001), 0);
    engine::clearCalls();
    // Effect mode 3 without a scene would select an effect file, so the zero count of effect loads
    // below shows that a non-zero makeup mode does not fall back to it.
    a.LoadMakeupResources(3, c.makeupMode, -1);
    auto bundles = engine::calls(Call::LoadMakeUpBundle);
    if (c.engineMode < 0) {
        EXPECT_TRUE(bundles.empty());
    } else {
        ASSERT_EQ(bundles.size(), 1u);
        EXPECT_EQ(bundles[0].arg, c.engineMode);
        // The folder is the same for each mode; the number passed along selects the makeup.
        EXPECT_EQ(bundles[0].text, kRoot + "fuResources/makeup/");
    }
    EXPECT_EQ(engine::count(Call::LoadEffectConfig), 0);
    // Both log lines appear for modes without a bundle too.
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: makeupmode " + std::to_string(c.makeupMode))), 1u);
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: Load makeup resources mode is [" +
                                    std::to_string(c.makeupMode) + "]")),
              1u);
}

INSTANTIATE_TEST_SUITE_P(Table, AdapterMakeupTest,
                         ::testing::Values(MakeupCase{1, 6}, MakeupCase{6, 11}, MakeupCase{7, 0}, MakeupCase{12, 5},
                                           MakeupCase{13, -1}, MakeupCase{-1, -1}));

TEST_F(AdapterTest, MakeupModeZeroLoadsTheEffectFile) {
    SkinBeautifier a;
    ASSERT_EQ(a.Init(false, 0, 0x8001), 0);
    engine::clearCalls();
    // Same arguments as in the bundle test apart from the makeup mode. Zero hands over to the
    // effect choice, where effect mode 3 without a scene gives the rear default file.
    a.LoadMakeupResources(3, 0, -1);
    auto loads = engine::calls(Call::LoadEffectConfig);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].text, kRoot + "effects/effect_mode_rear_default.json");
    EXPECT_EQ(engine::count(Call::LoadMakeUpBundle), 0);
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: Load makeup resources mode is [0]")), 1u);
}

TEST_F(AdapterTest, ResetMarksEveryPushedRowButTheAiBeautyRow) {
    BeautyFeatureParams p;
    // Writes one value into every group, including those the reset must not touch, so an untouched
    // row can be recognised afterwards.
    auto all = [&p](int v) {
        p.beautyMode.lastValue = v;
        for (auto& r : p.sliders) r.lastValue = v;
        for (auto& r : p.fixed) r.lastValue = v;
        for (auto& r : p.makeup) r.lastValue = v;
        p.beautyStyle.lastValue = v;
        for (auto& r : p.style) r.lastValue = v;
        p.portraitbeautyMode.lastValue = v;
        p.aiSceneDetected.lastValue = v;
    };
    // 7 is distinct from the -1 that the reset writes.
    all(7);
    SkinBeautifier a;
    // The adapter was never started: the reset works on the passed parameters and needs no engine.
    a.ResetAllParameters(p);
    for (const auto& r : p.sliders) EXPECT_EQ(r.lastValue, -1) << r.name;
    for (const auto& r : p.fixed) EXPECT_EQ(r.lastValue, -1) << r.name;
    EXPECT_EQ(p.makeup[0].lastValue, -1);
    EXPECT_EQ(p.makeup[1].lastValue, -1);
    for (const auto& r : p.style) EXPECT_EQ(r.lastValue, -1) << r.name;
    // The third makeup row keeps its value although the two before it are reset.
    EXPECT_EQ(p.makeup[2].lastValue, 7);
    // The single rows outside the sliders, fixed, makeup and style groups also keep theirs.
    EXPECT_EQ(p.beautyMode.lastValue, 7);
    EXPECT_EQ(p.beautyStyle.lastValue, 7);
    EXPECT_EQ(p.portraitbeautyMode.lastValue, 7);
    EXPECT_EQ(p.aiSceneDetected.lastValue, 7);
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: ResetAllParameters")), 1u);

    // Groups whose count is below 1 are left alone.
    all(7);
    p.sliderCount = 0;
    // For makeup a count of 1 is already too low: all its rows keep 7, so its limit differs from
    // that of a group stopped by a count of 0.
    p.makeupCount = 1;
    a.ResetAllParameters(p);
    for (const auto& r : p.sliders) EXPECT_EQ(r.lastValue, 7) << r.name;
    for (const auto& r : p.makeup) EXPECT_EQ(r.lastValue, 7) << r.name;
    // Its count was not changed, so this group is still reset: one skipped group does not stop the
    // others.
    EXPECT_EQ(p.fixed[0].lastValue, -1);
}

}  // namespace

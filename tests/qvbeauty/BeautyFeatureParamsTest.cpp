// The beauty feature table: its constant rows, the per-frame read from the
// metadata and the video-call rule driven by the properties.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "BeautyTestSupport.h"

using namespace beautytest;

namespace {

// Metadata tag names that the cases write into a frame and read back from it.
constexpr const char* kSkin = "velora.beauty.skinSmoothRatio";
constexpr const char* kWhiten = "velora.beauty.whitenRatio";
constexpr const char* kTeeth = "velora.beauty.teethWhitenRatio";
constexpr const char* kMode = "velora.beauty.beautyMode";
constexpr const char* kAiBeauty = "velora.beauty.aiBeauty";
constexpr const char* kAiScene = "velora.beauty.aiSceneDetected";
constexpr const char* kGender = "velora.beauty.makeupGender";
// These two tags describe the session, not a beauty setting: who opened the camera, and the
// stylization used by the rear portrait case.
constexpr const char* kClient = "com.velora.sessionparams.clientName";
constexpr const char* kStyle = "com.velora.sessionparams.stylizationType";
// The three properties behind the video-call rule. The cases below expect them to be read in
// operation mode 0 and left alone in other modes.
constexpr const char* kVcbVideo = "persist.vendor.vcb.video";
constexpr const char* kLevel = "persist.vendor.beauty.level";
constexpr const char* kVcbEnable = "persist.vendor.vcb.enable";

using FeatureTest = BeautyTest;

// Pins the constant rows, since the masks, engine flags and tag indices are plain numbers that a
// shifted or swapped row would change without any compile error.
TEST_F(FeatureTest, TableRowsAsConstructed) {
    BeautyFeatureParams p;
    EXPECT_EQ(p.sliderCount, 18);
    EXPECT_EQ(p.fixedCount, 3);
    EXPECT_EQ(p.makeupCount, 3);
    EXPECT_EQ(p.styleCount, 2);
    // Holds a reference into p, so the checks look at the table itself and p must outlive the
    // rows.
    struct Row {
        const BeautyFeatureInfo& r;
        const char* name;
        int value, last, bipolar, mask, flag, tag;
    };
    // Sliders 0 and 17 share a name and tag index 61 but differ in mask and engine flag: the first
    // serves the front camera, the second the rear. The beautyStyle row is the one listed here
    // whose last value starts at 0 and not at -1.
    const Row rows[] = {
        {p.beautyMode, "beautyMode", 0, -1, 0, 0, -1, 0},
        {p.sliders[0], "skinSmoothRatio", 0, -1, 0, 511, 1, 61},
        {p.sliders[3], "eyeBrowDyeRatio", 0, -1, 0, 127, 114, 129},
        {p.sliders[6], "hairPuffyRatio", 0, -1, 0, 63, 203, 132},
        {p.sliders[8], "noseRatio", 0, -1, 1, 255, 205, 134},
        {p.sliders[15], "hairlineRatio", 0, -1, 1, 511, 212, 141},
        {p.sliders[16], "teethWhitenRatio", 0, -1, 0, 127, 108, 142},
        {p.sliders[17], "skinSmoothRatio", 0, -1, 0, 904, 400, 61},
        {p.fixed[0], "BrightEye", 40, -1, 0, 3, 9, 0},
        {p.fixed[1], "Spotless", 100, -1, 0, 247, 0, 0},
        {p.fixed[2], "ColorToneAlpha", 100, -1, 0, 3, 14, 0},
        {p.makeup[0], "makeupGender", 0, -1, 0, 0, 500, 145},
        {p.makeup[1], "removeNevus", 0, -1, 0, 0, 8, 146},
        {p.makeup[2], "aiBeauty", 0, -1, 0, 0, -1, 124},
        {p.beautyStyle, "beautyStyle", 0, 0, 0, 115, -1, 118},
        {p.style[0], "beautyStyleLevel", 0, -1, 0, 115, 114, 143},
        {p.style[1], "filterAlphaRatio", 0, -1, 0, 67, -1, 144},
        {p.portraitbeautyMode, "portraitbeautyMode", 0, -1, 0, 0, -1, 150},
        {p.aiSceneDetected, "aiSceneDetected", -1, -1, 0, 0, -1, 125},
    };
    for (const Row& e : rows) {
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(e.r.name, e.name);
        EXPECT_EQ(e.r.enabled, 1);
        EXPECT_EQ(e.r.value, e.value);
        EXPECT_EQ(e.r.lastValue, e.last);
        EXPECT_EQ(e.r.bipolar, e.bipolar);
        EXPECT_EQ(e.r.modeMask, e.mask);
        EXPECT_EQ(e.r.engineFlag, e.flag);
        EXPECT_EQ(e.r.tagIndex, e.tag);
    }
    // Every slider's tag is its row name under "velora.beauty.", through its index.
    for (int i = 0; i < 18; ++i) {
        const char* name = MetaTagWrapper::nameOf(p.sliders[i].tagIndex);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(std::string(name), std::string("velora.beauty.") + p.sliders[i].name);
    }
}

// A tag can be reached by its name or by its index, and both must give the same number, or a value
// written by one route would be missed by the other.
TEST_F(FeatureTest, SkinSmoothingIndexAndNameMeetAtOneTag) {
    uint32_t byName = 0;
    ASSERT_EQ(QvMetadata::getTagFromName(kSkin, &byName), 0);
    EXPECT_EQ((*MetaTagWrapper::getInstance())(VELORA_BEAUTY_SKINSMOOTHRATIO), byName);
    MetaTagWrapper::setUnknownForTest(VELORA_BEAUTY_SKINSMOOTHRATIO, true);
    EXPECT_EQ((*MetaTagWrapper::getInstance())(VELORA_BEAUTY_SKINSMOOTHRATIO), MetaTagWrapper::kUnknownTag);
    // 118 is the index held by the beautyStyle row, and it resolves to no tag.
    EXPECT_EQ((*MetaTagWrapper::getInstance())(static_cast<META_TAG_INDEX>(118)), MetaTagWrapper::kUnknownTag);
}

// The length is kept apart from the text so that a case can store a name without its NUL or cut it
// short. "com.tencent.mmmm" with 13 bytes is stored as "com.tencent.m".
struct Client {
    const char* text;
    size_t bytes;  // 0: the text with its NUL
};

// One frame and what reading it must produce. The tags function fills the frame, and a tag it
// leaves out is truly absent, which differs from a tag set to 0.
struct FeatureCase {
    const char* label;
    uint32_t cameraId;
    uint32_t operationMode;
    uint32_t height;
    std::vector<std::pair<const char*, const char*>> props;
    std::optional<Client> client;
    std::function<void(MetaBuilder&)> tags;
    // Expected.
    bool active;
    // In a video call with video beauty enabled this is the level property, or 30 when that is
    // unset, in place of the frame's own value.
    int32_t slider;  // sliders[0] on the front camera, sliders[17] on the rear
    // The override sets 2 for levels 30 and 45. Levels 150 and -5 are still used as the slider
    // value without clamping, but leave the mode at 0.
    int32_t beautyMode;
    // 1 when the frame counts as a video call. This does not depend on the enable property: with
    // it set to "1" the result is 1 although the slider keeps its 10.
    int wechat;
    // The override is written back to the frame, so a tag of 10 becomes 30, and a missing tag is
    // created. An empty optional means the tag must still be absent.
    std::optional<int32_t> skinTag;  // the frame's skin-smoothing tag afterwards
    // -1 stands for no scene taken over, even where the frame carries one.
    int32_t aiScene = -1;
};

class FeatureReadTest : public BeautyTest, public ::testing::WithParamInterface<FeatureCase> {};

// Sets the properties, builds a node and a frame, makes one read and then checks the return value,
// the table, the frame and the log.
TEST_P(FeatureReadTest, ReadsTheTableFromTheFrame) {
    const FeatureCase& c = GetParam();
    for (const auto& [key, value] : c.props) ASSERT_EQ(property_set(key, value), 0);
    auto node = makeNode(c.cameraId, c.operationMode);
    Peer::format(*node).height = c.height;
    MetaBuilder b;
    if (c.client) {
        // With a length of 0 the closing NUL is stored too, hence the + 1.
        b.bytes(kClient, c.client->text, c.client->bytes != 0 ? c.client->bytes : strlen(c.client->text) + 1);
    }
    c.tags(b);
    Meta m = b;
    // Cleared after all setup, so that the read counts and log lines checked below come from the
    // one call under test.
    property_reset_read_counts();
    qvdebug::LogCapture::instance().reset();

    EXPECT_EQ(node->GetBeautyFeatureParams(m), c.active);
    const BeautyFeatureParams& p = Peer::params(*node);
    // Front and rear keep skin smoothing in different rows, so the row to check follows the camera
    // of the node.
    EXPECT_EQ(p.sliders[Peer::front(*node) ? 0 : 17].value, c.slider);
    EXPECT_EQ(p.beautyMode.value, c.beautyMode);
    EXPECT_EQ(Peer::wechatVideo(*node), c.wechat);
    EXPECT_EQ(p.aiSceneDetected.value, c.aiScene);
    if (c.skinTag) {
        EXPECT_EQ(readI32(m, kSkin), *c.skinTag);
    } else {
        EXPECT_EQ(m->find(kSkin).count, 0u);
    }
    // Video-call state is looked at only in operation mode 0.
    const int reads = c.operationMode == 0 ? 1 : 0;
    for (const char* key : {kVcbVideo, kLevel, kVcbEnable}) EXPECT_EQ(property_read_count(key), reads) << key;
    EXPECT_EQ(anyLineContains("clientName"), c.operationMode == 0);
}

// Labels become part of the test name, so they must be unique and made of letters and digits.
std::string featureName(const ::testing::TestParamInfo<FeatureCase>& info) { return info.param.label; }

const Client kWechat{"com.tencent.mm", 0};
// Builds the tags function for the many cases whose frame holds nothing but a skin-smoothing
// value.
auto skin = [](int32_t v) { return [v](MetaBuilder& b) { b.i32(kSkin, v); }; };

// The cases come in pairs around a limit. At height 720 the client name is enough for a video
// call, at 1080 the video property must be true as well. The client must match in full, with or
// without its NUL: one character more or less fails. On the rear camera in mode 0x8001 a slider of
// 15 is inactive and 16 is active, while in 0x8009 a value of 1 is enough. On the front camera a
// scene makes the frame active, but not in beauty mode 2 and not in mode 0x8019.
INSTANTIATE_TEST_SUITE_P(
    Table, FeatureReadTest,
    ::testing::Values(
        FeatureCase{"VideoCallOverride", kFront, 0, 720, {{kVcbEnable, "true"}}, kWechat, skin(10), true, 30, 2, 1, 30},
        FeatureCase{"FullHdNotAVideoCall", kFront, 0, 1080, {{kVcbEnable, "true"}, {kVcbVideo, "false"}}, kWechat,
                    skin(10), true, 10, 0, 0, 10},
        FeatureCase{"FullHdVideoCallByProperty", kFront, 0, 1080, {{kVcbEnable, "true"}, {kVcbVideo, "true"}},
                    kWechat, skin(10), true, 30, 2, 1, 30},
        FeatureCase{"ClientOneLonger", kFront, 0, 720, {{kVcbEnable, "true"}}, Client{"com.tencent.mmx", 0},
                    skin(10), true, 10, 0, 0, 10},
        FeatureCase{"ClientOneShorter", kFront, 0, 720, {{kVcbEnable, "true"}}, Client{"com.tencent.m", 0}, skin(10),
                    true, 10, 0, 0, 10},
        FeatureCase{"ClientWithoutNul", kFront, 0, 720, {{kVcbEnable, "true"}}, Client{"com.tencent.mm", 14},
                    skin(10), true, 30, 2, 1, 30},
        FeatureCase{"ClientPrefixWithoutNul", kFront, 0, 720, {{kVcbEnable, "true"}}, Client{"com.tencent.mmmm", 13},
                    skin(10), true, 10, 0, 0, 10},
        FeatureCase{"NoClient", kFront, 0, 720, {{kVcbEnable, "true"}}, std::nullopt, skin(10), true, 10, 0, 0, 10},
        FeatureCase{"LevelAboveRange", kFront, 0, 720, {{kVcbEnable, "true"}, {kLevel, "150"}}, kWechat, skin(10),
                    true, 150, 0, 1, 150},
        FeatureCase{"LevelBelowRange", kFront, 0, 720, {{kVcbEnable, "true"}, {kLevel, "-5"}}, kWechat, skin(10), true,
                    -5, 0, 1, -5},
        FeatureCase{"LevelOverflowSaturates", kFront, 0, 720, {{kVcbEnable, "true"}, {kLevel, "99999999999999999999"}},
                    kWechat, skin(10), true, INT32_MAX, 0, 1, INT32_MAX},
        FeatureCase{"LevelSet", kFront, 0, 720, {{kVcbEnable, "true"}, {kLevel, "45"}}, kWechat, skin(10), true, 45, 2,
                    1, 45},
        FeatureCase{"VideoBeautyOnlyByTrue", kFront, 0, 720, {{kVcbEnable, "1"}}, kWechat, skin(10), true, 10, 0, 1,
                    10},
        FeatureCase{"WriteBackMakesTheTag", kFront, 0, 720, {{kVcbEnable, "true"}}, kWechat,
                    [](MetaBuilder& b) { b.i32(kWhiten, 0); }, true, 30, 2, 1, 30},
        FeatureCase{"NotOperationModeZero", kFront, 0x8002, 720, {{kVcbEnable, "true"}}, kWechat, skin(10), true, 10,
                    0, 0, 10},
        FeatureCase{"FrontNothingActive", kFront, 0x8001, 1080, {}, std::nullopt,
                    [](MetaBuilder& b) { b.i32(kSkin, 0).i32(kWhiten, 0).u8(kAiBeauty, 0); }, false, 0, 0, 0, 0},
        FeatureCase{"FrontAiScene", kFront, 0x8001, 1080, {}, std::nullopt,
                    [](MetaBuilder& b) { b.i32(kSkin, 0).i32(kMode, 0).i32(kAiScene, 3); }, true, 0, 0, 0, 0, 3},
        FeatureCase{"FrontAiSceneInBeautyModeTwo", kFront, 0x8001, 1080, {}, std::nullopt,
                    [](MetaBuilder& b) { b.i32(kSkin, 0).i32(kMode, 2).i32(kAiScene, 3); }, false, 0, 2, 0, 0, -1},
        FeatureCase{"FrontAiSceneInVideo", kFront, 0x8019, 1080, {}, std::nullopt,
                    [](MetaBuilder& b) { b.i32(kSkin, 0).i32(kAiScene, 3); }, false, 0, 0, 0, 0, -1},
        FeatureCase{"FrontTeethSlider", kFront, 0x8001, 1080, {}, std::nullopt,
                    [](MetaBuilder& b) { b.i32(kTeeth, 1); }, true, 0, 0, 0, std::nullopt},
        FeatureCase{"FrontAiBeauty", kFront, 0x8001, 1080, {}, std::nullopt,
                    [](MetaBuilder& b) { b.u8(kAiBeauty, 1); }, true, 0, 0, 0, std::nullopt},
        FeatureCase{"RearFifteen", kRear, 0x8001, 1080, {}, std::nullopt,
                    [](MetaBuilder& b) { b.i32(kSkin, 15).u8(kAiBeauty, 0).i32(kAiScene, 2); }, false, 15, 0, 0, 15},
        FeatureCase{"RearSixteen", kRear, 0x8001, 1080, {}, std::nullopt,
                    [](MetaBuilder& b) { b.i32(kSkin, 16).u8(kAiBeauty, 0); }, true, 16, 0, 0, 16},
        FeatureCase{"RearOneInOtherModule", kRear, 0x8009, 1080, {}, std::nullopt,
                    [](MetaBuilder& b) { b.i32(kSkin, 1).u8(kAiBeauty, 0); }, true, 1, 0, 0, 1},
        FeatureCase{"RearSliderAbsent", kRear, 0x8009, 1080, {}, std::nullopt, [](MetaBuilder&) {}, false, 0, 0, 0,
                    std::nullopt}),
    featureName);

// The first frame fills the table and the second is empty, which shows which values outlive a
// frame. Sliders and makeup gender stay, while beauty mode goes from 1 and AI beauty from 4 back
// to 0.
TEST_F(FeatureTest, TagsAbsentKeepValuesAndLog) {
    auto node = makeNode(kFront, 0x8001);
    EXPECT_TRUE(node->GetBeautyFeatureParams(MetaBuilder().i32(kWhiten, 20).i32(kMode, 1).u8(kGender, 1).u8(kAiBeauty, 4)));
    // Drops the lines of the first frame, so the counts below belong to the empty one.
    qvdebug::LogCapture::instance().reset();
    // False although the whiten slider still holds 20, because activity comes from what this frame
    // carries.
    EXPECT_FALSE(node->GetBeautyFeatureParams(MetaBuilder()));
    const BeautyFeatureParams& p = Peer::params(*node);
    EXPECT_EQ(p.sliders[1].value, 20);  // kept
    EXPECT_EQ(p.makeup[0].value, 1);    // kept
    EXPECT_EQ(p.makeup[2].value, 0);    // AI beauty absent: 0
    EXPECT_EQ(p.beautyMode.value, 0);
    // A missing beauty mode is logged as a warning, the other missing tags checked here as
    // information.
    EXPECT_EQ(countLine('W', "GetMetaData [velora.beauty.beautyMode] Failed!"), 1u);
    EXPECT_EQ(countLine('I', "Get Metadata Failed! TagName: velora.beauty.whitenRatio"), 1u);
    EXPECT_EQ(countLine('I', "Get Metadata Failed! TagName: velora.beauty.makeupGender"), 1u);
    EXPECT_EQ(countLine('I', "Get Metadata Failed! TagName: aiSceneDetected"), 1u);
    // A kept slider is not read, so it does not make the frame active by itself.
    EXPECT_EQ(countLine('I', "Get Metadata Value TagName: whitenRatio, Value: 20"), 0u);
}

TEST_F(FeatureTest, PresentTagsAreLoggedWithTheirValues) {
    auto node = makeNode(kFront, 0x8001);
    SkinBeautifier* adapter = Peer::adapter(*node);
    // The flag is lowered by hand before each read, so its value afterwards shows whether that
    // read raised it.
    adapter->m_beautyActive = false;
    // The whiten slider of 20 is what raises the adapter flag here, since AI beauty is 0.
    EXPECT_TRUE(node->GetBeautyFeatureParams(MetaBuilder().i32(kWhiten, 20).u8(kGender, 1).u8(kAiBeauty, 0)));
    EXPECT_TRUE(adapter->m_beautyActive);
    EXPECT_EQ(countLine('I', "Get Metadata Value TagName: whitenRatio, Value: 20"), 1u);
    EXPECT_EQ(countLine('I', "Get Metadata Value TagName: velora.beauty.makeupGender, Value: 1"), 1u);
    EXPECT_EQ(countLine('I', "Set Metadata aiBeauty to 0"), 1u);
    // AI beauty alone makes the frame active without marking the adapter.
    adapter->m_beautyActive = false;
    EXPECT_TRUE(node->GetBeautyFeatureParams(MetaBuilder().i32(kWhiten, 0).u8(kAiBeauty, 2)));
    EXPECT_FALSE(adapter->m_beautyActive);
}

// The log still shows the 1 from the frame, so the tag is read first and the stored value is set
// to 0 afterwards. A check of the log alone would miss that.
TEST_F(FeatureTest, VideoModuleZeroesMakeupGender) {
    auto node = makeNode(kFront, 0x8019);
    node->GetBeautyFeatureParams(MetaBuilder().u8(kGender, 1));
    EXPECT_EQ(Peer::params(*node).makeup[0].value, 0);
    EXPECT_EQ(countLine('I', "Get Metadata Value TagName: velora.beauty.makeupGender, Value: 1"), 1u);
}

// In mode 0x8002 the rear camera copies the stylization type into the portrait row. The scene tag
// of 4 is not taken over on this camera, so the row stays at -1 and a line of its own says so.
TEST_F(FeatureTest, RearPortraitReadsTheStylization) {
    auto node = makeNode(kRear, 0x8002);
    node->GetBeautyFeatureParams(MetaBuilder().u8(kStyle, 1).i32(kAiScene, 4));
    EXPECT_EQ(Peer::params(*node).portraitbeautyMode.value, 1);
    EXPECT_EQ(Peer::params(*node).aiSceneDetected.value, -1);
    EXPECT_EQ(countLine('I', "!m_isFrontCamera TagName: aiSceneDetected"), 1u);
    // Unlike a slider, the portrait value is not kept when its tag is missing: it drops from 1 to
    // -1.
    node->GetBeautyFeatureParams(MetaBuilder());
    EXPECT_EQ(Peer::params(*node).portraitbeautyMode.value, -1);
    EXPECT_EQ(countLine('W', "GetMetaData [com.velora.sessionparams.stylizationType] Failed!"), 1u);
    // Outside the portrait module it is not looked at.
    auto other = makeNode(kRear, 0x8001);
    other->GetBeautyFeatureParams(MetaBuilder().u8(kStyle, 1));
    // The row keeps the 0 it was constructed with, not the -1 of a failed read, which shows that
    // the tag was never tried.
    EXPECT_EQ(Peer::params(*other).portraitbeautyMode.value, 0);
}

}  // namespace

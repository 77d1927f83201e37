// The lens correction node: its type from the instance name, its life cycle,
// the per-frame bypass rules and the zoom window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "LdcNodeHelpers.h"

using namespace ldctest;
using qvalgo2::LDCPreviewPlugin;

namespace {

// Drives LDCPreviewPlugin nodes through their public calls and checks the answers, the log lines
// and the status of the engine slots behind them. Nodes come from the fixture's node(), and a test
// that needs a running engine starts it through the node's own handle. Slots, log captures, call
// counters and gLdcDebug are shared by the whole process, so tests that look at one call's output
// clear the captures just before it. The fixture's TearDown destroys the nodes that are left and
// expects empty slots. The type, bypass and zoom rules are tables with one row per case.
const char* kTypeWarning = "Json Instance not match, will set default UWLDC!";

// The warning is expected separately from the type because the fallback is itself a valid type:
// LDCInstance0 and ldcInstance0 both give LDC_PROC_TYPE_UW, and the warning alone tells a match
// from the default.
struct TypeCase {
    const char* instance;
    LdcProcType type;
    bool warning;
};

// LdcTest already derives from ::testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class LdcTypeTest : public LdcTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(LdcTypeTest, TypeFromInstanceName) {
    const TypeCase& c = GetParam();
    LDCPreviewPlugin* n = node(c.instance);
    EXPECT_EQ(n->type(), c.type);
    EXPECT_EQ(contains(utilsBodies(ldclog::kWarning), kTypeWarning), c.warning);
    // Without "Instance" in the name, find gives npos and substr keeps the whole text, so "LDC"
    // stays "LDC". With two, the first one cuts: FrontLDCInstance0Instance1 gives FrontLDC.
    std::string prefix = std::string(c.instance).substr(0, std::string(c.instance).find("Instance"));
    char self[32];
    // The info line ends with the node's address, so the expected text is built from the same
    // pointer with %p. This ties the line to this node and not to another one of the same type.
    snprintf(self, sizeof(self), "%p", static_cast<void*>(n));
    EXPECT_TRUE(contains(utilsBodies(ldclog::kInfo), prefix + " PREVIEW plugin initialize: " + self));
}

// The part before the first "Instance" has to match exactly. UWLDC is no accepted name, ldc and
// wideLDC differ in letter case, and Instance0 leaves an empty prefix, so these four fall back to
// the UW type with the warning.
INSTANTIATE_TEST_SUITE_P(Names, LdcTypeTest,
                         ::testing::Values(TypeCase{"LDCInstance0", LDC_PROC_TYPE_UW, false},
                                           TypeCase{"WideLDCInstance1", LDC_PROC_TYPE_WIDE, false},
                                           TypeCase{"FrontLDCInstance0", LDC_PROC_TYPE_FRONT, false},
                                           TypeCase{"UWLDCInstance0", LDC_PROC_TYPE_UW, true},
                                           TypeCase{"ldcInstance0", LDC_PROC_TYPE_UW, true},
                                           TypeCase{"wideLDCInstance0", LDC_PROC_TYPE_UW, true},
                                           TypeCase{"Instance0", LDC_PROC_TYPE_UW, true},
                                           TypeCase{"LDC", LDC_PROC_TYPE_UW, false},
                                           TypeCase{"FrontLDCInstance0Instance1", LDC_PROC_TYPE_FRONT, false}));

using LdcLifeTest = LdcTest;

// The node is created without initialize so that the null call is its first one. The -1 must come
// before the utilities are set up, a handle is made or a line is printed; a later refusal would
// leave something to undo.
TEST_F(LdcLifeTest, NullCreateInfoIsRefusedBeforeAnything) {
    LDCPreviewPlugin* n = node("LDCInstance0", false);
    EXPECT_EQ(n->initialize(nullptr, mHost.nodeInterface()), -1);
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::SetUp), 0u);
    EXPECT_EQ(n->engine(), nullptr);
    EXPECT_TRUE(utilslog::UtilsLogCapture::instance().records().empty());
}

TEST_F(LdcLifeTest, SecondInitializeKeepsItsHandle) {
    LDCPreviewPlugin* n = node("WideLDCInstance0");
    qvalgo2::ZaduduLdcPreview* first = n->engine();
    ASSERT_NE(first, nullptr);
    // The engine has to be ready before the second initialize. With an empty slot, the status
    // check further down could not show whether the engine survived.
    startEngine(n);
    CreateInfo again = qvtest::makeCreateInfo("WideLDCInstance0");
    EXPECT_EQ(n->initialize(&again, mHost.nodeInterface()), 0);
    EXPECT_EQ(n->engine(), first);
    // Keeping the handle keeps the engine: nothing was torn down.
    EXPECT_EQ(ldcslot::status(LDC_PROC_TYPE_WIDE), LDC_LIB_STATUS_READY);
    EXPECT_EQ(wa::control::destroyed(), 0);
    // The utilities are set up again by the second call even though the handle is kept, hence 2
    // here against 0 destroyed engines.
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::SetUp), 2u);
}

// Two types run side by side to show that destroy reaches just its own slot: UW goes back to NONE
// while FRONT stays READY and one engine object remains alive.
TEST_F(LdcLifeTest, DestroyTearsDownTheTypeAndTheUtilities) {
    LDCPreviewPlugin* uw = node("LDCInstance0");
    LDCPreviewPlugin* front = node("FrontLDCInstance0");
    startEngine(uw);
    startEngine(front);
    // Taken as a baseline after both nodes exist, so the check below measures the one user that
    // destroy gives back and does not depend on how many there were.
    const int users = qvutils::activeUsers();
    destroyNode(uw);
    EXPECT_EQ(ldcslot::status(LDC_PROC_TYPE_UW), LDC_LIB_STATUS_NONE);
    EXPECT_EQ(ldcslot::status(LDC_PROC_TYPE_FRONT), LDC_LIB_STATUS_READY);
    EXPECT_EQ(wa::control::live(), 1);
    EXPECT_EQ(qvutils::activeUsers(), users - 1);
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::TearDown), 1u);
    bool found = false;
    for (const auto& r : qvdebug::LogCapture::instance().catches()) {
        // The address in the middle of the line is left open: rfind with position 0 tests the
        // beginning, and compare tests the last six characters, which are " done.".
        found = found || (r.group == qvdebug::kGroupOffline && r.text.rfind("Destory 0x", 0) == 0 &&
                          r.text.size() > 6 && r.text.compare(r.text.size() - 6, 6, " done.") == 0);
    }
    EXPECT_TRUE(found);
}

// None of these calls needs a running engine: the node is initialised but nothing starts its slot.
// needPreProcess also has to cope with null metadata and still answer false.
TEST_F(LdcLifeTest, InPlaceRequestsPreProcessAndFlushAnswerZero) {
    LDCPreviewPlugin* n = node("LDCInstance0");
    ProcessRequestInfoV2 v2;
    FlushRequestInfo flush;
    EXPECT_EQ(n->processRequest(&v2), 0);
    EXPECT_EQ(n->preProcess(PreProcessInfo{}), 0);
    EXPECT_EQ(n->flushRequest(&flush), 0);
    EXPECT_FALSE(n->needPreProcess(qvtest::makeParams(nullptr)));
}

// ---- isEnabled -------------------------------------------------------------

struct EnableCase {
    // Also becomes the test's name suffix, so it may hold just letters, digits and underscores,
    // and must be unique in the table.
    const char* name;
    const char* instance;
    // Goes into gLdcDebug. Bit 0x40 forces the bypass: 0x43 has it and bypasses, 0x3 lacks it and
    // does not.
    int32_t debug;
    int status;                      // engine status of the type before the frame
    const char* client;              // null: no client name tag
    // An empty optional in this and the next three fields leaves the tag out of the metadata,
    // which is a different case from a tag holding 0.
    std::optional<uint8_t> disMode;  // distortion-correction mode
    std::optional<int32_t> role;     // master camera role
    std::optional<int32_t> enable;
    std::optional<int32_t> level;
    bool enabled;
    const char* message;  // the bypass message, null for none
};

class LdcEnableTest : public LdcTest, public ::testing::WithParamInterface<EnableCase> {
protected:
    // Brings the type's engine to the status the case wants.
    void reach(LDCPreviewPlugin* n, int status) {
        switch (status) {
            case LDC_LIB_STATUS_INITIALIZING:
                // The hold must be in place before the start is requested. The start task then
                // blocks inside SetMode and the slot stays at INITIALIZING; without it the engine
                // could be READY before the frame is asked about.
                wa::control::hold(wa::control::Call::SetMode);
                n->engine()->AsyncInitLib();
                ASSERT_TRUE(wa::control::waitEntered(wa::control::Call::SetMode, 1, std::chrono::seconds(5)));
                break;
            case LDC_LIB_STATUS_READY:
                startEngine(n);
                break;
            case LDC_LIB_STATUS_ERROR:
                // The stand-in cannot fail a start into status 3; set it as a
                // failed start would.
                ldcslot::slotOf(n->type())->libStatus.store(LDC_LIB_STATUS_ERROR);
                break;
            // LDC_LIB_STATUS_NONE needs no step, as the fixture begins with empty slots. The check
            // after the switch confirms that for this case too.
            default:
                break;
        }
        ASSERT_EQ(ldcslot::status(n->type()), status);
    }
};

// The order of the rules shows in which message wins: the forced bypass comes before the engine
// status, and the status before the UW rules. UwInitialising has tags that would pass, yet it is
// bypassed with the initialising message.
TEST_P(LdcEnableTest, BypassRules) {
    const EnableCase& c = GetParam();
    qvalgo2::gLdcDebug = c.debug;
    LDCPreviewPlugin* n = node(c.instance);
    reach(n, c.status);
    MetaBuilder meta;
    if (c.client != nullptr) meta.text(kClientName, c.client);
    if (c.disMode) meta.u8(ANDROID_DISTORTION_CORRECTION_MODE, *c.disMode);
    if (c.role) meta.i32(kMasterRole, *c.role);
    if (c.enable) meta.i32(kLdcEnable, *c.enable);
    if (c.level) meta.i32(kLdcLevel, *c.level);
    // Clears what creating the node and starting its engine logged, so the bypass lines collected
    // below come from isEnabled.
    qvdebug::LogCapture::instance().reset();

    EXPECT_EQ(n->isEnabled(qvtest::makeParams(meta)), c.enabled);

    std::vector<std::string> bypasses;
    for (const auto& t : catchTexts(qvdebug::kGroupPlugin)) {
        if (t.find("Bypass") != std::string::npos) bypasses.push_back(t);
    }
    if (c.message == nullptr) {
        // front() on an empty vector is not reached here: gtest evaluates the streamed text when
        // the check fails, and then there is at least one element.
        EXPECT_TRUE(bypasses.empty()) << bypasses.front();
    } else {
        // Compares the whole list, so a second bypass line fails the test as much as a wrong text
        // does.
        EXPECT_EQ(bypasses, std::vector<std::string>{c.message});
    }
    // Lets a start task held in reach run on. For rows that held nothing there is no task to free.
    wa::control::release(wa::control::Call::SetMode);
}

const char* kOwn = "com.android.camera";
const char* kOther = "com.example.thirdparty";

// For UW with the own app, the enable tag must be set; then a role tag, if present, decides and
// must be 1, and without one the level must be 1. Another app skips enable and level: its
// correction mode must not be 0 and its role must be 1, so UwOtherAppModeFastRole1 passes with
// enable 0 and level 0. Missing level, mode and role count as 0. Wide and front ignore these tags,
// and engine status 0 or 3 does not bypass by itself.
INSTANTIATE_TEST_SUITE_P(
    Rules, LdcEnableTest,
    ::testing::Values(
        EnableCase{"ForceBypassWithReadyEngine", "LDCInstance0", 0x40, 2, kOwn, {}, {}, 1, 1, false,
                   "Preview Bypass: Force Bypass!"},
        EnableCase{"ForceBypassWide", "WideLDCInstance0", 0x43, 2, nullptr, {}, {}, {}, {}, false,
                   "Preview Bypass: Force Bypass!"},
        EnableCase{"OtherDebugBitsDoNotBypass", "WideLDCInstance0", 0x3, 2, nullptr, {}, {}, {}, {}, true, nullptr},
        EnableCase{"WideInitialising", "WideLDCInstance0", 0, 1, nullptr, {}, {}, {}, {}, false,
                   "Preview Bypass: LDC is initializing!"},
        EnableCase{"UwInitialising", "LDCInstance0", 0, 1, kOwn, {}, {}, 1, 1, false,
                   "Preview Bypass: LDC is initializing!"},
        EnableCase{"WideNoEngine", "WideLDCInstance0", 0, 0, nullptr, {}, {}, {}, {}, true, nullptr},
        EnableCase{"WideEngineError", "WideLDCInstance0", 0, 3, nullptr, {}, {}, {}, {}, true, nullptr},
        EnableCase{"FrontOtherAppNoTags", "FrontLDCInstance0", 0, 2, kOther, {}, {}, {}, {}, true, nullptr},
        EnableCase{"UwMonoLevel1", "LDCInstance0", 0, 2, kOwn, {}, {}, 1, 1, true, nullptr},
        EnableCase{"UwMonoLevel2", "LDCInstance0", 0, 2, kOwn, {}, {}, 1, 2, false,
                   "UW Preview Bypass(MONO): LdcLevel=2"},
        EnableCase{"UwMonoNoLevel", "LDCInstance0", 0, 0, kOwn, {}, {}, 1, {}, false,
                   "UW Preview Bypass(MONO): LdcLevel=0"},
        EnableCase{"UwSatRole1IgnoresLevel", "LDCInstance0", 0, 2, kOwn, {}, 1, 1, 0, true, nullptr},
        EnableCase{"UwSatRole0", "LDCInstance0", 0, 2, kOwn, {}, 0, 1, 1, false,
                   "UW Preview Bypass(SAT): MasterRole=0"},
        EnableCase{"UwAppNotEnabled", "LDCInstance0", 0, 2, kOwn, {}, 1, 0, 1, false,
                   "UW Preview Bypass: APP Not Enbale!"},
        EnableCase{"UwNoEnableTag", "LDCInstance0", 0, 2, kOwn, {}, {}, {}, 1, false,
                   "UW Preview Bypass: APP Not Enbale!"},
        EnableCase{"UwNoClientNameIsOwnApp", "LDCInstance0", 0, 2, nullptr, 0, {}, 1, 1, true, nullptr},
        EnableCase{"UwClientNameCaseDiffersIsOtherApp", "LDCInstance0", 0, 2, "com.Android.camera", 0, {}, 1, 1,
                   false, "3rd UW Preview Bypass: disMode = 0!"},
        EnableCase{"UwOtherAppModeFastNoRole", "LDCInstance0", 0, 2, kOther, 1, {}, 1, 1, false,
                   "3rd UW Preview Bypass(SAT): MasterRole=0"},
        EnableCase{"UwOtherAppModeFastRole1", "LDCInstance0", 0, 2, kOther, 1, 1, 0, 0, true, nullptr},
        EnableCase{"UwOtherAppHighQualityRole2", "LDCInstance0", 0, 2, kOther, 2, 2, 1, 1, false,
                   "3rd UW Preview Bypass(SAT): MasterRole=2"},
        EnableCase{"UwOtherAppNoMode", "LDCInstance0", 0, 2, kOther, {}, 1, 1, 1, false,
                   "3rd UW Preview Bypass: disMode = 0!"},
        EnableCase{"UwEngineErrorPasses", "LDCInstance0", 0, 3, kOwn, {}, {}, 1, 1, true, nullptr}),
    [](const ::testing::TestParamInfo<EnableCase>& info) { return std::string(info.param.name); });

using LdcEnableSilentTest = LdcTest;

TEST_F(LdcEnableSilentTest, NodeWithoutHandleAnswersFalseSilently) {
    // With this bit set, a node that has a handle would log the forced bypass. The silence
    // expected below therefore shows that the missing handle is checked first.
    qvalgo2::gLdcDebug = 0x40;
    LDCPreviewPlugin* never = node("WideLDCInstance0", false);
    LDCPreviewPlugin* destroyed = node("WideLDCInstance1");
    // Called directly and not through destroyNode, so the node object stays alive for the call
    // below. The fixture destroys it once more in TearDown, so destroy has to stand being
    // repeated.
    destroyed->destroy();
    qvdebug::LogCapture::instance().reset();
    utilslog::UtilsLogCapture::instance().reset();
    Meta meta = MetaBuilder().text(kClientName, kOwn);
    EXPECT_FALSE(never->isEnabled(qvtest::makeParams(meta)));
    EXPECT_FALSE(destroyed->isEnabled(qvtest::makeParams(meta)));
    EXPECT_TRUE(qvdebug::LogCapture::instance().catches().empty());
    EXPECT_TRUE(utilslog::UtilsLogCapture::instance().records().empty());
}

// ---- TransformZoomWOI -------------------------------------------------------

struct WoiCase {
    int32_t width, height;
    ldcRect crop;
    ldcRect window;
};

// Each row gives an image size, a crop and the window expected from them; the window is the part
// of the crop that has the image's aspect.
class LdcWoiTest : public LdcTest, public ::testing::WithParamInterface<WoiCase> {};

TEST_P(LdcWoiTest, WindowFitsTheImageAspect) {
    const WoiCase& c = GetParam();
    LDCPreviewPlugin* n = node("LDCInstance0");
    UtilsImageBuf input{};
    input.width = c.width;
    input.height = c.height;
    // The row is const and the method takes a pointer to a changeable rectangle, so it gets a
    // copy.
    ldcRect crop = c.crop;
    // No row expects -7, so a field that the method fails to write shows up.
    ldcRect window{-7, -7, -7, -7};
    n->TransformZoomWOI(&window, &crop, nullptr, &input, false);
    EXPECT_EQ(window.x, c.window.x);
    EXPECT_EQ(window.y, c.window.y);
    EXPECT_EQ(window.width, c.window.width);
    EXPECT_EQ(window.height, c.window.height);
}

// The method compares image width / crop width with image height / crop height and trims the side
// with the smaller ratio. For 1920x1080 in a 4000x3000 crop that is 0.48 against 0.36, so the
// height becomes 1080 / 0.48 = 2250 and y is (3000 - 2250) / 2 = 375. Trimmed sizes come out even:
// a 2000x1500 crop gives 1125, then 1124, and y = 750 + 188 = 938. Ratios about 0.01 apart or
// closer keep the crop unchanged, odd sizes included, as 3763 shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, LdcWoiTest,
    ::testing::Values(WoiCase{1920, 1080, {0, 0, 4000, 3000}, {0, 375, 4000, 2250}},
                      WoiCase{1440, 1080, {0, 0, 4000, 3000}, {0, 0, 4000, 3000}},
                      WoiCase{1080, 1080, {0, 0, 4000, 3000}, {500, 0, 3000, 3000}},
                      WoiCase{1920, 1080, {1000, 750, 2000, 1500}, {1000, 938, 2000, 1124}},
                      WoiCase{1920, 1080, {0, 0, 4000, 2260}, {0, 0, 4000, 2260}},
                      // Ratios 0.4909 and 0.4696 against 0.48: just past the
                      // tolerance on either side; 0.4821 is within it.
                      WoiCase{1920, 1080, {0, 0, 4000, 2200}, {45, 0, 3910, 2200}},
                      WoiCase{1920, 1080, {0, 0, 4000, 2300}, {0, 25, 4000, 2250}},
                      WoiCase{1920, 1080, {0, 0, 4000, 2240}, {0, 0, 4000, 2240}},
                      // Within the tolerance in single precision only.
                      WoiCase{1920, 1080, {0, 0, 3763, 2076}, {0, 0, 3763, 2076}},
                      WoiCase{1920, 1080, {0, 0, 0, 3000}, {0, 1500, 0, 0}},
                      WoiCase{1920, 1080, {10, 20, 0, 0}, {10, 20, 0, 0}},
                      WoiCase{0, 1080, {0, 0, 4000, 3000}, {2000, 0, 0, 3000}},
                      WoiCase{1920, 0, {0, 0, 4000, 3000}, {0, 1500, 4000, 0}},
                      WoiCase{0, 0, {5, 6, 4000, 3000}, {5, 6, 4000, 3000}}));

TEST_F(LdcTest, ZoomWindowNullArgumentsLeaveTheWindow) {
    LDCPreviewPlugin* n = node("LDCInstance0");
    UtilsImageBuf input{};
    input.width = 1920;
    input.height = 1080;
    ldcRect crop{0, 0, 4000, 3000};
    ldcRect window{1, 2, 3, 4};
    // Creating the node prints lines of its own, so the capture is cleared to leave the two calls
    // below.
    utilslog::UtilsLogCapture::instance().reset();
    // One argument is null in each call, crop first and then input. The error lines are expected
    // in that same order, and the window must keep its four values through both.
    n->TransformZoomWOI(&window, nullptr, nullptr, &input, false);
    n->TransformZoomWOI(&window, &crop, nullptr, nullptr, false);
    EXPECT_EQ(window.x, 1);
    EXPECT_EQ(window.y, 2);
    EXPECT_EQ(window.width, 3);
    EXPECT_EQ(window.height, 4);
    EXPECT_EQ(utilsBodies(ldclog::kError),
              (std::vector<std::string>{"cropRegion nullptr error", "input nullptr error"}));
}

}  // namespace

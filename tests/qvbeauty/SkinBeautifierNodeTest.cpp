// The node: its mapping of the session, the front engine start, the enable
// decision, the idle release, the rear start thread and the destruction.
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "BeautyFrameSupport.h"

using namespace beautytest;
using engine::Call;

namespace {

using namespace std::chrono_literals;

// The rear cases set this slider and the front cases the whitening one. A node reads the sliders
// that belong to its camera, so the two are not interchangeable in the tests.
constexpr const char* kSkin = "velora.beauty.skinSmoothRatio";
constexpr const char* kWhiten = "velora.beauty.whitenRatio";
constexpr const char* kStatus = "com.velora.camera.metadataStatus";
constexpr const char* kMasterLivePhoto = "com.velora.sessionparams.enableMasterLivePhoto";
constexpr const char* kSmartScene = "com.velora.camera.asd.smartScene";
const std::string kRawFailed = "Get qvfdrawsnapshotparam Failed!";

// front is 0 or 1 and serves twice: as the expected camera flag and as the number of Initialize
// calls that making the node must cause.
struct SessionCase {
    uint32_t cameraId;
    uint32_t operationMode;
    int appModule;
    int front;
};

class NodeSessionTest : public BeautyTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(NodeSessionTest, AppModuleAndCameraFromTheSession) {
    const SessionCase& c = GetParam();
    auto node = makeNode(c.cameraId, c.operationMode);
    EXPECT_EQ(Peer::appModule(*node), c.appModule);
    EXPECT_EQ(Peer::front(*node), c.front);
    EXPECT_EQ(Peer::controllerName(*node), "LIVEPHOTO_EIS");
    ASSERT_NE(Peer::adapter(*node), nullptr);
    // Only a front node starts its engine at once, on the calling thread.
    EXPECT_EQ(Peer::initFinish(*node), c.front);
    EXPECT_EQ(Peer::algoReady(*node), c.front);
    auto starts = engine::calls(Call::Initialize);
    ASSERT_EQ(starts.size(), static_cast<size_t>(c.front));
    if (c.front == 1) {
        EXPECT_EQ(starts[0].thread, std::this_thread::get_id());
    }
    // The log prints the operation mode in decimal, so 0x8002 with module 2 appears as
    // "operationMode is 32770, appModule is 2".
    EXPECT_EQ(countLine('D', tagged("operationMode is " + std::to_string(c.operationMode) + ", appModule is " +
                                    std::to_string(c.appModule))),
              1u);
}

// Cameras 17, 18 and 771 count as front; 0, 16 and 19 do not. The module follows from the
// operation mode alone, for example 0x8009 gives 5 and 0x800A gives 3, and the modes without a
// module of their own, such as 0x8003 or 0, give 0.
INSTANTIATE_TEST_SUITE_P(Table, NodeSessionTest,
                         ::testing::Values(SessionCase{19, 0x8002, 2, 0}, SessionCase{19, 0x8009, 5, 0},
                                           SessionCase{0, 0x800A, 3, 0}, SessionCase{17, 0x8019, 1, 1},
                                           SessionCase{18, 0x9005, 7, 1}, SessionCase{771, 0x8001, 0, 1},
                                           SessionCase{19, 0, 0, 0}, SessionCase{16, 0x8003, 0, 0}));

using NodeTest = BeautyTest;

TEST_F(NodeTest, FrontStartFailureLeavesTheNodeIdle) {
    // Scripted before the node is made, because a front node calls Initialize while it is being
    // initialized. The same line placed after makeNode would come too late.
    engine::scriptResults(Call::Initialize, {4});
    auto node = makeNode(kFront, 0x8001);
    EXPECT_NE(Peer::adapter(*node), nullptr);
    EXPECT_EQ(Peer::initFinish(*node), 0);
    EXPECT_EQ(Peer::algoReady(*node), 0);
    EXPECT_EQ(countLine('W', "QvBeauty preview Algorithm frontmode init fail"), 1u);
    // Never started again: later frames do not touch the engine.
    EXPECT_TRUE(node->isEnabled(paramsOf(MetaBuilder().i32(kWhiten, 50))));
    // The enable decision does not look at the engine's state: it answers true here although the
    // start failed. The count of 1 is the failed attempt itself.
    EXPECT_EQ(engine::count(Call::Initialize), 1);
}

TEST_F(NodeTest, SwitchedOffByThePropertyTheNodeNeverRuns) {
    // Has to be set before makeNode, since the adapter is created, or left out, during
    // initialization.
    gQvBeautyEnabled = 0;
    {
        auto node = makeNode(kFront, 0x8001);
        EXPECT_EQ(Peer::adapter(*node), nullptr);
        EXPECT_FALSE(node->isEnabled(paramsOf(MetaBuilder().i32(kWhiten, 50))));
        // The frame asks for whitening 50, so a slider still at 0 shows that the node answered
        // before it read the tags.
        EXPECT_EQ(Peer::params(*node).sliders[1].value, 0);  // no tag read
    }
    EXPECT_EQ(engine::constructed(), 0);
    gQvBeautyEnabled = 2;  // only 1 switches it on
    auto node = makeNode(kFront, 0x8001);
    EXPECT_EQ(Peer::adapter(*node), nullptr);
}

TEST_F(NodeTest, NoOpOperationsAnswerZero) {
    auto node = makeNode(kRear, 0x8001);
    EXPECT_EQ(node->preProcess(PreProcessInfo{}), 0);
    // The cast selects the V2 overload, which answers 0 for a null request. The other overload
    // refuses a null request with 2.
    EXPECT_EQ(node->processRequest(static_cast<ProcessRequestInfoV2*>(nullptr)), 0);
    EXPECT_EQ(node->flushRequest(nullptr), 0);
    // Leaves the adapter in place, as checked below. The engine and the start thread are cleaned
    // up by the destructor instead.
    node->destroy();
    EXPECT_FALSE(node->needPreProcess(paramsOf(MetaBuilder().i32(kWhiten, 50))));
    EXPECT_EQ(cameraopt::AlgoControllerAdapter::getFlagCount(), 0);  // isEnabled was not asked
    EXPECT_NE(Peer::adapter(*node), nullptr);
    SkinBeautifierPreviewPluginProvider provider;
    EXPECT_EQ(provider.getName(), "com.velora.plugin.smoothskin");
}

// flag is what the algorithm controller answers, and processMode goes into the node's creation.
// tags fills the frame's metadata, and masterLivePhotoLine tells whether the process mode line
// must appear in the log.
struct EnableCase {
    const char* label;
    uint32_t cameraId;
    uint32_t operationMode;
    uint32_t processMode;
    int flag;
    std::function<void(MetaBuilder&)> tags;
    bool enabled;
    bool masterLivePhotoLine;
};

class NodeEnableTest : public BeautyTest, public ::testing::WithParamInterface<EnableCase> {};

// The master live photo tag brings in two more conditions. With the tag at 1, process mode 4 and
// flag 0 let beauty run, while mode 4 with flag 2, or mode 3, turn it off and write the log line.
// With the tag at 0 neither matters: mode 3 with flag 2 still runs.
TEST_P(NodeEnableTest, EnableDecision) {
    const EnableCase& c = GetParam();
    cameraopt::AlgoControllerAdapter::setFlag(c.flag);
    auto node = makeNode(c.cameraId, c.operationMode, c.processMode);
    MetaBuilder b;
    c.tags(b);
    EXPECT_EQ(node->isEnabled(paramsOf(b)), c.enabled);
    EXPECT_EQ(countLine('I', "QvBeauty preview isBeautyEnabled = " + std::to_string(c.enabled ? 1 : 0)), 1u);
    EXPECT_EQ(countLine('I', "masterLivePhoto mProcessMode = " + std::to_string(c.processMode)),
              c.masterLivePhotoLine ? 1u : 0u);
    // The controller is asked on every frame.
    EXPECT_EQ(cameraopt::AlgoControllerAdapter::getFlagCount(), 1);
}

std::string enableName(const ::testing::TestParamInfo<EnableCase>& info) { return info.param.label; }

// The smallest request that makes a front node want beauty. The cases that must be refused add
// their reason on top of it, so the refusal cannot come from a missing slider.
auto whiten = [](MetaBuilder& b) { b.i32(kWhiten, 50); };

// A rear node needs a slider and at least one face, so skin 30 is refused with 0 faces and
// accepted with 1. The same tags under 0x8002, which is module 2, are refused. The smart scene tag
// is a veto through its third element: {0, 0, 1} refuses, {1, 1, 0} does not, and {0, 1} is too
// short to have one.
INSTANTIATE_TEST_SUITE_P(
    Table, NodeEnableTest,
    ::testing::Values(
        EnableCase{"FrontNoFaces", kFront, 0x8001, 0, 0, whiten, true, false},
        EnableCase{"Front771", 771, 0x8001, 0, 0, whiten, true, false},
        EnableCase{"FrontNothingWanted", kFront, 0x8001, 0, 0, [](MetaBuilder&) {}, false, false},
        EnableCase{"RearNoFaces", 19, 0x8001, 0, 0, [](MetaBuilder& b) { b.i32(kSkin, 30).rawFaces(0); }, false,
                   false},
        EnableCase{"RearOneFace", 19, 0x8001, 0, 0, [](MetaBuilder& b) { b.i32(kSkin, 30).rawFaces(1); }, true,
                   false},
        EnableCase{"RearPortraitModule", 19, 0x8002, 0, 0, [](MetaBuilder& b) { b.i32(kSkin, 30).rawFaces(1); },
                   false, false},
        EnableCase{"RearRawRecordAbsent", 19, 0x8001, 0, 0, [](MetaBuilder& b) { b.i32(kSkin, 30); }, false, false},
        EnableCase{"RearRawRecordShort", 19, 0x8001, 0, 0,
                   [](MetaBuilder& b) {
                       // Two bytes that begin with a 1 but are shorter than a whole record. They
                       // must count as a missing record, not as one face.
                       const uint8_t two[2] = {1, 0};
                       b.i32(kSkin, 30).bytes("velora.fd.qvfdrawsnapshotparam", two, 2);
                   },
                   false, false},
        EnableCase{"SmartSceneVeto", kFront, 0x8001, 0, 0, [](MetaBuilder& b) { whiten(b); b.i32s(kSmartScene, {0, 0, 1}); },
                   false, false},
        EnableCase{"SmartSceneTwoElements", kFront, 0x8001, 0, 0,
                   [](MetaBuilder& b) { whiten(b); b.i32s(kSmartScene, {0, 1}); }, true, false},
        EnableCase{"SmartSceneThirdZero", kFront, 0x8001, 0, 0,
                   [](MetaBuilder& b) { whiten(b); b.i32s(kSmartScene, {1, 1, 0}); }, true, false},
        EnableCase{"MasterLivePhotoMode4Flag0", kFront, 0x8001, 4, 0,
                   [](MetaBuilder& b) { whiten(b); b.i32(kMasterLivePhoto, 1); }, true, false},
        EnableCase{"MasterLivePhotoMode4Flag2", kFront, 0x8001, 4, 2,
                   [](MetaBuilder& b) { whiten(b); b.i32(kMasterLivePhoto, 1); }, false, true},
        EnableCase{"MasterLivePhotoMode3", kFront, 0x8001, 3, 0,
                   [](MetaBuilder& b) { whiten(b); b.i32(kMasterLivePhoto, 1); }, false, true},
        EnableCase{"MasterLivePhotoOff", kFront, 0x8001, 3, 2,
                   [](MetaBuilder& b) { whiten(b); b.i32(kMasterLivePhoto, 0); }, true, false}),
    enableName);

TEST_F(NodeTest, RearFaceCountComesFromTheRawRecordAndStaysWhenItIsMissing) {
    auto node = makeNode(19, 0x8001);
    EXPECT_TRUE(node->isEnabled(paramsOf(MetaBuilder().i32(kSkin, 30).rawFaces(2))));
    EXPECT_EQ(Peer::faces(*node).faceNum, 2);
    EXPECT_EQ(countLine('D', "Get qvfdrawsnapshotparam Successed, faceNum is 2"), 1u);
    // Same tags as the RearRawRecordAbsent case, but the opposite answer. There the node is new
    // and its face count is 0; here the count of 2 from the frame before is still in force.
    EXPECT_TRUE(node->isEnabled(paramsOf(MetaBuilder().i32(kSkin, 30))));
    EXPECT_EQ(Peer::faces(*node).faceNum, 2);
    EXPECT_EQ(countLine('W', kRawFailed), 1u);
    // Not wanted: the record is not looked at.
    EXPECT_FALSE(node->isEnabled(paramsOf(MetaBuilder().i32(kSkin, 0))));
    EXPECT_EQ(countLine('W', kRawFailed), 1u);
}

// reads tells whether the second frame must read the beauty tags again; false means that it takes
// over the last answer.
struct ReuseCase {
    const char* label;
    uint32_t operationMode;
    bool statusTag;
    int32_t masterLivePhoto;
    bool reads;
};

class NodeReuseTest : public BeautyTest, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(NodeReuseTest, UnchangedStatusReusesTheLastAnswer) {
    const ReuseCase& c = GetParam();
    auto node = makeNode(kFront, c.operationMode, 4);
    ASSERT_TRUE(node->isEnabled(paramsOf(MetaBuilder().i32(kWhiten, 50))));
    EXPECT_EQ(Peer::lastWanted(*node), 1);
    // The first frame made log lines and tag lookups of its own. Both records are emptied so that
    // the counts below belong to the second frame.
    qvdebug::LogCapture::instance().reset();
    MetaTagWrapper::resetTestOverrides();

    // The second frame turns whitening from 50 to 0. A slider still at 50 afterwards was therefore
    // reused, and a 0 was read.
    MetaBuilder next;
    next.i32(kWhiten, 0).i32(kMasterLivePhoto, c.masterLivePhoto);
    if (c.statusTag) next.i32(kStatus, 0);
    const bool enabled = node->isEnabled(paramsOf(next));
    EXPECT_EQ(Peer::params(*node).sliders[1].value, c.reads ? 0 : 50);
    // No beauty tag is even looked up on the reuse path.
    int beautyLookups = 0;
    // Adds up 8 single indexes and the 16 from 127 to 142. The sum is compared with zero alone, so
    // the test does not depend on how many tags a front node looks up.
    for (int index : {27, 28, 61, 115, 124, 125, 145, 146}) beautyLookups += MetaTagWrapper::lookupCount(index);
    for (int index = 127; index <= 142; ++index) beautyLookups += MetaTagWrapper::lookupCount(index);
    EXPECT_EQ(beautyLookups > 0, c.reads);
    EXPECT_EQ(MetaTagWrapper::lookupCount(COM_VELORA_CAMERA_METADATA_STATUS), 1);
    EXPECT_EQ(anyLineContains("Get Metadata Value TagName: "), c.reads);
    EXPECT_EQ(Peer::lastWanted(*node), c.reads ? 0 : 1);
    // With the master live photo tag at 0 the answer follows the wanted state: true when the 50 is
    // reused, false when the 0 is read.
    if (c.masterLivePhoto == 0) {
        EXPECT_EQ(enabled, !c.reads);
    }
}

// Reuse needs three things together: a status of 0, an operation mode other than 0 and a master
// live photo value of 0. The last three rows each break one of them and leave the other two as
// they are.
INSTANTIATE_TEST_SUITE_P(Table, NodeReuseTest,
                         ::testing::Values(ReuseCase{"Reused", 0x8002, true, 0, false},
                                           ReuseCase{"StatusAbsent", 0x8002, false, 0, true},
                                           ReuseCase{"OperationModeZero", 0, true, 0, true},
                                           ReuseCase{"MasterLivePhotoTwo", 0x8002, true, 2, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(NodeTest, UnknownStatusIndexCountsAsAbsent) {
    MetaTagWrapper::setUnknownForTest(COM_VELORA_CAMERA_METADATA_STATUS, true);
    auto node = makeNode(kFront, 0x8002);
    EXPECT_TRUE(node->isEnabled(paramsOf(MetaBuilder().i32(kWhiten, 50).i32(kStatus, 0))));
    EXPECT_EQ(countLine('D', "Metadata COM_VELORA_CAMERA_METADATA_STATUS invalid tagid"), 1u);
    // Status taken as 1: the tags are read again on the next frame.
    EXPECT_FALSE(node->isEnabled(paramsOf(MetaBuilder().i32(kWhiten, 0).i32(kStatus, 0))));
    // From here on the status index is known again, so the 0 in the frame counts as unchanged. The
    // node reuses the last answer, which was not wanted, and says false although this frame asks
    // for whitening 50.
    MetaTagWrapper::resetTestOverrides();
    qvdebug::LogCapture::instance().reset();
    EXPECT_FALSE(node->isEnabled(paramsOf(MetaBuilder().i32(kWhiten, 50).i32(kStatus, 0))));
    EXPECT_EQ(countLine('D', "Get Metadata COM_VELORA_CAMERA_METADATA_STATUS 0"), 1u);
}

// An index the host has no tag for reads as absent, even when the frame holds
// an entry under the id that stands for "unknown".
struct UnknownIndexCase {
    const char* label;
    uint32_t cameraId;
    int32_t index;
    std::function<void(MetaBuilder&, const Meta&)> tags;
    bool enabled;
    std::function<void(SkinBeautifierPreviewPlugin&)> check;
};

class NodeUnknownIndexTest : public BeautyTest, public ::testing::WithParamInterface<UnknownIndexCase> {};

TEST_P(NodeUnknownIndexTest, ReadsAsAbsent) {
    const UnknownIndexCase& c = GetParam();
    // Marks the index as unknown before the node exists, so that neither initialization nor the
    // frame can resolve it.
    MetaTagWrapper::setUnknownForTest(c.index, true);
    auto node = makeNode(c.cameraId, 0x8001);
    MetaBuilder b;
    c.tags(b, b.build());
    EXPECT_EQ(node->isEnabled(paramsOf(b)), c.enabled);
    c.check(*node);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NodeUnknownIndexTest,
    ::testing::Values(
        UnknownIndexCase{"BeautyMode", kFront, VELORA_BEAUTY_BEAUTYMODE,
                         [](MetaBuilder& b, const Meta& m) {
                             // A mode of 2 lies under the unknown id. The node must keep mode 0,
                             // while whitening, which it can still look up, enables beauty as
                             // usual.
                             const int32_t two = 2;
                             b.i32(kWhiten, 50);
                             ASSERT_EQ(m->updateRaw(MetaTagWrapper::kUnknownTag, TYPE_INT32, &two, 1), 0);
                         },
                         true,
                         [](SkinBeautifierPreviewPlugin& n) {
                             EXPECT_EQ(Peer::params(n).beautyMode.value, 0);
                             EXPECT_EQ(countLine('W', "GetMetaData [velora.beauty.beautyMode] Failed!"), 1u);
                         }},
        UnknownIndexCase{"RearSlider", 19, VELORA_BEAUTY_SKINSMOOTHRATIO,
                         [](MetaBuilder& b, const Meta& m) {
                             // With one face present, a skin value of 30 would enable the rear
                             // node. Reading the entry by mistake would therefore turn the answer
                             // to true.
                             const int32_t thirty = 30;
                             b.rawFaces(1);
                             ASSERT_EQ(m->updateRaw(MetaTagWrapper::kUnknownTag, TYPE_INT32, &thirty, 1), 0);
                         },
                         false,
                         [](SkinBeautifierPreviewPlugin& n) {
                             EXPECT_EQ(Peer::params(n).sliders[kRearSkinSmoothRow].value, 0);
                             EXPECT_EQ(countLine('W', "GetMetaData rearmode or unfoldmode slider Failed!"), 1u);
                         }},
        UnknownIndexCase{"RawFaces", 19, VELORA_FD_QVFDRAWSNAPSHOTPARAM,
                         [](MetaBuilder& b, const Meta& m) {
                             // A whole record with 2 faces next to a skin value of 30. Taken as
                             // real, it would enable the node; as it counts as absent, the face
                             // count stays 0.
                             RawFaceRecord raw;
                             raw.count = 2;
                             b.i32(kSkin, 30);
                             ASSERT_EQ(m->updateRaw(MetaTagWrapper::kUnknownTag, TYPE_BYTE, &raw, sizeof(raw)), 0);
                         },
                         false,
                         [](SkinBeautifierPreviewPlugin& n) {
                             EXPECT_EQ(Peer::faces(n).faceNum, 0);
                             EXPECT_EQ(countLine('W', kRawFailed), 1u);
                         }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(NodeTest, RearStartRunsOnItsOwnThread) {
    auto node = makeNode(19, 0x8001);
    EXPECT_EQ(engine::count(Call::Initialize), 0);
    // Held before the frame that triggers the start, so the state between started and ready can be
    // observed without a race.
    engine::holdInitialize();
    bool copied = false;
    ASSERT_EQ(startRearWithAFrame(*node, &copied), 0);
    EXPECT_TRUE(copied);
    // The state checks below are meaningful once the thread is known to be inside Initialize.
    ASSERT_TRUE(engine::waitInitializeEntered(1, 10s));
    EXPECT_EQ(Peer::initFinish(*node), 1);
    EXPECT_EQ(Peer::algoReady(*node), 0);  // Starting
    engine::releaseInitialize();
    ASSERT_TRUE(Peer::waitReady(*node, 10s));
    auto starts = engine::calls(Call::Initialize);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NE(starts[0].thread, std::this_thread::get_id());
    auto configs = engine::calls(Call::SetConfigFile);
    ASSERT_EQ(configs.size(), 1u);
    // The start thread also picks the configuration, and for this rear session it must be the rear
    // default.
    EXPECT_EQ(configs[0].text, "/odm/etc/camera/resources/configs/config_mode_rear_default.json");
    EXPECT_TRUE(Peer::adapter(*node)->m_isInitialized);
}

TEST_F(NodeTest, FailedRearStartStaysStarting) {
    engine::scriptResults(Call::Initialize, {9});
    auto node = makeNode(19, 0x8001);
    ASSERT_EQ(startRearWithAFrame(*node), 0);
    // A start that failed does not become ready, so this wait is meant to run out, and it is kept
    // short for that reason. The start state stays at 1, which keeps later frames from starting a
    // new thread.
    EXPECT_FALSE(Peer::waitReady(*node, 200ms));
    EXPECT_EQ(Peer::initFinish(*node), 1);
    // Destroying the node first makes sure the thread has ended, so its failure report is in the
    // list before it is read.
    node.reset();  // joins the finished thread
    auto reports = VizeziZED::DfxCapture::instance().reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 9);
    EXPECT_EQ(engine::live(), 0);
}

struct ReleaseCase {
    int32_t skin;
    bool released;
};

class NodeIdleReleaseTest : public BeautyTest, public ::testing::WithParamInterface<ReleaseCase> {};

// Both rows answer false, but for different reasons. With 0 nothing is wanted, and the engine is
// released. With 5 beauty is still wanted and the frame merely has no face record, so the engine
// is kept. The release follows the wish for beauty, not the answer.
TEST_P(NodeIdleReleaseTest, RearEngineIsReleasedWhenBeautyStops) {
    const ReleaseCase& c = GetParam();
    auto node = makeNode(19, 0x8001);
    ASSERT_EQ(startRearWithAFrame(*node), 0);
    ASSERT_TRUE(Peer::waitReady(*node, 10s));
    EXPECT_FALSE(node->isEnabled(paramsOf(MetaBuilder().i32(kSkin, c.skin))));
    EXPECT_EQ(engine::count(Call::Release), c.released ? 1 : 0);
    EXPECT_EQ(engine::live(), c.released ? 0 : 1);
    EXPECT_EQ(Peer::initFinish(*node), c.released ? 0 : 1);
    EXPECT_EQ(Peer::algoReady(*node), c.released ? 0 : 1);
    // The adapter stays for a later start.
    ASSERT_NE(Peer::adapter(*node), nullptr);
    EXPECT_EQ(Peer::adapter(*node)->m_isInitialized, !c.released);
    // Released once only.
    EXPECT_FALSE(node->isEnabled(paramsOf(MetaBuilder().i32(kSkin, c.skin))));
    EXPECT_EQ(engine::count(Call::Release), c.released ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, NodeIdleReleaseTest, ::testing::Values(ReleaseCase{0, true}, ReleaseCase{5, false}));

TEST_F(NodeTest, FrontEngineIsNeverReleasedByTheFrames) {
    auto node = makeNode(kFront, 0x8001);
    ASSERT_EQ(Peer::algoReady(*node), 1);
    // The frame carries no beauty tags at all, which would release a ready rear engine. A front
    // engine is started during initialization and not by frames, so giving it up here would leave
    // the session without one.
    EXPECT_FALSE(node->isEnabled(paramsOf(MetaBuilder())));
    EXPECT_EQ(engine::count(Call::Release), 0);
    EXPECT_EQ(Peer::algoReady(*node), 1);
}

TEST_F(NodeTest, DestructorWaitsForARunningStart) {
    auto node = makeNode(19, 0x8001);
    engine::holdInitialize();
    ASSERT_EQ(startRearWithAFrame(*node), 0);
    ASSERT_TRUE(engine::waitInitializeEntered(1, 10s));
    // Ownership leaves the smart pointer because the deletion has to run on another thread.
    // Deleting here would block in the join, and the line that ends the hold would not be reached.
    SkinBeautifierPreviewPlugin* raw = node.release();
    auto done = std::async(std::launch::async, [raw] { delete raw; });
    // Still unfinished after 100 ms: the destructor is waiting for the start thread, and the
    // engine that thread is using has not been destroyed.
    EXPECT_EQ(done.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(engine::destroyed(), 0);
    engine::releaseInitialize();
    done.get();
    EXPECT_EQ(engine::count(Call::Release), 1);
    EXPECT_EQ(engine::destroyed(), 1);
    EXPECT_EQ(engine::live(), 0);
}

TEST_F(NodeTest, SecondInitializeWaitsForTheStartAndDropsTheOldAdapter) {
    auto node = makeNode(19, 0x8001);
    engine::holdInitialize();
    ASSERT_EQ(startRearWithAFrame(*node), 0);
    ASSERT_TRUE(engine::waitInitializeEntered(1, 10s));
    // Runs on another thread because it blocks until the hold below is released. The lambda uses
    // the node by reference, so its result must be collected before the node goes out of scope.
    auto again = std::async(std::launch::async, [&node] {
        CreateInfo info;
        info.frameworkCameraId = 19;
        info.operationMode = 0x8002;
        return node->initialize(&info, QvaNodeInterface{});
    });
    EXPECT_EQ(again.wait_for(100ms), std::future_status::timeout);
    engine::releaseInitialize();
    EXPECT_EQ(again.get(), 0);
    // The old start finished before the reset: its readiness is gone with it.
    EXPECT_EQ(Peer::algoReady(*node), 0);
    EXPECT_EQ(Peer::initFinish(*node), 0);
    // 0x8002 maps to module 2, so the second session's values have replaced those of the first.
    EXPECT_EQ(Peer::appModule(*node), 2);
    ASSERT_NE(Peer::adapter(*node), nullptr);
    EXPECT_FALSE(Peer::adapter(*node)->m_isInitialized);
    // The one engine destroyed is the old adapter's. The new adapter has not started one, since a
    // rear node waits for a frame, and so no engine is alive.
    EXPECT_EQ(engine::destroyed(), 1);
    EXPECT_EQ(engine::live(), 0);
}

TEST_F(NodeTest, InitializeClearsTheSessionState) {
    auto node = makeNode(kFront, 0x8001);
    ASSERT_TRUE(node->isEnabled(paramsOf(MetaBuilder().i32(kWhiten, 50).i32(kMasterLivePhoto, 0))));
    // Peer hands out references, so these values are planted straight in the node's state, without
    // sending a frame that would produce them.
    Peer::faces(*node).faceNum = 3;
    Peer::format(*node).height = 720;
    CreateInfo info;
    info.frameworkCameraId = 19;
    info.operationMode = 0x8001;
    // The second session is a rear one, so initialization does not start an engine of its own.
    // That is what makes the final count of 0 live engines meaningful.
    EXPECT_EQ(node->initialize(&info, QvaNodeInterface{}), 0);
    EXPECT_EQ(Peer::params(*node).sliders[1].value, 0);
    EXPECT_EQ(Peer::faces(*node).faceNum, 0);
    EXPECT_EQ(Peer::format(*node).height, 0u);
    // This field starts with all bits set, so clearing the format means restoring its initial
    // values, not filling it with zeros.
    EXPECT_EQ(Peer::format(*node).reserved48, 0xFFFFFFFFu);
    EXPECT_EQ(Peer::lastWanted(*node), 0);
    EXPECT_EQ(Peer::front(*node), 0);
    // The front engine went with its adapter.
    EXPECT_EQ(engine::live(), 0);
}

}  // namespace

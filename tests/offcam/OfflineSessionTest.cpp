// Node set-up and hardware session creation against the adapter stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MetaRead.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "SessionTestSupport.h"
#include "fastmessage/FastMessageResponder.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "offcamplugin/yuv2yuv/yuvsplit/YuvSplitPlugin.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace {

using offcamadapter::Op;
using sessiontest::TestNode;
using sessiontest::countLines;
using sessiontest::frame;
using sessiontest::nodePrefix;

// The settings reader of this process finds no file: every offline category
// reports.
const auto* const gEnv =
    ::testing::AddGlobalTestEnvironment(new offcamtest::SettingsRoot(nullptr, "qv_session"));

// Turns the create parameters into one line of text, so a whole record is checked with one
// EXPECT_EQ and a mismatch prints both sides in full. The three callbacks appear as 1 or 0,
// according to whether they are the base's static functions, since raw code addresses would tell a
// reader little.
std::string describe(const adapter::PostProcCreateParams& p) {
    std::ostringstream s;
    // std::hex stays in force on the stream until it is undone, so std::dec must follow
    // operationMode or the later numbers would print in hexadecimal too.
    s << "inputNum=" << p.inputNum << " outputNum=" << p.outputNum << " cameraId=" << p.cameraId
      << " processMode=" << p.processMode << " modeType=" << p.modeType << std::hex
      << " operationMode=0x" << p.operationMode << std::dec << " appModule=" << p.appModule
      << " nodeProcessMode=" << p.nodeProcessMode << " defaultProcessMode=" << p.defaultProcessMode
      << " plugin=" << p.plugin
      << " requestCb=" << (p.requestStreamBufferCb == &OfflineCamBase::requestStreamBufferCb)
      << " preRequestCb=" << (p.preRequestStreamBufferCb == &OfflineCamBase::preRequestStreamBufferCb)
      << " resultCb=" << (p.processResultCb == &OfflineCamBase::processResultCb);
    return s.str();
}

// Writes the tag as one int32. The ASSERT macros leave just this helper when they fail; the
// calling test runs on, already marked as failed.
void setAppModule(QvMetadata& meta, int32_t value) {
    uint32_t tag = 0;
    ASSERT_EQ(QvMetadata::getTagFromName("velora.app.module", &tag), 0);
    ASSERT_EQ(meta.update(tag, &value, 1), 0);
}

// The adapter's calls and scripted answers, the fastmessage responders and the captured log belong
// to the process, not to a test. The fixture resets them so that counts in a test start from zero.
class Session : public ::testing::Test {
protected:
    void SetUp() override {
        offcamadapter::resetAll();
        fastmessage::clearResponders();
        fastmessage::clearRecordedRequests();
        qvdebug::LogCapture::instance().reset();
    }
    // Scripted adapter answers and responders must not reach tests outside this fixture. Recorded
    // requests and the log stay until the next SetUp clears them.
    void TearDown() override {
        offcamadapter::resetAll();
        fastmessage::clearResponders();
    }

    // A node set up without a session (process mode 0).
    void initLazy(OfflineCamBase& node, const std::string& name = "Y2YSplitInstance0",
                  uint32_t opMode = 0x8001) {
        // The creation is left to a later preProcess or onProcessRequest, which the test calls
        // itself. ci ends with this helper while the node lives on in the test.
        CreateInfo ci = qvtest::makeCreateInfo(name, opMode, 0);
        ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
    }

    // Builds the argument of preProcess; the map keys are the host's port ids. Each call makes a
    // new metadata object, so tests can check by pointer that the same object is passed along.
    static PreProcessInfo formats(std::map<uint32_t, QvaFrameInfo> in,
                                  std::map<uint32_t, QvaFrameInfo> out) {
        PreProcessInfo info;
        info.inputFormats = std::move(in);
        info.outputFormats = std::move(out);
        info.metadata = std::make_shared<QvMetadata>(false);
        return info;
    }

    // A fixture member outlives the nodes, which are locals of the test bodies, so the interface
    // given to initialize is still there when a node is destroyed.
    qvtest::FakeHost host;
};

// A null CreateInfo is refused with -1 and one error line, before the adapter is touched.
TEST_F(Session, InitializeWithoutCreateInfo) {
    TestNode node;
    EXPECT_EQ(node.initialize(nullptr, host.nodeInterface()), -1);
    EXPECT_EQ(countLines('E', "CreateInfo is NULL"), 1u);
    EXPECT_EQ(offcamadapter::calls().size(), 0u);
}

// Process mode 1 makes initialize create the session at once, so the adapter already holds the
// create parameters when initialize returns. The port counts come from the sizes of the format
// maps: one input and two outputs here.
TEST_F(Session, SplitLeafHandsOverItsCreateParameters) {
    YuvSplitPlugin node;
    CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 1);
    // The two camera ids differ so that the result shows which one is used: 3 reaches the create
    // parameters, the framework's 1 does not.
    ci.logicalCameraId = 3;
    ci.frameworkCameraId = 1;
    setAppModule(*ci.sessionMetadata, 205);
    ci.inputFormats[0] = frame(35, 4000, 3000, 0);
    ci.outputFormats[0] = frame(35, 4000, 3000);
    ci.outputFormats[1] = frame(35, 1920, 1080);
    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);

    adapter::PostProcCreateParams expected;
    expected.inputNum = 1;
    expected.outputNum = 2;
    expected.cameraId = 3;
    expected.processMode = 6;
    expected.modeType = 19;
    expected.operationMode = 0x8001;
    expected.appModule = 205;
    expected.nodeProcessMode = 1;
    expected.defaultProcessMode = false;
    // The plugin is handed over as a pointer to the base, and the lookup below uses the same cast.
    // A base pointer need not equal the leaf's address, so both places must convert alike.
    expected.plugin = static_cast<OfflineCamBase*>(&node);
    expected.requestStreamBufferCb = &OfflineCamBase::requestStreamBufferCb;
    expected.preRequestStreamBufferCb = &OfflineCamBase::preRequestStreamBufferCb;
    expected.processResultCb = &OfflineCamBase::processResultCb;
    const auto got = offcamadapter::lastCreateParams(static_cast<OfflineCamBase*>(&node));
    // The optional must be checked with ASSERT, since the next line dereferences it.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(describe(*got), describe(expected));
    EXPECT_EQ(ci.inputFormats[0].cameraId, 3u);  // written into the host's record
    EXPECT_TRUE(node.isPreProcessed());
}

// One way of storing the module tag, with the two results it must give: the full number in the
// create parameters and the byte the node keeps. For 0x1CD (461) these are 461 and the low byte
// 0xCD (205).
struct AppModuleCase {
    const char* name;
    enum { Absent, Int32, Byte, NullMeta } kind;
    int32_t value;
    uint32_t createParam;
    uint8_t nodeByte;
};

class AppModule : public Session, public ::testing::WithParamInterface<AppModuleCase> {};

// Process mode 0 suffices here: initialize fills the create parameters even when it does not
// create a session.
TEST_P(AppModule, ReadByTheEntrysType) {
    const AppModuleCase& c = GetParam();
    TestNode node;
    CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 0);
    uint32_t tag = 0;
    ASSERT_EQ(QvMetadata::getTagFromName("velora.app.module", &tag), 0);
    // Absent has no branch: the session metadata is there but holds no module entry. NullMeta
    // takes away the metadata object itself.
    if (c.kind == AppModuleCase::Int32) {
        setAppModule(*ci.sessionMetadata, c.value);
    } else if (c.kind == AppModuleCase::Byte) {
        const uint8_t b = static_cast<uint8_t>(c.value);
        // updateRaw takes the type from the caller, so the entry is a byte although setAppModule
        // stores the same tag as an int32. The node must look at the entry's type before reading
        // it, as a four-byte read would go past one byte of data.
        ci.sessionMetadata->updateRaw(tag, TYPE_BYTE, &b, 1);
    } else if (c.kind == AppModuleCase::NullMeta) {
        ci.sessionMetadata.reset();
    }
    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);

    EXPECT_EQ(node.createParams().appModule, c.createParam);
    EXPECT_EQ(node.appModule(), c.nodeByte);
    // Holds for the null case as well: without session metadata from the host the node still ends
    // up with an object of its own, and the module reads as 0.
    ASSERT_NE(node.sessionMeta(), nullptr);
    EXPECT_NE(node.sessionMeta(), ci.sessionMetadata);  // the node's own copy
    // The copy carries the entry over when there was one, and reading an absent tag must not add
    // it.
    EXPECT_EQ(node.sessionMeta()->find(tag).count, c.kind == AppModuleCase::Int32 ||
                                                           c.kind == AppModuleCase::Byte
                                                       ? 1u
                                                       : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppModule,
    ::testing::Values(AppModuleCase{"int32", AppModuleCase::Int32, 205, 205, 205},
                      AppModuleCase{"int32_above_a_byte", AppModuleCase::Int32, 0x1CD, 0x1CD, 0xCD},
                      AppModuleCase{"byte", AppModuleCase::Byte, 188, 188, 188},
                      AppModuleCase{"absent", AppModuleCase::Absent, 0, 0, 0},
                      AppModuleCase{"null_session_metadata", AppModuleCase::NullMeta, 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A pipeline name and process mode, with whether initialize must create the session from them.
struct MarkerCase {
    const char* pipeline;
    uint32_t processMode;
    bool createsAtInitialize;
};

class Markers : public Session, public ::testing::WithParamInterface<MarkerCase> {};

// Creation at initialize needs process mode 1 and a pipeline name without a marker. A node that
// does not create leaves the adapter and the host's port records untouched.
TEST_P(Markers, DecideWhetherInitializeCreatesTheSession) {
    const MarkerCase& c = GetParam();
    TestNode node;
    CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, c.processMode);
    ci.pipelineName = c.pipeline;
    ci.logicalCameraId = 4;
    // The ports start with camera 9 while the logical camera is 4, so the id shows whether
    // initialize rewrote the record: 4 after a creation, still 9 without one.
    ci.inputFormats[0] = frame(35, 4000, 3000, 9);
    ci.outputFormats[0] = frame(35, 4000, 3000, 9);
    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);

    EXPECT_EQ(offcamadapter::count(Op::Create), c.createsAtInitialize ? 1u : 0u);
    // Creating the session and sending the template go together: both happen once or neither does.
    EXPECT_EQ(offcamadapter::count(Op::PreProcess), c.createsAtInitialize ? 1u : 0u);
    EXPECT_EQ(node.isPreProcessed(), c.createsAtInitialize);
    EXPECT_EQ(ci.inputFormats[0].cameraId, c.createsAtInitialize ? 4u : 9u);
    if (c.createsAtInitialize) {
        const auto templ = offcamadapter::lastPreProcessParams(&node);
        ASSERT_TRUE(templ.has_value());
        ASSERT_EQ(templ->inputs.count(0), 1u);
        EXPECT_EQ(templ->inputs.at(0).at(0).cameraId, 4u);
        // The template carries the host's own session metadata object as its main metadata, not
        // the node's copy.
        EXPECT_EQ(templ->mainMetadata, ci.sessionMetadata);
    }
}

// A marker counts inside a longer name too, as the row with an x at both ends shows. With process
// mode 0 the name makes no difference: even plain Snapshot, which creates in mode 1, waits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Markers,
    ::testing::Values(MarkerCase{"RearMagicWandVideo", 1, false},
                      MarkerCase{"SnapshotCineLookYuv", 1, false},
                      MarkerCase{"xFrontMagicWandVideoX", 1, false},
                      MarkerCase{"YuvLongExposure", 1, false},
                      MarkerCase{"SnapshotCinelook", 1, true},  // case matters
                      MarkerCase{"Snapshot", 1, true},
                      MarkerCase{"RearMagicWandVideo", 0, false},
                      MarkerCase{"SnapshotCineLookYuv", 0, false},
                      MarkerCase{"xFrontMagicWandVideoX", 0, false},
                      MarkerCase{"YuvLongExposure", 0, false},
                      MarkerCase{"Snapshot", 0, false}));

// A port map that is empty on either side is no error: preProcess answers 0 without a session and
// without calling the adapter. A caller can't tell from the 0 that a session exists;
// isPreProcessed tells it.
TEST_F(Session, PreProcessWithoutInputOrOutputPorts) {
    TestNode node;
    initLazy(node);
    EXPECT_EQ(node.preProcess(formats({}, {{0, frame(35, 64, 64)}})), 0);
    EXPECT_EQ(node.preProcess(formats({{0, frame(35, 64, 64)}}, {})), 0);
    EXPECT_EQ(offcamadapter::calls().size(), 0u);
    EXPECT_FALSE(node.isPreProcessed());
}

// A second preProcess answers 0 and leaves the session alone, yet it still logs its ports and its
// result.
TEST_F(Session, PreProcessOnAnExistingSession) {
    TestNode node;
    initLazy(node);
    const PreProcessInfo info = formats({{0, frame(35, 64, 64)}}, {{0, frame(35, 64, 64)}});
    ASSERT_EQ(node.preProcess(info), 0);
    ASSERT_TRUE(node.isPreProcessed());
    // The call count is taken, and the log emptied, after the first preProcess, so what is checked
    // below comes from the second one.
    const size_t callsBefore = offcamadapter::calls().size();
    qvdebug::LogCapture::instance().reset();

    EXPECT_EQ(node.preProcess(info), 0);
    EXPECT_EQ(offcamadapter::calls().size(), callsBefore);
    EXPECT_EQ(countLines('I', nodePrefix("Y2YSplitInstance0", &node) + " X result 0"), 1u);
    // The port lines are preProcess's own; this base labels both directions as input.
    for (const char* line : {"[INPUTINFO][Y2YSplitInstance0] input portId:0 ",
                             "[INPUTINFO][Y2YSplitInstance0] output portId:0 "}) {
        EXPECT_EQ(offcamtest::loggingFunctions('I', line), std::vector<std::string>{"preProcess"})
            << line;
    }
}

// A failed creation gives -1 whatever the adapter's code was (5 here), and the template is not
// sent because there is no session to take it. The node keeps nothing that would block the next
// attempt.
TEST_F(Session, PreProcessWhenCreateFails) {
    TestNode node;
    initLazy(node);
    offcamadapter::setCreateAnswer(5);
    const PreProcessInfo info = formats({{0, frame(35, 64, 64)}}, {{0, frame(35, 64, 64)}});
    EXPECT_EQ(node.preProcess(info), -1);
    EXPECT_FALSE(node.isPreProcessed());
    EXPECT_EQ(offcamadapter::count(Op::PreProcess), 0u);
    EXPECT_EQ(countLines('I', "ChiPostProc create failed"), 1u);

    offcamadapter::setCreateAnswer(0);  // a later attempt may succeed
    EXPECT_EQ(node.preProcess(info), 0);
    EXPECT_TRUE(node.isPreProcessed());
}

// Unlike a creation failure, the adapter's answer to the template is returned as it is: 7 comes
// back as 7. isPreProcessed therefore says that a session exists, not that preProcess succeeded.
TEST_F(Session, PreProcessPassesTheAdaptersAnswerOn) {
    TestNode node;
    initLazy(node);
    offcamadapter::setPreProcessAnswer(7);
    EXPECT_EQ(node.preProcess(formats({{0, frame(35, 64, 64)}}, {{0, frame(35, 64, 64)}})), 7);
    EXPECT_TRUE(node.isPreProcessed());  // the session stays
}

// The template numbers its inputs 0, 1 and so on up to the input count and looks each number up
// among the host's ports. With host ports 0 and 2 the count is 2, so entry 1 finds no port and the
// description given for port 2 is not used.
TEST_F(Session, TemplateDescribesConsecutivePorts) {
    TestNode node;
    initLazy(node);
    PreProcessInfo info = formats({{0, frame(35, 4000, 3000, 2)}, {2, frame(54, 1000, 750, 5)}},
                                  {{0, frame(17, 4000, 3000, 2)}});
    ASSERT_EQ(node.preProcess(info), 0);

    const auto created = offcamadapter::lastCreateParams(&node);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->inputNum, 2u);
    EXPECT_EQ(created->outputNum, 1u);
    // The camera comes from input port 0, which has 2; the 5 of port 2 plays no part.
    EXPECT_EQ(created->cameraId, 2u);

    const auto templ = offcamadapter::lastPreProcessParams(&node);
    ASSERT_TRUE(templ.has_value());
    ASSERT_EQ(templ->inputs.size(), 2u);
    ASSERT_EQ(templ->inputs.count(1), 1u);  // port 1, not the host's port 2
    const auto& in0 = templ->inputs.at(0);
    const auto& in1 = templ->inputs.at(1);
    ASSERT_EQ(in0.size(), 1u);
    ASSERT_EQ(in1.size(), 1u);
    EXPECT_EQ(in0[0].format, 35u);
    EXPECT_EQ(in0[0].width, 4000u);
    EXPECT_EQ(in0[0].height, 3000u);
    EXPECT_EQ(in0[0].cameraId, 2u);
    // The bpp expected from the test node is the format plus one: 35 gives 36, and the default
    // port's format 0 gives 1.
    EXPECT_EQ(in0[0].bpp, 36u);
    // Port 1 is a default port description.
    EXPECT_EQ(in1[0].format, 0u);
    EXPECT_EQ(in1[0].width, 0u);
    EXPECT_EQ(in1[0].height, 0u);
    EXPECT_EQ(in1[0].cameraId, 0u);
    EXPECT_EQ(in1[0].bpp, 1u);
    ASSERT_EQ(templ->outputs.size(), 1u);
    EXPECT_EQ(templ->outputs.at(0).format, 17u);
    EXPECT_EQ(templ->outputs.at(0).width, 4000u);
    EXPECT_EQ(templ->outputs.at(0).height, 3000u);
    EXPECT_EQ(templ->processCameraId, 2);
    EXPECT_TRUE(templ->defaultProcessMode);
    // The main metadata is the caller's object, while the session metadata is the copy the node
    // made in initialize.
    EXPECT_EQ(templ->mainMetadata, info.metadata);
    EXPECT_EQ(templ->sessionMetadata, node.sessionMeta());
    // There are two bpp calls for two inputs and one output, flagged as made for preProcess and
    // given the caller's metadata.
    ASSERT_EQ(node.bppCalls.size(), 2u);
    for (const auto& call : node.bppCalls) {
        EXPECT_TRUE(call.isPreProcess);
        EXPECT_EQ(call.meta, info.metadata);
    }
}

// An operation mode and instance name, with whether preProcess must keep its argument.
struct SavedCase {
    uint32_t opMode;
    const char* instance;
    bool saved;
};

class SavedPreProcess : public Session, public ::testing::WithParamInterface<SavedCase> {};

// The node keeps a copy of its PreProcessInfo when both the operation mode and the full instance
// name match; otherwise the saved record stays in its default state. The call itself succeeds
// either way.
TEST_P(SavedPreProcess, KeptOnlyForTheSensorModeNode) {
    const SavedCase& c = GetParam();
    TestNode node;
    initLazy(node, c.instance, c.opMode);
    PreProcessInfo info = formats({{0, frame(35, 64, 48, 1)}}, {{3, frame(35, 32, 24)}});
    // A recognisable number in a field the session does not need shows that the whole record is
    // copied, not just the port maps.
    info.reserved64 = 0x1234;
    ASSERT_EQ(node.preProcess(info), 0);

    const PreProcessInfo& saved = node.savedPreProcessInfo();
    EXPECT_EQ(saved.metadata, c.saved ? info.metadata : nullptr);
    EXPECT_EQ(saved.reserved64, c.saved ? 0x1234u : 0u);
    EXPECT_EQ(saved.inputFormats.size(), c.saved ? 1u : 0u);
    // An ASSERT, because begin() is dereferenced below and must not be on an empty map. Port id 3
    // must survive as the key, in contrast to the template, which renumbers its ports.
    ASSERT_EQ(saved.outputFormats.size(), c.saved ? 1u : 0u);
    if (c.saved) {
        EXPECT_EQ(saved.outputFormats.begin()->first, 3u);
    }
}

// One row matches; the others each miss on one point: another instance number, an extra leading
// letter, another operation mode. The name is thus compared whole, not searched for.
INSTANTIATE_TEST_SUITE_P(Cases, SavedPreProcess,
                         ::testing::Values(SavedCase{0x900D, "BayerRaw2YuvInstance0", true},
                                           SavedCase{0x900D, "BayerRaw2YuvInstance1", false},
                                           SavedCase{0x900D, "xBayerRaw2YuvInstance0", false},
                                           SavedCase{0x9004, "BayerRaw2YuvInstance0", false}));

// Flushing lasts until reset (Flush tests) or the next initialize.
TEST_F(Session, InitializeClearsTheFlushState) {
    TestNode node;
    initLazy(node);
    node.setFlushing();
    // Shows that flushing is really in force, with the request answered by 1; otherwise the 0 at
    // the end would prove nothing.
    ASSERT_EQ(node.onProcessRequest(1, 1, 1), 1);
    CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 0);
    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
    EXPECT_EQ(node.onProcessRequest(2, 1, 1), 0);
}

// Without a preProcess there are no port maps to count, so the first request supplies the numbers:
// 2 inputs and 3 outputs. Frame 6 has other counts, but the session exists by then and is used as
// it is.
TEST_F(Session, LazyCreationUsesTheRequestsCounts) {
    TestNode node;
    initLazy(node);
    EXPECT_EQ(node.onProcessRequest(5, 2, 3), 0);
    EXPECT_EQ(node.onProcessRequest(6, 1, 1), 0);
    EXPECT_EQ(offcamadapter::count(Op::Create), 1u);
    const auto created = offcamadapter::lastCreateParams(&node);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->inputNum, 2u);
    EXPECT_EQ(created->outputNum, 3u);
    EXPECT_TRUE(created->defaultProcessMode);
    EXPECT_EQ(countLines('I', nodePrefix("Y2YSplitInstance0", &node) +
                                  " frame:5 need to wait create offlinecameraseession"),
              1u);
}

// When the session can't be created, the request returns 1 and its frame is still recorded as
// finished.
TEST_F(Session, FailedLazyCreationFinishesTheFrame) {
    TestNode node;
    initLazy(node);
    offcamadapter::setCreateAnswer(1);
    for (uint32_t frameNum = 1; frameNum <= 9; ++frameNum) {
        EXPECT_EQ(node.onProcessRequest(frameNum, 1, 1), 1);
    }
    EXPECT_EQ(offcamadapter::count(Op::Create), 9u);  // every request tries again
    // The record holds the last eight frames: the ninth failure pushes frame 1 out, which leaves 2
    // to 9.
    EXPECT_EQ(node.finished(), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(countLines('E', nodePrefix("Y2YSplitInstance0", &node) +
                                  " frame:9 CameraPostProc_Create failed!"),
              1u);
    EXPECT_FALSE(node.isPreProcessed());
}

// With process mode 1 a first initialize creates the session; the second finds it and must not
// create another. The flush state and the marks of flushed frames are cleared all the same.
TEST_F(Session, InitializeAgainKeepsTheSession) {
    TestNode node;
    CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 1);
    ci.inputFormats[0] = frame(35, 64, 64);
    ci.outputFormats[0] = frame(35, 64, 64);
    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
    ASSERT_TRUE(node.isPreProcessed());
    node.setFlushing();
    node.markFlushed(4);

    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
    EXPECT_TRUE(node.isPreProcessed());
    EXPECT_EQ(offcamadapter::count(Op::Create), 1u);
    EXPECT_FALSE(node.flushing());
    EXPECT_FALSE(node.isMarkedFlushed(4));
}

// The node's report goes out where the session is made: after a successful
// creation in preProcess, before the creation attempt of a lazy one.
struct ReportCase {
    const char* name;
    bool lazy;
    int createAnswer;
    size_t reports;
};

// Covers both places that make a session, with a creation that succeeds and one that fails.
class ResourceReportOnCreation : public Session,
                                 public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ResourceReportOnCreation, SentWhereTheSessionIsMade) {
    const ReportCase& c = GetParam();
    // Gives the node's request to the statistics service an answer; the reply's numbers are not
    // checked here.
    fastmessage::setResponder("service.icpnum.stats", [](const fastmessage::message_arguments_t_&) {
        fastmessage::ServiceReply reply;
        reply.status = 3;
        reply.args.set("ICPNum", 2);
        return reply;
    });
    TestNode node;
    CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 0);
    ci.componentName = "com.velora.node.offlinecam";
    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
    offcamadapter::setCreateAnswer(c.createAnswer);

    // The return values are not checked because they differ by row: a failed creation gives -1
    // from preProcess and 1 from onProcessRequest.
    if (c.lazy) {
        node.onProcessRequest(1, 1, 1);
    } else {
        node.preProcess(formats({{0, frame(35, 64, 64)}}, {{0, frame(35, 64, 64)}}));
    }

    // A report shows up twice, as a recorded service request and as a result at the host, so both
    // counts must agree.
    EXPECT_EQ(fastmessage::recordedRequests().size(), c.reports);
    EXPECT_EQ(host.count(qvtest::HostCall::Result), c.reports);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResourceReportOnCreation,
                         ::testing::Values(ReportCase{"preprocess_created", false, 0, 1},
                                           ReportCase{"preprocess_failed", false, 1, 0},
                                           ReportCase{"lazy_created", true, 0, 1},
                                           ReportCase{"lazy_failed", true, 1, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// Node set-up and the library session: initialize, preProcess, the lazy
// creation, flush, destroy and reset against the feature-library stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IspTestSupport.h"

namespace isptest {
namespace {

using offlinefeature::Op;

// The tests start from a node that is not yet initialized. Those that depend on the creation data
// call initialize themselves, the others go through the fixture's init.
class IspSessionTest : public IspFixture {};

TEST_F(IspSessionTest, InitializeWithoutCreateInfoFails) {
    EXPECT_EQ(node.initialize(nullptr, host.nodeInterface()), -1);
    EXPECT_EQ(countLines('E', "CreateInfo is NULL"), 1u);
    // The refusal comes before the node's own initialization step is reached.
    EXPECT_EQ(node.initializations, 0);
}

TEST_F(IspSessionTest, InitializeFillsCreateParamsAndCopiesSessionMetadata) {
    CreateInfo ci = qvtest::makeCreateInfo("Y2YEisInstance0", 0x8002, 0);
    ci.logicalCameraId = 3;
    const int32_t module = 5;
    ci.sessionMetadata->update(tagId("velora.app.module"), &module, 1);
    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);

    const PostProcCreateParams& p = node.createParams();
    EXPECT_EQ(p.processMode, 7u);
    EXPECT_EQ(p.modeType, 26u);
    EXPECT_EQ(p.operationMode, 0x8002u);
    // The library's camera is the logical camera of the creation data.
    EXPECT_EQ(p.cameraId, 3u);
    EXPECT_TRUE(p.defaultProcessMode);
    EXPECT_EQ(p.inputNum, 0u);
    // The library hands this pointer back to the static callbacks, which find their node through
    // it. It has to be the base class pointer, because that is the type they work with.
    EXPECT_EQ(p.plugin, static_cast<OfflineISPBase*>(&node));
    EXPECT_EQ(p.requestStreamBufferCb, &OfflineISPBase::requestStreamBufferCb);
    EXPECT_EQ(p.preRequestStreamBufferCb, &OfflineISPBase::preRequestStreamBufferCb);
    EXPECT_EQ(node.appModule(), 5);
    // The node's own copy, not the host's container.
    ASSERT_NE(node.sessionSettings(), nullptr);
    // A different object with the same entry: the node's settings do not depend on what the host
    // later does with its container.
    EXPECT_NE(node.sessionSettings(), ci.sessionMetadata);
    EXPECT_EQ(node.sessionSettings()->find(tagId("velora.app.module")).count, 1u);

    bool logged = false;
    for (const auto& r : qvdebug::LogCapture::instance().catches()) {
        // The metadata address follows the colon and differs between runs, so only the start of
        // the text is compared.
        logged |= r.group == qvdebug::kGroupInit && r.level == 'I' &&
                  r.text.rfind("[OfflineISPBase] initialize m_pSessionSettings QvMeta:", 0) == 0;
    }
    EXPECT_TRUE(logged);
}

// The satellite preview and long exposure pipelines put off the session although mode 1 asks for
// an early one, and initialize then writes no summary line. With mode 0 there is nothing to put
// off: the summary is written, and the session waits for a later call. RearSnapshot carries no
// marker and gets its session at once.
TEST_F(IspSessionTest, DeferringMarkersAndProcessMode) {
    struct Case {
        const char* pipeline;
        uint32_t processMode;
        bool preProcessed;
        bool summary;
    } cases[] = {
        {"RearSatPreviewPipeline", 1, false, false},
        {"RearSatPreviewPipeline", 0, false, true},
        {"LongExposureShot", 1, false, false},
        {"RearSnapshot", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pipeline) + " mode " + std::to_string(c.processMode));
        // The creation and summary counts below are meant per case, so calls and log lines of the
        // previous one are dropped first.
        offlinefeature::resetAll();
        qvdebug::LogCapture::instance().reset();
        TestIspNode n;
        CreateInfo ci = qvtest::makeCreateInfo("Y2YEisInstance0", 0x8002, c.processMode);
        ci.pipelineName = c.pipeline;
        ci.inputFormats[0] = frameInfo(35, 64, 32);
        ci.outputFormats[0] = frameInfo(35, 32, 16);
        ASSERT_EQ(n.initialize(&ci, host.nodeInterface()), 0);
        EXPECT_EQ(count(Op::Create), c.preProcessed ? 1u : 0u);
        EXPECT_EQ(n.isPreProcessed(), c.preProcessed);
        size_t summaries = 0;
        for (const auto& r : qvdebug::LogCapture::instance().catches()) {
            // Adds 1 for each line that initialize logged with the word processMode in it.
            summaries += r.func == "initialize" && r.text.find("processMode") != std::string::npos;
        }
        EXPECT_EQ(summaries, c.summary ? 1u : 0u);
        n.destroy();
    }
}

TEST_F(IspSessionTest, EarlySessionInsertsPortZeroIntoHostFormats) {
    CreateInfo ci = qvtest::makeCreateInfo("Y2YEisInstance0", 0x8002, 1);
    ci.logicalCameraId = 4;
    // The host describes input port 1 only. Initialize adds the missing port 0 to the host's own
    // map, with the logical camera 4 and no size.
    ci.inputFormats[1] = frameInfo(35, 64, 32, 9);
    ci.outputFormats[0] = frameInfo(35, 32, 16);
    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);

    // Asserted before the brackets are used, because reading a missing key with them would insert
    // it and hide the fault.
    ASSERT_EQ(ci.inputFormats.count(0), 1u);
    EXPECT_EQ(ci.inputFormats[0].cameraId, 4u);
    EXPECT_EQ(ci.inputFormats[0].width, 0u);
    ASSERT_NE(node.session(), nullptr);
    auto created = offlinefeature::createParams(node.session());
    ASSERT_TRUE(created.has_value());
    // The inserted port 0 counts as well: it and the host's port 1 make 2 inputs.
    EXPECT_EQ(created->inputNum, 2u);
    EXPECT_EQ(created->outputNum, 1u);
    EXPECT_EQ(created->cameraId, 4u);
}

// For this instance preProcess answers 0 without touching the library. The first request then
// creates the session on demand and goes straight to processing, with no preparation in between.
TEST_F(IspSessionTest, SecondSplitInstanceCreatesAtFirstRequestWithoutPreProcess) {
    init(node, "Y2YSplitInstance1");
    PreProcessInfo info;
    info.inputFormats[0] = frameInfo(35, 64, 32);
    info.outputFormats[0] = frameInfo(35, 32, 16);
    EXPECT_EQ(node.preProcess(info), 0);
    EXPECT_EQ(countLines('I', "diable Y2YSplitInstance1 preprocess"), 1u);
    EXPECT_EQ(count(Op::Create), 0u);

    ProcessRequestInfo r = request(1);
    EXPECT_EQ(node.processRequest(&r), 0);
    EXPECT_EQ(count(Op::Create), 1u);
    EXPECT_EQ(count(Op::PreProcess), 0u);
    EXPECT_EQ(count(Op::Process), 1u);
}

TEST_F(IspSessionTest, PreProcessDescribesPortsByNumber) {
    init(node);
    PreProcessInfo info;
    info.inputFormats[0] = frameInfo(35, 64, 32, 2);
    info.inputFormats[2] = frameInfo(54, 48, 24, 5);
    info.outputFormats[0] = frameInfo(35, 32, 16, 2);
    info.metadata = someMeta();
    offlinefeature::setPreProcessAnswer(0);
    EXPECT_EQ(node.preProcess(info), 0);

    ASSERT_NE(node.session(), nullptr);
    auto desc = offlinefeature::preProcessParams(node.session());
    ASSERT_TRUE(desc.has_value());
    ASSERT_EQ(desc->inputs.size(), 2u);
    ASSERT_EQ(desc->inputs.count(0), 1u);
    ASSERT_EQ(desc->inputs.count(1), 1u);
    EXPECT_EQ(desc->inputs.count(2), 0u);
    EXPECT_EQ(desc->inputs[0].front().width, 64u);
    EXPECT_EQ(desc->inputs[0].front().bpp, 8);
    EXPECT_EQ(desc->inputs[1].front().format, 0u);  // the default entry of port 1
    EXPECT_EQ(desc->processCameraId, 2);
    EXPECT_EQ(desc->frameNum, 0u);
    EXPECT_EQ(desc->mainMetadata, info.metadata);
    EXPECT_EQ(desc->sessionMetadata, node.sessionSettings());
    EXPECT_EQ(desc->outputs.at(0).width, 32u);
    // The port lines are preProcess's own.
    const std::vector<std::string> twice{"preProcess", "preProcess"};
    EXPECT_EQ(offcamtest::loggingFunctions('I', "[INPUTINFO][Y2YEisInstance0] input portId:"), twice);
    EXPECT_EQ(offcamtest::loggingFunctions('I', "[OUTPUTINFO][Y2YEisInstance0] output portId:0 "),
              std::vector<std::string>{"preProcess"});
}

TEST_F(IspSessionTest, SecondPreProcessFindsTheSession) {
    init(node);
    PreProcessInfo info;
    info.inputFormats[0] = frameInfo(35, 64, 32);
    info.outputFormats[0] = frameInfo(35, 32, 16);
    offlinefeature::setPreProcessAnswer(0);
    ASSERT_EQ(node.preProcess(info), 0);
    // If the library were asked again, the second call would answer 7. It answers 0 because the
    // existing session ends the work early.
    offlinefeature::setPreProcessAnswer(7);
    EXPECT_EQ(node.preProcess(info), 0);
    EXPECT_EQ(count(Op::Create), 1u);
    EXPECT_EQ(count(Op::PreProcess), 1u);
    char handle[32];
    // The log prints the session with the same pointer format, so two matching lines also prove
    // that both calls ended with the same session.
    std::snprintf(handle, sizeof(handle), "%p", node.session());
    EXPECT_EQ(countLines('I', nodePrefix("Y2YEisInstance0", &node) + " X mPostProc: " + handle +
                                  " result 0"),
              2u);
}

TEST_F(IspSessionTest, PreProcessAnswersAndFailures) {
    init(node);
    PreProcessInfo info;
    info.inputFormats[0] = frameInfo(35, 64, 32);
    info.outputFormats[0] = frameInfo(35, 32, 16);

    offlinefeature::setCreateFails(true);
    // A failed creation gives -1 and leaves no session, so the next call can try again.
    EXPECT_EQ(node.preProcess(info), -1);
    EXPECT_EQ(countLines('I', "ChiPostProc create failed"), 1u);
    EXPECT_EQ(node.session(), nullptr);

    // The library's pre-process answer is preProcess's; the session stays.
    offlinefeature::setCreateFails(false);
    offlinefeature::setPreProcessAnswer(5);
    EXPECT_EQ(node.preProcess(info), 5);
    EXPECT_NE(node.session(), nullptr);

    // There are no output formats here. The library would still answer 5, so the 0 means it was
    // not asked.
    PreProcessInfo empty;
    empty.inputFormats = info.inputFormats;
    EXPECT_EQ(node.preProcess(empty), 0);
}

// Outputs shrink to a quarter per side, and the results here fit rounding up to an even number:
// 4000 by 3000 gives 1000 by 750, while 4001 by 3001 gives 1000.25 by 750.25 and ends at 1002 by
// 752. Inputs keep their size.
TEST_F(IspSessionTest, GainMapOutputsAreScaledDown) {
    init(node, "Y2YInstanceGainmap0", 0x80F3);
    PreProcessInfo info;
    info.inputFormats[0] = frameInfo(35, 4000, 3000);
    info.outputFormats[0] = frameInfo(35, 4000, 3000);
    info.outputFormats[1] = frameInfo(35, 4001, 3001);
    ASSERT_EQ(node.preProcess(info), 0);
    auto desc = offlinefeature::preProcessParams(node.session());
    ASSERT_TRUE(desc.has_value());
    EXPECT_EQ(desc->outputs.at(0).width, 1000u);
    EXPECT_EQ(desc->outputs.at(0).height, 750u);
    EXPECT_EQ(desc->outputs.at(1).width, 1002u);
    EXPECT_EQ(desc->outputs.at(1).height, 752u);
    EXPECT_EQ(desc->inputs.at(0).front().width, 4000u);
}

// The library is flushed, and its answer returned, when the flush is forced, a session exists and
// the frame is in process or all frames are meant. The other cases answer -1. Of those, only the
// unseen frame is noted, to be refused when it arrives; a finished frame needs no note.
TEST_F(IspSessionTest, FlushTable) {
    struct Case {
        const char* name;
        uint32_t frame;
        bool forced;
        bool session;
        // Puts the frame into the node's lists after the session is made and before the flush.
        std::function<void(TestIspNode&)> before;
        int answer;
        size_t libraryFlushes;
        std::vector<uint32_t> flushedAfter;
    } cases[] = {
        {"in process", 7, true, true, [](TestIspNode& n) { n.markInProcess(7); }, 9, 1, {}},
        {"finished", 7, true, true, [](TestIspNode& n) { n.markFinished(7); }, -1, 0, {}},
        {"unseen", 7, true, true, [](TestIspNode&) {}, -1, 0, {7}},
        {"all frames", kQvFlushAllFrames, true, true, [](TestIspNode&) {}, 9, 1, {}},
        {"not forced", 7, false, true, [](TestIspNode& n) { n.markInProcess(7); }, -1, 0, {}},
        {"frame 0", 0, true, true, [](TestIspNode& n) { n.markInProcess(0); }, -1, 0, {}},
        {"no session", 7, true, false, [](TestIspNode& n) { n.markInProcess(7); }, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offlinefeature::resetAll();
        // A 9 can be neither the node's own -1 nor a plain success, so it must come from the
        // library.
        offlinefeature::setFlushAnswer(9);
        TestIspNode n;
        init(n);
        if (c.session) {
            // Makes the session without sending a frame to the library.
            ASSERT_EQ(n.onProcessRequest(1, 1, 1), 0);
        }
        c.before(n);
        FlushRequestInfo info{c.frame, c.forced};
        EXPECT_EQ(n.flushRequest(&info), c.answer);
        EXPECT_EQ(count(Op::Flush), c.libraryFlushes);
        EXPECT_EQ(n.flushed(), c.flushedAfter);
        // The lasting flush state belongs to the request for all frames; flushing a single number
        // does not set it.
        EXPECT_EQ(n.flushing(), c.frame == kQvFlushAllFrames);
        n.destroy();
    }
}

TEST_F(IspSessionTest, FlushedFrameIsRefusedOnceAndAllFramesUntilReset) {
    init(node);
    ProcessRequestInfo first = request(1);
    ASSERT_EQ(node.processRequest(&first), 0);

    // Frame 7 has not been seen yet, so the flush leaves a note. The first request with that
    // number is refused and uses the note up, and the second one runs.
    FlushRequestInfo one{7, true};
    EXPECT_EQ(node.flushRequest(&one), -1);
    ProcessRequestInfo seven = request(7);
    EXPECT_EQ(node.processRequest(&seven), 1);
    EXPECT_EQ(countLines('E', nodePrefix("Y2YEisInstance0", &node) +
                                  " in flush state, frame 7 process failed!"),
              1u);
    EXPECT_TRUE(node.flushed().empty());
    ProcessRequestInfo sevenAgain = request(7);
    EXPECT_EQ(node.processRequest(&sevenAgain), 0);

    FlushRequestInfo all{kQvFlushAllFrames, true};
    EXPECT_EQ(node.flushRequest(&all), 0);
    // Two frames are tried because, unlike the note on a single frame, this state is not used up
    // by a refusal. It lasts until reset.
    for (uint32_t f : {8u, 9u}) {
        ProcessRequestInfo r = request(f);
        EXPECT_EQ(node.processRequest(&r), 1);
    }
    // Taken before reset, so the difference of 1 is frame 10 alone.
    const size_t processed = count(Op::Process);
    node.reset();
    ProcessRequestInfo after = request(10);
    EXPECT_EQ(node.processRequest(&after), 0);
    EXPECT_EQ(count(Op::Process), processed + 1);
}

// The ninth frame pushes out the oldest, so frame 1 is gone and the rest stay in order of
// completion.
TEST_F(IspSessionTest, HistoryKeepsTheLastEightFrames) {
    init(node);
    for (uint32_t f = 1; f <= 9; ++f) {
        ProcessRequestInfo r = request(f);
        ASSERT_EQ(node.processRequest(&r), 0);
    }
    EXPECT_EQ(node.finished(), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(node.inProcess().empty());
}

TEST_F(IspSessionTest, FailedLazyCreationRecordsTheFrameAsFinished) {
    init(node);
    offlinefeature::setCreateFails(true);
    ProcessRequestInfo r = request(3);
    EXPECT_EQ(node.processRequest(&r), 1);
    EXPECT_EQ(countLines('E', nodePrefix("Y2YEisInstance0", &node) +
                                  " frame:3 CameraPostProc_Create failed! Due to null mPostProc."),
              1u);
    // The frame counts as finished although it never ran. A later flush of number 3 then leaves no
    // note that would refuse a new frame.
    EXPECT_EQ(node.finished(), std::vector<uint32_t>{3});
    EXPECT_EQ(count(Op::Process), 0u);
}

TEST_F(IspSessionTest, ResetWithoutSessionCallsTheLibraryWithNull) {
    init(node);
    FlushRequestInfo all{kQvFlushAllFrames, true};
    // Gives destroy a session to end, so that the reset below runs on a node that has lost its
    // session.
    ASSERT_EQ(node.onProcessRequest(1, 1, 1), 0);
    node.flushRequest(&all);
    node.destroy();
    ASSERT_TRUE(node.flushing());  // destroy leaves the flag

    node.reset();
    EXPECT_FALSE(node.flushing());
    auto all_calls = offlinefeature::calls();
    ASSERT_FALSE(all_calls.empty());
    EXPECT_EQ(all_calls.back().op, Op::Reset);
    // Reset does not stop at the missing session: the call goes out with a null handle and the
    // flush state is cleared.
    EXPECT_EQ(all_calls.back().handle, nullptr);
}

TEST_F(IspSessionTest, DestroyReleasesThenDestroysOnce) {
    init(node);
    ASSERT_EQ(node.onProcessRequest(1, 1, 1), 0);
    void* handle = node.session();
    // Planted so that destroy has output metadata and history to clear.
    node.setOutputMeta(5, someMeta());
    node.markFinished(5);

    node.destroy();
    EXPECT_EQ(node.session(), nullptr);
    EXPECT_FALSE(node.isPreProcessed());
    std::vector<Op> ops;
    for (const auto& c : offlinefeature::calls()) {
        // A null resource of type 0 is passed along with the session's own handle.
        if (c.op == Op::ReleaseResources) {
            EXPECT_EQ(c.handle, handle);
            EXPECT_EQ(c.resource, nullptr);
            EXPECT_EQ(c.resourceType, 0u);
        }
        // Creation is left out so that the list holds only the calls of the teardown, whose order
        // matters: resources are released while the session still exists.
        if (c.op != Op::Create) ops.push_back(c.op);
    }
    EXPECT_EQ(ops, (std::vector<Op>{Op::ReleaseResources, Op::Destroy}));
    EXPECT_EQ(offlinefeature::liveSessions(), 0u);
    EXPECT_FALSE(node.hasOutputMeta(5));
    EXPECT_TRUE(node.finished().empty());

    // With no session left, a second destroy does not reach the library's destroy again.
    node.destroy();
    EXPECT_EQ(count(Op::Destroy), 1u);
}

TEST_F(IspSessionTest, ResourceReportComesBeforeEachCreationAndAfterTheEnd) {
    init(node);
    // What the library had been asked at each report: creates, destroys.
    std::vector<std::pair<size_t, size_t>> reportsAt;
    // Takes both counts at the moment of the report, which places it before or after the library
    // call next to it.
    node.onReport = [&] { reportsAt.push_back({count(Op::Create), count(Op::Destroy)}); };
    PreProcessInfo info;
    info.inputFormats[0] = frameInfo(35, 64, 32);
    info.outputFormats[0] = frameInfo(35, 32, 16);
    ASSERT_EQ(node.preProcess(info), 0);
    node.destroy();
    ASSERT_EQ(node.onProcessRequest(2, 1, 1), 0);
    node.destroy();
    using Calls = std::vector<std::pair<size_t, size_t>>;
    // Read as pairs of creations and destructions: {0, 0} comes before the first creation and {1,
    // 1} after its end. The second {1, 1} comes before the next creation, and {2, 2} follows the
    // last destroy.
    EXPECT_EQ(reportsAt, (Calls{{0, 0}, {1, 1}, {1, 1}, {2, 2}}));
}

TEST_F(IspSessionTest, TwoNodesShareTheLoaderWithTheirOwnSessions) {
    TestIspNode other;
    init(node);
    init(other, "Y2YEisInstance1");
    ASSERT_EQ(node.onProcessRequest(1, 1, 1), 0);
    ASSERT_EQ(other.onProcessRequest(1, 1, 1), 0);
    EXPECT_NE(node.session(), nullptr);
    EXPECT_NE(other.session(), nullptr);
    EXPECT_NE(node.session(), other.session());
    // Each session carries its own node as plugin, so a buffer request from one session cannot
    // land at the other node.
    EXPECT_EQ(offlinefeature::createParams(other.session())->plugin,
              static_cast<OfflineISPBase*>(&other));
    other.destroy();
}

}  // namespace
}  // namespace isptest

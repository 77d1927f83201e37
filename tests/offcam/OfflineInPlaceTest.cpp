// In-place requests: the tie-mode skip and the refusal the split node gives
// every other one, and the road behind a validation that accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include "QvExifIntf.h"
#include "QvMetadata.h"
#include "SplitTestSupport.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace {

using offcamadapter::Op;
using namespace splittest;

// request() writes this tag into the physical metadata. The expected log line in
// TieModeSkipOrRefusal spells the same tag out as a literal, so the two must change together.
constexpr const char* kTieTag = "com.velora.algo.tieModeControl";
// Tie mode 0 is answered with a skip under this instance name; the table below shows the same
// value refused under another name.
constexpr const char* kTieNode = "Yuv2YuvNV12ForTieInstance0";

// The adapter's calls and scripts, the committed EXIF records and the captured log outlive a
// single test, so SetUp clears them before the body runs. Host and image store are members and
// start fresh with each test.
class InPlace : public ::testing::Test {
protected:
    void SetUp() override {
        offcamadapter::resetAll();
        QvExifMgr::clearCommittedRecords();
        qvdebug::LogCapture::instance().reset();
    }
    void TearDown() override { offcamadapter::resetAll(); }

    // Gives port 0 the same format and size as input and output, 64 x 48. With session false the
    // last argument of makeCreateInfo is 0, and the node is then not yet pre-processed after
    // initialize. The ASSERT leaves only this helper, so after a failure the calling test carries
    // on with a node that was not initialised.
    void init(SplitNode& node, const std::string& name, bool session = true) {
        CreateInfo ci = qvtest::makeCreateInfo(name, 0x8001, session ? 1 : 0);
        ci.inputFormats[0] = frame(35, 64, 48);
        ci.outputFormats[0] = frame(35, 64, 48);
        ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
    }

    // One buffer on port 0 whose physical metadata carries the tie mode
    // (-1: no tag).
    ProcessRequestInfoV2 request(uint32_t frameNum, int tieMode, uint32_t cameraId = 0) {
        ImageParams image = store.make({qvtest::kFormatYUV420, 64, 48});
        image.cameraId = cameraId;
        image.pMetadata = std::make_shared<QvMetadata>(false);
        splittest::setInt(*image.pMetadata, "velora.multiframe.inputNum", {1});
        // A container of its own, apart from pMetadata, so that a test can tell by pointer which
        // of the two the node handed on.
        image.pPhyCamMetadata = std::make_shared<QvMetadata>(false);
        // The test is >= 0 because 0 is a real tie mode that has to be written; -1 leaves the
        // physical container without the tag.
        if (tieMode >= 0) splittest::setInt(*image.pPhyCamMetadata, kTieTag, {tieMode});
        ProcessRequestInfoV2 r;
        r.buffers[0].push_back(image);
        r.frameNum = frameNum;
        // The three numbers differ on purpose: frame 12 gets framework number 112 and time stamp
        // 5012, so a mix-up between them shows in the checks.
        r.fwkFrameNum = frameNum + 100;
        r.timeStamp = 5000 + frameNum;
        r.metadata = image.pMetadata;
        return r;
    }

    // Nodes hold the interface of this host. They are locals of the test bodies and so are
    // destroyed before the fixture's host.
    qvtest::FakeHost host;
    qvtest::ImageStore store;
};

// acceptInPlace stays unset here, so a request that is not skipped ends in the validateRequest
// error and answer 1. Skip and refusal alike must leave the frame lists, the adapter and the EXIF
// records untouched.
TEST_F(InPlace, TieModeSkipOrRefusal) {
    const struct {
        const char* name;
        int tieMode;
        const char* node;
        int answer;
        // With the tag absent two error lines are expected, one for the failed read and one for
        // the refusal. With the tag present but no skip, just the refusal is logged.
        bool skipped, tagMissing;
    } cases[] = {
        {"tag absent", -1, kTieNode, 1, false, true},
        {"0 at the tie node", 0, kTieNode, 0, true, false},
        {"0 at another node", 0, "Y2YSplitInstance0", 1, false, false},
        {"1 at the tie node", 1, kTieNode, 1, false, false},
    };
    for (const auto& c : cases) {
        // countLines looks at the whole capture, so lines of the previous case would be counted
        // too without this reset.
        qvdebug::LogCapture::instance().reset();
        SplitNode node;
        init(node, c.node);
        // Lists that already hold frames 2 and 6 make the later comparison meaningful: an entry
        // that is added, dropped or cleared while frame 9 is handled changes the bookkeeping text.
        node.finishedFrames() = {2};
        node.flushedFrames() = {6};
        const std::string before = node.bookkeeping();
        // Taken after init(), so that calls made during initialisation do not count against the
        // request.
        const size_t adapterCalls = offcamadapter::calls().size();

        ProcessRequestInfoV2 r = request(9, c.tieMode);
        EXPECT_EQ(node.processRequest(&r), c.answer) << c.name;

        // The prefix is built from the OfflineCamBase part of the node, whose address can differ
        // from &node when a class has several bases.
        const std::string prefix = nodePrefix(c.node, static_cast<OfflineCamBase*>(&node));
        EXPECT_EQ(countLines('I', "skip node " + prefix), c.skipped ? 1u : 0u) << c.name;
        EXPECT_EQ(countLines('E', prefix + " get com.velora.algo.tieModeControl fail"),
                  c.tagMissing ? 1u : 0u)
            << c.name;
        EXPECT_EQ(countLines('E', prefix + " validateRequest failed!"), c.skipped ? 0u : 1u) << c.name;
        EXPECT_EQ(node.bookkeeping(), before) << c.name;
        EXPECT_EQ(offcamadapter::calls().size(), adapterCalls) << c.name;
        EXPECT_EQ(QvExifMgr::committedCount(), 0u) << c.name;
    }
}

// Covers a request with no port, a port without images and a null request. The three are answered
// 1 and none reaches the adapter.
TEST_F(InPlace, RequestWithoutImagesIsRefused) {
    SplitNode node;
    // Validation is set to accept, so the refusals below come from the missing images and not from
    // the split node's usual answer.
    node.acceptInPlace = true;
    init(node, kTieNode);
    ProcessRequestInfoV2 noPorts;
    ProcessRequestInfoV2 emptyPort;
    // Subscripting alone creates port 0 with an empty image list.
    emptyPort.buffers[0];
    EXPECT_EQ(node.processRequest(&noPorts), 1);
    EXPECT_EQ(node.processRequest(&emptyPort), 1);
    // The cast gives the null pointer a type, which keeps overload resolution on the V2 request.
    EXPECT_EQ(node.processRequest(static_cast<ProcessRequestInfoV2*>(nullptr)), 1);
    EXPECT_EQ(offcamadapter::count(Op::Process), 0u);
}

// The null check covers a key that the record lacks, and the type check comes before std::get,
// which throws when the variant holds another type.
bool isText(const QvExifMgr::ExifValue* v, const std::string& text) {
    return v != nullptr && std::holds_alternative<std::string>(*v) && std::get<std::string>(*v) == text;
}

// Runs one frame for each adapter answer. 0 and 2 give the caller 0, and 1 is passed on as 1. The
// checks that follow are the same for the three, so a request answered 1 also leaves a committed
// record and a finished frame.
TEST_F(InPlace, AcceptedRequestRunsAndFinishesInPlace) {
    host.setProcTime(42);
    const struct {
        const char* name;
        int adapterAnswer;
        int answer;
    } cases[] = {{"done", 0, 0}, {"failed", 1, 1}, {"still processing", 2, 0}};
    for (const auto& c : cases) {
        // SetUp runs once per test and not once per case, so calls, records and host events are
        // cleared here. Otherwise the size checks of 1 would count earlier cases as well.
        offcamadapter::resetAll();
        QvExifMgr::clearCommittedRecords();
        host.clearEvents();
        offcamadapter::FrameScript script;
        script.answer = c.adapterAnswer;
        // The script is keyed by frame number and has to be in place before processRequest hands
        // frame 12 to the adapter.
        offcamadapter::script(12, script);
        SplitNode node;
        node.acceptInPlace = true;
        init(node, "Y2YSplitInstance0");

        ProcessRequestInfoV2 r = request(12, 1);
        // Kept before the call, to compare afterwards with the pointer the node reports in
        // inPlaceDone.
        const std::shared_ptr<QvMetadata> imageMeta = r.buffers[0][0].pPhyCamMetadata;
        EXPECT_EQ(node.processRequest(&r), c.answer) << c.name;
        // Answer 2 means the frame completes after processRequest has returned. The test waits for
        // RequestDone of frame 12 and then for an idle adapter, before it reads the results and
        // before the node goes out of scope.
        if (c.adapterAnswer == 2) {
            ASSERT_TRUE(host.waitFor([](const std::vector<qvtest::HostEvent>& events) {
                for (const auto& e : events) {
                    if (e.call == qvtest::HostCall::RequestDone && e.frameNum == 12) return true;
                }
                return false;
            })) << c.name;
            ASSERT_TRUE(offcamadapter::waitIdle(std::chrono::milliseconds(2000)));
        }

        const auto described = offcamadapter::processParams(12);
        ASSERT_TRUE(described.has_value()) << c.name;
        EXPECT_TRUE(described->outputs.empty()) << c.name;  // mode type 19 describes no outputs
        EXPECT_FALSE(described->defaultProcessMode) << c.name;
        EXPECT_EQ(described->inputs.count(0), 1u) << c.name;

        const auto records = QvExifMgr::committedRecords();
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].name, "offlineCam");
        EXPECT_TRUE(isText(records[0].find("offlineCam"), "success")) << c.name;
        EXPECT_TRUE(isText(records[0].find("instance"), "Y2YSplitInstance0")) << c.name;
        const QvExifMgr::ExifValue* procTime = records[0].find("procTime");
        ASSERT_NE(procTime, nullptr);
        // 42 is the value given to host.setProcTime at the start of the test.
        EXPECT_EQ(std::get<int>(*procTime), 42);
        EXPECT_EQ(records[0].find("offInfo"), nullptr);
        // 5000 + 12, the time stamp request() set for frame 12.
        EXPECT_EQ(records[0].timeStamp, 5012);

        ASSERT_EQ(node.inPlaceDone.size(), 1u) << c.name;
        EXPECT_EQ(node.inPlaceDone[0].frameNum, 12u);
        EXPECT_EQ(node.inPlaceDone[0].meta, imageMeta);  // the image metadata, physical first
        EXPECT_EQ(node.outputDumps, 0) << c.name;
        // Frame 12 stands under finished alone; nothing stays behind as in process, flushed or
        // pending output metadata.
        EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: 12 outMeta:") << c.name;
    }
}

// Mode types 9 and 12 describe the buffers as outputs too (and let go of
// the frame's large output metadata); any other does not.
TEST_F(InPlace, OutputsDescribedByModeType) {
    // 8 and 19 lie on either side of the two mode types that describe outputs, so a range check in
    // place of the exact values would fail here.
    const struct {
        uint32_t modeType;
        bool outputs;
    } cases[] = {{8, false}, {9, true}, {12, true}, {19, false}};
    for (const auto& c : cases) {
        offcamadapter::resetAll();
        SplitNode node;
        node.acceptInPlace = true;
        init(node, "Y2YSplitInstance0");
        // Changed through the reference after init() and before the request, so the mode type
        // counts when the request is described.
        node.createParams().modeType = c.modeType;
        ProcessRequestInfoV2 r = request(12, 1);
        EXPECT_EQ(node.processRequest(&r), 0) << c.modeType;
        const auto described = offcamadapter::processParams(12);
        ASSERT_TRUE(described.has_value()) << c.modeType;
        // An ASSERT, because at(0) below throws when the output is missing.
        ASSERT_EQ(described->outputs.size(), c.outputs ? 1u : 0u) << c.modeType;
        if (c.outputs) {
            // The output carries the handle of the input image: one buffer serves as both.
            EXPECT_EQ(described->outputs.at(0).phHandle, r.buffers[0][0].phHandle) << c.modeType;
        }
        EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: 12 outMeta:") << c.modeType;
    }
}

TEST_F(InPlace, BypassedRequestOnlyFinishesTheFrame) {
    SplitNode node;
    node.acceptInPlace = true;
    node.bypass = true;
    init(node, "Y2YSplitInstance0");
    // Frame 4 is in the flushed list before its request arrives. At the end 4 is gone from the
    // list, 3 is still there, and the refused frame does not appear as finished.
    node.flushedFrames() = {3, 4};
    ProcessRequestInfoV2 r = request(4, 1);
    // A frame flushed ahead is refused before the bypass is asked.
    EXPECT_EQ(node.processRequest(&r), 1);
    // The same request is sent again under a number that is not flushed, so this time it gets as
    // far as the bypass.
    r.frameNum = 5;
    EXPECT_EQ(node.processRequest(&r), 0);
    EXPECT_EQ(offcamadapter::count(Op::Process), 0u);
    EXPECT_EQ(node.bookkeeping(), "records: flushed: 3 inProcess: finished: 5 outMeta:");
    EXPECT_EQ(countLines('I', nodePrefix("Y2YSplitInstance0", static_cast<OfflineCamBase*>(&node)) +
                                  " bypass process for frame:5"),
              1u);
}

// Initialised without a session, the node creates it during the first request. The created
// parameters must carry camera 3, taken from the image, with one input and one output.
TEST_F(InPlace, SessionMadeByTheRequestRunsOnTheReferenceCamera) {
    SplitNode node;
    node.acceptInPlace = true;
    init(node, "Y2YSplitInstance0", false);
    ASSERT_FALSE(node.isPreProcessed());
    ProcessRequestInfoV2 r = request(1, 1, 3);
    EXPECT_EQ(node.processRequest(&r), 0);
    const auto created = offcamadapter::lastCreateParams(static_cast<OfflineCamBase*>(&node));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->cameraId, 3u);
    EXPECT_EQ(created->inputNum, 1u);
    EXPECT_EQ(created->outputNum, 1u);
}

}  // namespace

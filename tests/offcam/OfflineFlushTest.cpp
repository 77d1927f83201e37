// Flush, destroy and reset of the split node against the adapter stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SplitTestSupport.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace {

using offcamadapter::Op;
using namespace splittest;

class Flush : public ::testing::Test {
protected:
    void SetUp() override {
        offcamadapter::resetAll();
        qvdebug::LogCapture::instance().reset();
    }
    void TearDown() override { offcamadapter::resetAll(); }

    // With a session: process mode 1 creates it in initialize.
    void init(SplitNode& node, bool session) {
        CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, session ? 1 : 0);
        ci.inputFormats[0] = frame(35, 640, 480);
        ci.outputFormats[0] = frame(35, 320, 240);
        // A failed ASSERT returns from init only; the test body goes on with a node that may be
        // half set up.
        ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
        ASSERT_EQ(node.isPreProcessed(), session);
    }

    static int flush(SplitNode& node, uint32_t frameNum, bool forced) {
        FlushRequestInfo info;
        info.frameNum = frameNum;
        info.isForced = forced;
        return node.flushRequest(&info);
    }

    qvtest::FakeHost host;
};

// One flush of a fresh node: state is put into the frame sets before the call, answer is what
// flushRequest returns, adapterFlushes how often the call got through to the adapter.
struct FlushCase {
    const char* name;
    bool session;
    bool forced;
    uint32_t frameNum;
    enum { NotStarted, InProcess, Finished } state;
    int answer;
    size_t adapterFlushes;
    const char* after;  // the node's bookkeeping afterwards
};

TEST_F(Flush, AnswerAndBookkeepingByFrameState) {
    const char* inProcess = "records: flushed: inProcess: 7 finished: outMeta:";
    const char* finished = "records: flushed: inProcess: finished: 3 7 outMeta:";
    const char* untouched = "records: flushed: inProcess: finished: outMeta:";
    // The adapter is set to answer 5, so 5 shows that its answer came back and -1 that the node
    // refused by itself. A forced flush of 7 leaves a mark in flushed when the frame has not
    // started, reaches the adapter when it is in process, and changes nothing once it is finished.
    const FlushCase cases[] = {
        {"no session", false, true, 7, FlushCase::NotStarted, -1, 0, untouched},
        {"not forced", true, false, 7, FlushCase::NotStarted, -1, 0, untouched},
        {"not forced, in process", true, false, 7, FlushCase::InProcess, -1, 0, inProcess},
        {"not forced, every frame", true, false, kQvFlushAllFrames, FlushCase::NotStarted, -1, 0, untouched},
        {"frame 0", true, true, 0, FlushCase::NotStarted, -1, 0, untouched},
        {"not started", true, true, 7, FlushCase::NotStarted, -1, 0,
         "records: flushed: 7 inProcess: finished: outMeta:"},
        {"finished", true, true, 7, FlushCase::Finished, -1, 0, finished},
        {"in process", true, true, 7, FlushCase::InProcess, 5, 1, inProcess},
        {"every frame", true, true, kQvFlushAllFrames, FlushCase::NotStarted, 5, 1,
         "records: flushed: inProcess: finished: outMeta: flushing"},
    };
    for (const auto& c : cases) {
        offcamadapter::resetAll();
        offcamadapter::setFlushAnswer(5);
        SplitNode node;
        init(node, c.session);
        // The sets are filled by hand, so no request has to run to bring frame 7 into the wanted
        // state.
        if (c.state == FlushCase::InProcess) node.inProcessFrames().insert(7);
        if (c.state == FlushCase::Finished) node.finishedFrames() = {3, 7};
        EXPECT_EQ(flush(node, c.frameNum, c.forced), c.answer) << c.name;
        EXPECT_EQ(offcamadapter::count(Op::Flush), c.adapterFlushes) << c.name;
        EXPECT_EQ(node.bookkeeping(), c.after) << c.name;
        // The frame number has to reach the adapter unchanged, including the value that means
        // every frame.
        if (c.adapterFlushes == 1) {
            for (const auto& call : offcamadapter::calls()) {
                if (call.op == Op::Flush) {
                    EXPECT_EQ(call.frameNum, c.frameNum) << c.name;
                }
            }
        }
    }
}

TEST_F(Flush, LogsTheFrameWithTwoBlanks) {
    SplitNode node;
    init(node, true);
    flush(node, 7, true);
    const std::string prefix = nodePrefix("Y2YSplitInstance0", static_cast<OfflineCamBase*>(&node));
    EXPECT_EQ(countLines('I', prefix + "  FlushFrame:7 isForced:1"), 1u);
    EXPECT_EQ(countLines('I', prefix + "  FlushFrame:7 isForced:1 end"), 1u);
    // Refused for lack of force, yet the end line is still logged; 4294967295 is kQvFlushAllFrames
    // printed as an unsigned 32-bit number.
    flush(node, kQvFlushAllFrames, false);
    EXPECT_EQ(countLines('I', prefix + "  FlushFrame:4294967295 isForced:0 end"), 1u);
}

// The mark for frame 7 is used up by the first request that carries it: that request gets 1, and
// the same number later gets 0 like frame 8, which was not marked.
TEST_F(Flush, FrameFlushedAheadIsRefusedOnceWhenItArrives) {
    SplitNode node;
    init(node, true);
    EXPECT_EQ(flush(node, 7, true), -1);
    EXPECT_EQ(flush(node, 7, true), -1);  // already marked: no change
    EXPECT_EQ(node.flushedFrames().count(7), 1u);
    EXPECT_EQ(node.onProcessRequest(7, 1, 1), 1);
    EXPECT_EQ(node.flushedFrames().count(7), 0u);
    EXPECT_EQ(node.onProcessRequest(8, 1, 1), 0);
    EXPECT_EQ(node.onProcessRequest(7, 1, 1), 0);
}

// Unlike the mark of a single frame, the flag for every frame is not used up by the requests it
// refuses; reset clears it.
TEST_F(Flush, EveryFrameIsRefusedUntilReset) {
    offcamadapter::setFlushAnswer(0);
    SplitNode node;
    init(node, true);
    EXPECT_EQ(flush(node, kQvFlushAllFrames, true), 0);
    for (uint32_t f : {1u, 2u, 100u}) EXPECT_EQ(node.onProcessRequest(f, 1, 1), 1) << f;
    node.reset();
    EXPECT_FALSE(node.flushing());
    EXPECT_EQ(offcamadapter::count(Op::Reset), 1u);
    EXPECT_EQ(node.onProcessRequest(3, 1, 1), 0);
}

TEST_F(Flush, ResetWithoutSessionStillResetsTheAdapter) {
    SplitNode node;
    init(node, false);
    node.reset();
    EXPECT_EQ(offcamadapter::count(Op::Reset, static_cast<OfflineCamBase*>(&node)), 1u);
    EXPECT_EQ(countLines('I', nodePrefix("Y2YSplitInstance0", static_cast<OfflineCamBase*>(&node))), 1u);
}

// Puts entries in all five collections, with frame 4 in three of them, so the bookkeeping text
// shows which ones destroy has emptied.
void fillBookkeeping(SplitNode& node) {
    node.records()[4].frameNum = 4;
    node.flushedFrames() = {9};
    node.inProcessFrames() = {4};
    node.finishedFrames() = {1, 2};
    node.largerOutMeta()[4] = std::make_shared<QvMetadata>(false);
}

TEST_F(Flush, DestroyWithoutSessionOnlyEmptiesTheCollections) {
    SplitNode node;
    init(node, false);
    fillBookkeeping(node);
    node.destroy();
    EXPECT_EQ(offcamadapter::count(Op::Destroy), 0u);
    EXPECT_EQ(node.resourceReports, 0);
    // The per-frame output metadata is not the collections' to drop.
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: outMeta: 4");
}

TEST_F(Flush, DestroyEndsTheSessionAndReportsTheResourceCount) {
    SplitNode node;
    init(node, true);
    // Flushed while the session exists, because without one the call would be refused and the
    // flushing flag, which destroy is expected to leave set, would stay off.
    EXPECT_EQ(flush(node, kQvFlushAllFrames, true), 0);
    fillBookkeeping(node);
    // Taken before destroy, so that reports made earlier do not count.
    const int reports = node.resourceReports;
    node.destroy();
    EXPECT_EQ(offcamadapter::count(Op::Destroy, static_cast<OfflineCamBase*>(&node)), 1u);
    EXPECT_FALSE(offcamadapter::hasSession(static_cast<OfflineCamBase*>(&node)));
    EXPECT_FALSE(node.isPreProcessed());
    EXPECT_EQ(node.resourceReports, reports + 1);
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: outMeta: 4 flushing");
    // Without a session a flush changes nothing any more.
    EXPECT_EQ(flush(node, 7, true), -1);
    EXPECT_TRUE(node.flushedFrames().empty());
    // The next request creates a session again (after reset lets it run).
    node.reset();
    // Needs the reset above: the flag that survived destroy would make this request return 1
    // instead of creating a session.
    EXPECT_EQ(node.onProcessRequest(10, 1, 1), 0);
    EXPECT_TRUE(node.isPreProcessed());
}

}  // namespace

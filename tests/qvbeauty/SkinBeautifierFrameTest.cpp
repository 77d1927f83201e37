// Preview frames through the node: requests it refuses, the format it hands
// back, the wraps of the host's buffers, the rear start thread, the engine
// run and the copy in its place, and two nodes under the one lock.
#include <gtest/gtest.h>

#include <errno.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <map>
#include <thread>

#include "BeautyFrameSupport.h"
#include "TempFolder.h"
#include "qvplat/GraphicBufferRecord.h"
#include "qvplat/SysPath.h"

using namespace beautytest;
using engine::Call;

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kW = 96;
constexpr uint32_t kH = 64;
constexpr const char* kSkin = "velora.beauty.skinSmoothRatio";
constexpr const char* kWhiten = "velora.beauty.whitenRatio";
constexpr const char* kStatus = "com.velora.camera.metadataStatus";
constexpr const char* kAiBeauty = "velora.beauty.aiBeauty";

// Fails as pthread_create can, without running the start function or writing the thread handle.
int refuseThread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

// The start threads the node creates and joins, in order.
struct ThreadEvent {
    bool created;
    pthread_t thread;
};
// Guards gThreadEvents for both recorders, for the reader and for TearDown.
std::mutex gThreadEventsLock;
std::vector<ThreadEvent> gThreadEvents;

// The real creation comes first because it fills in the handle. A failed creation is left out of
// the log, since its handle would have no defined value.
int recordCreate(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    const int r = pthread_create(thread, attr, start, arg);
    if (r == 0) {
        std::lock_guard<std::mutex> guard(gThreadEventsLock);
        gThreadEvents.push_back({true, *thread});
    }
    return r;
}

// Logs the join before waiting, and drops the lock before pthread_join. Holding it while blocked
// would stall the other users of the log for as long as the joined thread runs.
int recordJoin(pthread_t thread, void** result) {
    {
        std::lock_guard<std::mutex> guard(gThreadEventsLock);
        gThreadEvents.push_back({false, thread});
    }
    return pthread_join(thread, result);
}

// "c" for each creation, "j" for each join of the thread created last.
std::string threadEvents() {
    std::lock_guard<std::mutex> guard(gThreadEventsLock);
    std::string out;
    pthread_t last{};
    // Create A, join A, create B reads "cjc". Create A, create B, join A reads "cc?", because by
    // then B is the last thread created. The '?' therefore exposes a handle that was overwritten
    // without being joined first.
    for (const ThreadEvent& e : gThreadEvents) {
        if (e.created) {
            out += 'c';
            last = e.thread;
        } else {
            out += pthread_equal(e.thread, last) ? 'j' : '?';
        }
    }
    return out;
}

class FrameTest : public BeautyTest {
protected:
    void SetUp() override {
        BeautyTest::SetUp();
        qvplat::clearGraphicBufferWraps();
    }
    void TearDown() override {
        gSkinBeautifierThreadCreate = pthread_create;
        gSkinBeautifierThreadJoin = pthread_join;
        std::lock_guard<std::mutex> guard(gThreadEventsLock);
        gThreadEvents.clear();
        qvplat::setSysRoot("");
        BeautyTest::TearDown();
    }

    // The values pushed for each engine parameter, in order.
    static std::map<int, std::vector<float>> pushedValues() {
        // Groups the log by parameter id and keeps the call order within a group. A parameter that
        // was not pushed reads as an empty vector through operator[], so a comparison with it
        // fails cleanly.
        std::map<int, std::vector<float>> pushed;
        for (const engine::CallRecord& r : engine::calls(Call::SetEffectParamsValue)) pushed[r.arg].push_back(r.value);
        return pushed;
    }

    // Index of the first call of `call` in the engine log, -1 when absent.
    static int firstIndex(const std::vector<engine::CallRecord>& log, Call call) {
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].call == call) return static_cast<int>(i);
        }
        return -1;
    }
};

// One way to spoil a complete request. strip edits the request in place, and inputs and outputs
// are the image counts the error line must then report.
struct RefusedCase {
    const char* label;
    std::function<void(ProcessRequestInfo&)> strip;
    int inputs;
    int outputs;
};

class RefusedRequestTest : public FrameTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequestTest, AnswersTwoAndChangesNothing) {
    const RefusedCase& c = GetParam();
    auto node = makeNode(kFront, 0x8001);
    Frame frame(kW, kH, frontBeauty());
    c.strip(frame.request);
    // Making a front node already starts its engine. Without this clearing, the check for an empty
    // call log at the end would see that start.
    engine::clearCalls();

    EXPECT_EQ(node->processRequest(&frame.request), 2);
    EXPECT_EQ(countLine('E', tagged("Error Invalid Param: Size of Input Buffer = " + std::to_string(c.inputs) +
                                    ", Size of Output Buffer = " + std::to_string(c.outputs))),
              1u);
    // An accepted request has its image formats rewritten to 17, so a format still flexible shows
    // that the refusal came before any record was changed.
    for (auto* ports : {&frame.request.inputs, &frame.request.outputs}) {
        for (const auto& [port, images] : *ports) {
            for (const ImageParams& image : images) EXPECT_EQ(image.format, kFormatFlexible);
        }
    }
    // The case that empties the output port has no output record left, so the pixel check is
    // skipped there.
    if (!frame.request.outputs[0].empty()) {
        EXPECT_TRUE(frame.untouched());
    }
    EXPECT_EQ(Peer::format(*node).width, 0u);
    EXPECT_EQ(qvplat::graphicBufferWrapCount(), 0u);
    EXPECT_TRUE(engine::calls().empty());
}

std::string refusedName(const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.label; }

// An absent port and a port with an empty list are separate rows because the map lookup differs,
// yet both must count as 0 images.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedRequestTest,
    ::testing::Values(RefusedCase{"EmptyInputPort", [](ProcessRequestInfo& r) { r.inputs[0].clear(); }, 0, 1},
                      RefusedCase{"NoInputPort", [](ProcessRequestInfo& r) { r.inputs.clear(); }, 0, 1},
                      RefusedCase{"InputOnPortOne",
                                  [](ProcessRequestInfo& r) {
                                      // The image is still in the request, but under port 1. The
                                      // expected input count of 0 shows that port 0 alone is
                                      // counted.
                                      r.inputs[1] = r.inputs[0];
                                      r.inputs.erase(0);
                                  },
                                  0, 1},
                      RefusedCase{"EmptyOutputPort", [](ProcessRequestInfo& r) { r.outputs[0].clear(); }, 1, 0}),
    refusedName);

TEST_F(FrameTest, NullRequestIsRefusedLikeAnEmptyOne) {
    auto node = makeNode(kFront, 0x8001);
    // The cast picks the overload: processRequest also takes a ProcessRequestInfoV2 pointer, and a
    // bare nullptr would be ambiguous.
    EXPECT_EQ(node->processRequest(static_cast<ProcessRequestInfo*>(nullptr)), 2);
    EXPECT_EQ(countLine('E', tagged("Error Invalid Param: Size of Input Buffer = 0, Size of Output Buffer = 0")), 1u);
}

TEST_F(FrameTest, HostRecordsSayNv21AfterTheCallAndTheBuffersAreWrappedInPlace) {
    auto node = makeNode(kFront, 0x8001);
    Frame frame(kW, kH, frontBeauty());
    ASSERT_EQ(runFrame(*node, frame), 0);
    EXPECT_EQ(frame.input().format, 17u);
    EXPECT_EQ(frame.output().format, 17u);
    EXPECT_EQ(Peer::format(*node).width, kW);
    EXPECT_EQ(Peer::format(*node).height, kH);
    EXPECT_EQ(countLine('I', "#7 RUN START input:(96*64)(160*80) fmt=17   output:(96*64)(128*72) fmt=17"), 1u);

    auto wraps = qvplat::graphicBufferWraps();
    ASSERT_EQ(wraps.size(), 2u);
    // The strides come from the buffers, not from the picture width: 96 + 64 = 160 for the input
    // and 96 + 32 = 128 for the output, the same numbers as in the RUN START line. As they differ,
    // a stride taken from the wrong image would show. The wraps carry format 35 while the host's
    // records already say 17.
    const struct {
        const native_handle_t* handle;
        uint64_t usage;
        uint32_t stride;
    } expected[2] = {{frame.inputHandle(), 0x20000, kW + 64}, {frame.outputHandle(), 0x100, kW + 32}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(wraps[i].handle, expected[i].handle) << i;
        EXPECT_EQ(wraps[i].method, 0) << i;
        EXPECT_EQ(wraps[i].width, kW) << i;
        EXPECT_EQ(wraps[i].height, kH) << i;
        EXPECT_EQ(wraps[i].format, 35) << i;
        EXPECT_EQ(wraps[i].layerCount, 0u) << i;
        EXPECT_EQ(wraps[i].usage, expected[i].usage) << i;
        EXPECT_EQ(wraps[i].stride, expected[i].stride) << i;
    }
    // The wrappers are gone with the call.
    EXPECT_EQ(qvplat::liveGraphicBuffers(), 0);
}

TEST_F(FrameTest, FrontFirstFrameRunsTheEngineWithoutAThread) {
    auto node = makeNode(kFront, 0x8001);
    // The engine was started while the node was made. With the log cleared, an Initialize count of
    // 0 means that the frame did not start it a second time.
    engine::clearCalls();
    Frame frame(kW, kH, frontBeauty());
    ASSERT_EQ(runFrame(*node, frame), 0);
    EXPECT_TRUE(frame.processed());
    // A value-initialized handle is how the node marks that it has no start thread to join.
    EXPECT_EQ(Peer::initThread(*node), pthread_t{});
    EXPECT_EQ(engine::count(Call::Initialize), 0);
    ASSERT_EQ(engine::count(Call::RunPreviewImage), 1);
    EXPECT_TRUE(Peer::adapter(*node)->m_isFront);
    EXPECT_TRUE(anyLineContains("Called m_pNodeInstance::Process()"));
    EXPECT_FALSE(anyLineContains("Called QvCopyBuffer()"));
}

TEST_F(FrameTest, RearFirstFrameIsCopiedWhileTheEngineStartsThenProcessed) {
    auto node = makeNode(kRear, 0x8001);
    // Keeps the start thread inside Initialize, so the frames below meet an engine that is
    // certainly still starting, however the threads are scheduled.
    HeldStart held;
    Frame first(kW, kH, rearBeauty(kW, kH));
    ASSERT_EQ(runFrame(*node, first), 0);
    EXPECT_TRUE(first.copied());
    EXPECT_EQ(Peer::initFinish(*node), 1);
    // The remembered beauty mode is back at -1 as soon as the start begins. The third frame then
    // loads the effect into the new engine ahead of its first run.
    EXPECT_EQ(Peer::params(*node).beautyMode.lastValue, -1);
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview Algorithm rearmode init")), 1u);
    // Waiting for the thread to arrive in Initialize makes the checks below speak about a start in
    // progress, not about a thread that has yet to be scheduled.
    ASSERT_TRUE(engine::waitInitializeEntered(1, 10s));
    EXPECT_EQ(engine::count(Call::RunPreviewImage), 0);
    EXPECT_TRUE(anyLineContains("m_InitFinish = 1, Called QvCopyBuffer()"));

    // Still starting: the next frame is copied too and starts nothing new.
    Frame second(kW, kH, rearBeauty(kW, kH));
    ASSERT_EQ(runFrame(*node, second), 0);
    EXPECT_TRUE(second.copied());

    engine::releaseInitialize();
    ASSERT_TRUE(Peer::waitReady(*node, 10s));
    // Two frames arrived during the start, but a single Initialize was made, and on a thread other
    // than the one that delivers the frames.
    auto starts = engine::calls(Call::Initialize);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NE(starts[0].thread, std::this_thread::get_id());

    // Cleared so that the two indexes compared below belong to the third frame's calls.
    engine::clearCalls();
    Frame third(kW, kH, rearBeauty(kW, kH));
    ASSERT_EQ(runFrame(*node, third), 0);
    EXPECT_TRUE(third.processed());
    // The new engine gets its effect before its first run.
    auto log = engine::calls();
    const int load = firstIndex(log, Call::LoadEffectConfig);
    const int run = firstIndex(log, Call::RunPreviewImage);
    ASSERT_GE(load, 0);
    ASSERT_GE(run, 0);
    EXPECT_LT(load, run);
}

// BrightEye, Spotless and ColorToneAlpha: on while a slider is on, off once
// when none is.
constexpr int kFixedFlags[] = {qvPortraitBeauty::BrightEye, qvPortraitBeauty::Spotless,
                               qvPortraitBeauty::ColorToneAlpha};
const std::vector<float> kFixedOn[] = {{0.4f}, {1.0f}, {1.0f}};

// A frame whose status says "unchanged" keeps the last read's settings, and
// with them the fixed rows.
TEST_F(FrameTest, FixedRowsArePushedOnceWhileBeautyStaysWanted) {
    auto node = makeNode(kFront, 0x8001);
    // Frames 0 and 2 have no status tag and read the sliders afresh, while frames 1 and 3 carry
    // status 0 and reuse the last reading. All four run the engine, but a fixed row is pushed once
    // in total.
    for (int i = 0; i < 4; ++i) {
        MetaBuilder tags;
        tags.i32(kWhiten, 50);
        if (i % 2 == 1) tags.i32(kStatus, 0);
        Frame frame(kW, kH, tags);
        ASSERT_EQ(runFrame(*node, frame), 0) << i;
    }
    EXPECT_EQ(engine::count(Call::RunPreviewImage), 4);
    auto pushed = pushedValues();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pushed[kFixedFlags[i]], kFixedOn[i]) << kFixedFlags[i];
    // The slider value 50 reaches the engine as 0.5, and it too is pushed once, as it does not
    // change over the four frames.
    EXPECT_EQ(pushed[qvPortraitBeauty::SkinToneMapping], std::vector<float>{0.5f});
}

// Each frame that reads the tags asks again whether a slider is on: AI
// beauty alone keeps beauty wanted but switches the fixed rows off.
TEST_F(FrameTest, FixedRowsGoOffWhenNoSliderIsOnAnyMore) {
    auto node = makeNode(kFront, 0x8001);
    Frame first(kW, kH, MetaBuilder().i32(kWhiten, 50));
    ASSERT_EQ(runFrame(*node, first), 0);
    // Whitening at 0 leaves no slider on, but the AI beauty tag keeps the engine running, so there
    // is still a run to push the zeros in.
    Frame second(kW, kH, MetaBuilder().i32(kWhiten, 0).u8(kAiBeauty, 1));
    ASSERT_EQ(runFrame(*node, second), 0);
    auto pushed = pushedValues();
    for (int i = 0; i < 3; ++i) {
        // The history expected over both frames is the on value followed by one zero, for example
        // 0.4 then 0.0 for BrightEye.
        std::vector<float> expected = kFixedOn[i];
        expected.push_back(0.0f);
        EXPECT_EQ(pushed[kFixedFlags[i]], expected) << kFixedFlags[i];
    }
}

// Ready, released by the idle rule, then started again by a frame: the old
// start thread is joined before the new one is created, the frames copied
// while it starts, and the new engine gets its effect before its first run.
TEST_F(FrameTest, RearEngineStartsAgainAfterAnIdleRelease) {
    // Replaced before the node starts anything, so that the log holds its first creation as well.
    gSkinBeautifierThreadCreate = recordCreate;
    gSkinBeautifierThreadJoin = recordJoin;
    auto node = makeNode(kRear, 0x8001);
    Frame start(kW, kH, rearBeauty(kW, kH));
    ASSERT_EQ(runFrame(*node, start), 0);
    ASSERT_TRUE(Peer::waitReady(*node, 10s));
    Frame ready(kW, kH, rearBeauty(kW, kH));
    ASSERT_EQ(runFrame(*node, ready), 0);
    EXPECT_TRUE(ready.processed());

    // A skin value of 0 means that beauty is no longer wanted, which makes a ready rear node
    // release its engine and return both state flags to 0.
    EXPECT_FALSE(node->isEnabled(paramsOf(MetaBuilder().i32(kSkin, 0))));
    EXPECT_EQ(engine::count(Call::Release), 1);
    EXPECT_EQ(Peer::algoReady(*node), 0);
    EXPECT_EQ(Peer::initFinish(*node), 0);
    // The release does not join the start thread. Its handle is kept until the next start or the
    // destructor, which is why no 'j' appears yet.
    EXPECT_EQ(threadEvents(), "c");

    engine::clearCalls();
    {
        // Scoped so that the hold ends at the closing brace. The wait for readiness that follows
        // would time out if Initialize were still held.
        HeldStart held;
        Frame restart(kW, kH, rearBeauty(kW, kH));
        ASSERT_EQ(runFrame(*node, restart), 0);
        EXPECT_TRUE(restart.copied());
        // Two entries are awaited because the first start still counts, although the call log was
        // cleared in between.
        ASSERT_TRUE(engine::waitInitializeEntered(2, 10s));
        EXPECT_EQ(threadEvents(), "cjc");
        EXPECT_EQ(Peer::params(*node).beautyMode.lastValue, -1);
    }
    ASSERT_TRUE(Peer::waitReady(*node, 10s));
    auto starts = engine::calls(Call::Initialize);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NE(starts[0].thread, std::this_thread::get_id());

    Frame again(kW, kH, rearBeauty(kW, kH));
    ASSERT_EQ(runFrame(*node, again), 0);
    EXPECT_TRUE(again.processed());
    auto log = engine::calls();
    const int load = firstIndex(log, Call::LoadEffectConfig);
    const int run = firstIndex(log, Call::RunPreviewImage);
    ASSERT_GE(load, 0);
    ASSERT_GE(run, 0);
    EXPECT_LT(load, run);

    // Destroying the node joins the second start thread, which closes the pairs: two creations,
    // each followed by its own join.
    node.reset();
    EXPECT_EQ(threadEvents(), "cjcj");
}

// code is the result the scripted call returns and also the code expected in the diagnostic
// report.
struct EngineFailureCase {
    const char* label;
    Call call;
    int code;
};

class EngineFailureTest : public FrameTest, public ::testing::WithParamInterface<EngineFailureCase> {};

TEST_P(EngineFailureTest, OutputIsTheCopyAndTheAnswerZero) {
    const EngineFailureCase& c = GetParam();
    auto node = makeNode(kFront, 0x8001);
    // The script holds a single result, so the failure hits one call and the next frame meets an
    // engine that succeeds again. A front node is used because its engine is ready without waiting
    // for a thread.
    engine::scriptResults(c.call, {c.code});
    Frame frame(kW, kH, frontBeauty());
    ASSERT_EQ(runFrame(*node, frame), 0);
    EXPECT_TRUE(frame.copied());
    // The failure shows in this log line and in the report, but not in the answer: the copied
    // picture is valid output, so the host is told 0.
    EXPECT_EQ(countLine('D', tagged("processresult = 1")), 1u);
    EXPECT_TRUE(anyLineContains("Called QvCopyBuffer()"));
    auto reports = VizeziZED::DfxCapture::instance().reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(static_cast<int>(reports[0].code), c.code);

    // The next frame runs again.
    Frame next(kW, kH, frontBeauty());
    ASSERT_EQ(runFrame(*node, next), 0);
    EXPECT_TRUE(next.processed());
}

std::string failureName(const ::testing::TestParamInfo<EngineFailureCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Table, EngineFailureTest,
                         ::testing::Values(EngineFailureCase{"RunFails", Call::RunPreviewImage, 7},
                                           EngineFailureCase{"FaceRecordRefused", Call::SetPreviewFAFull, 5}),
                         failureName);

// An output the input cannot be copied into: neither the engine nor the copy
// writes it, and the host is told.
struct RefusedCopyCase {
    const char* label;
    uint32_t cameraId;
    bool engineRuns;
};

class RefusedCopyTest : public FrameTest, public ::testing::WithParamInterface<RefusedCopyCase> {};

TEST_P(RefusedCopyTest, IsAnErrorNamingTheFrame) {
    const RefusedCopyCase& c = GetParam();
    auto node = makeNode(c.cameraId, 0x8001);
    // Taken after makeNode on purpose. A front node runs Initialize inside makeNode on this very
    // thread and would block there for good if the hold were already in place.
    HeldStart held;  // a rear engine stays starting
    Frame frame(kW, kH, c.cameraId == kFront ? frontBeauty() : rearBeauty(kW, kH));
    // Half the width, 48 against the input's 96, so the input does not fit and the copy is
    // refused.
    frame.output().width = kW / 2;
    EXPECT_NE(runFrame(*node, frame), 0);
    EXPECT_TRUE(frame.untouched());
    // The front engine is called once but leaves the output as it was. The rear one is still
    // starting and is not called at all.
    EXPECT_EQ(engine::count(Call::RunPreviewImage), c.engineRuns ? 1 : 0);
    EXPECT_EQ(countLine('E', tagged("#7 output not written: the input could not be copied")), 1u);
    EXPECT_FALSE(anyLineContains("Called QvCopyBuffer()"));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedCopyTest,
                         ::testing::Values(RefusedCopyCase{"EngineFails", kFront, true},
                                           RefusedCopyCase{"EngineStarting", kRear, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FrameTest, WithoutAnAdapterTheRequestIsRefusedAndTheOutputUntouched) {
    gQvBeautyEnabled = 0;
    auto node = makeNode(kFront, 0x8001);
    ASSERT_EQ(Peer::adapter(*node), nullptr);
    Frame frame(kW, kH, frontBeauty());
    // The answer is 1 and not 2, because the request itself is complete and passes the check on
    // the image counts. It is the later check of the images and the adapter that refuses it.
    EXPECT_EQ(node->processRequest(&frame.request), 1);
    EXPECT_TRUE(frame.untouched());
    EXPECT_TRUE(anyLineContains("Error Invalid Param: input = "));
    // C libraries print a null pointer in different ways: glibc writes (nil), Android's writes
    // 0x0.
    EXPECT_TRUE(anyLineContains("m_pNodeInstance = (nil)") || anyLineContains("m_pNodeInstance = 0x0"));
    EXPECT_EQ(qvplat::graphicBufferWrapCount(), 0u);

    // Null images, with an adapter: refused the same way.
    auto other = makeNode(kFront, 0x8001);
    EXPECT_EQ(other->processBuffer(nullptr, &frame.output(), nullptr, nullptr), 1);
    EXPECT_EQ(other->processBuffer(&frame.input(), nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(frame.untouched());
}

TEST_F(FrameTest, AThreadThatCannotStartLeavesEveryFrameCopied) {
    gSkinBeautifierThreadCreate = refuseThread;
    auto node = makeNode(kRear, 0x8001);
    for (int i = 0; i < 3; ++i) {
        Frame frame(kW, kH, rearBeauty(kW, kH));
        ASSERT_EQ(runFrame(*node, frame), 0) << i;
        EXPECT_TRUE(frame.copied()) << i;
    }
    // One line for three frames: creation is tried once. Start state 1 keeps later frames from
    // trying again, while readiness 0 keeps them on the copy path. The handle stays empty, so
    // there is nothing to join at destruction.
    EXPECT_EQ(countLine('E', tagged("create defer thread failed!")), 1u);
    EXPECT_EQ(Peer::initFinish(*node), 1);
    EXPECT_EQ(Peer::algoReady(*node), 0);
    EXPECT_EQ(Peer::initThread(*node), pthread_t{});
    EXPECT_EQ(engine::count(Call::Initialize), 0);
}

TEST_F(FrameTest, DumpSwitchSetAfterTheFirstFrameChangesNothing) {
    const qvtest::TempFolder root("qv_beauty_frames");
    ASSERT_TRUE(root.made());
    qvplat::setSysRoot(root.path());
    auto node = makeNode(kFront, 0x8001);
    Frame first(kW, kH, frontBeauty());
    ASSERT_EQ(runFrame(*node, first), 0);
    property_set("persist.vendor.camera.qvpreviewbeauty.dump", "1");
    Frame second(kW, kH, frontBeauty());
    ASSERT_EQ(runFrame(*node, second), 0);
    EXPECT_TRUE(second.processed());
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/data/vendor/camera/SkinbeautifierPreviewDump"));
}

// Two nodes of the process, front and rear, each on its own host thread:
// every engine call they make under the lock runs alone.
TEST_F(FrameTest, TwoNodesOnTwoThreadsNeverMeetInTheEngine) {
    auto front = makeNode(kFront, 0x8001);
    auto rear = makeNode(kRear, 0x8001);
    {
        Frame start(kW, kH, rearBeauty(kW, kH));
        ASSERT_EQ(runFrame(*rear, start), 0);
        ASSERT_TRUE(Peer::waitReady(*rear, 10s));
    }
    // Stretches the engine calls so that two of them made without the lock would very likely
    // overlap in time and be counted.
    engine::setCallDelay(200us);
    engine::clearCalls();
    std::atomic<int> failures{0};
    auto drive = [&failures](SkinBeautifierPreviewPlugin& node, bool isFront) {
        for (int i = 0; i < 25; ++i) {
            Frame frame(kW, kH, isFront ? frontBeauty() : rearBeauty(kW, kH));
            if (runFrame(node, frame) != 0 || !frame.processed()) ++failures;
        }
    };
    std::thread a(drive, std::ref(*front), true);
    std::thread b(drive, std::ref(*rear), false);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // 25 frames from either node, each with one engine run: 2 * 25 = 50.
    EXPECT_EQ(engine::count(Call::RunPreviewImage), 50);
    EXPECT_EQ(engine::overlaps(), 0);
}

// A front node runs frames on one host thread while, on another, rear nodes
// become ready and are released by each of the three ways a node releases an
// engine: the idle rule, the destructor and a second initialize. No release
// meets a call of the running node.
TEST_F(FrameTest, ReleasesNeverMeetAnotherNodesFrames) {
    auto front = makeNode(kFront, 0x8001);
    engine::setCallDelay(500us);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<int> failures{0};
    // The front node keeps the engine busy for the whole test. The loop further down waits for its
    // first finished frame, so that the releases really do compete with running frames.
    std::thread running([&] {
        while (!stop.load()) {
            Frame frame(kW, kH, frontBeauty());
            if (runFrame(*front, frame) != 0 || !frame.processed()) ++failures;
            ++frames;
        }
    });
    while (frames.load() == 0) std::this_thread::sleep_for(1ms);

    // Checks with EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used
    // in a function that returns the node.
    auto readyRear = [] {
        auto rear = makeNode(kRear, 0x8001);
        Frame start(kW, kH, rearBeauty(kW, kH));
        EXPECT_EQ(runFrame(*rear, start), 0);
        EXPECT_TRUE(Peer::waitReady(*rear, 10s));
        return rear;
    };
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        auto idle = readyRear();
        EXPECT_FALSE(idle->isEnabled(paramsOf(MetaBuilder().i32(kSkin, 0))));
        EXPECT_EQ(Peer::algoReady(*idle), 0);

        auto destroyed = readyRear();
        destroyed.reset();

        // The third way: a second initialize on a ready node releases the old engine. As a rear
        // node it does not start a new one, so its destruction at the end of the round adds no
        // further release.
        auto again = readyRear();
        CreateInfo info;
        info.frameworkCameraId = kRear;
        info.operationMode = 0x8001;
        EXPECT_EQ(again->initialize(&info, QvaNodeInterface{}), 0);
    }
    const int releases = engine::count(Call::Release);
    stop = true;
    running.join();
    EXPECT_EQ(failures.load(), 0);
    // Three rounds of three nodes make 9 releases. The exact number also shows that a node which
    // has already released its engine does not do so again when it is destroyed.
    EXPECT_EQ(releases, 3 * kRounds);
    EXPECT_EQ(engine::overlaps(), 0);
}

}  // namespace

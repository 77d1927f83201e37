// The separate-output request road of the split node against the adapter
// stand-in and the test host: the three outcomes, the refusals, the finish
// (EXIF record, hooks, bookkeeping), flush and destroy of a held request.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PluginPerfLockManager.h"
#include "QvExifIntf.h"
#include "RequestTestSupport.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "qvtest/FakeHost.h"

namespace {

using offcamadapter::Op;
using qvtest::HostCall;
using namespace reqtest;

const auto* const gEnv = ::testing::AddGlobalTestEnvironment(new reqtest::SettingsRoot);

class RequestRoad : public reqtest::RequestFixture {
protected:
    // Sends `frame` to the node and waits until the stand-in holds it, still
    // processing; `asksExtra`: the pipeline asks for a late buffer first;
    // `callBackAfterDestroy`: the stand-in keeps the frame past destroy.
    void startHeld(RequestNode& n, ProcessRequestInfo& req, uint32_t frame, bool asksExtra = false,
                   bool callBackAfterDestroy = false) {
        offcamadapter::FrameScript s;
        // 2 is the still-processing answer: processRequest returns 0 and the frame stays open.
        s.answer = 2;
        s.hold = true;
        s.writeOutputs = false;
        s.callBackAfterDestroy = callBackAfterDestroy;
        if (asksExtra) s.bufferAsks = {{"extra", 1, false}};
        offcamadapter::script(frame, s);
        // Filled in the caller's object, so the request outlives this helper while its frame is
        // held.
        req = makeRequest(store, frame);
        ASSERT_EQ(n.processRequest(&req), 0);
        ASSERT_TRUE(offcamadapter::waitHeld(frame, kWait));
    }
};

// One way the pipeline can answer. The status it returns is answer (0 done, 1 failed, 2 still
// processing), while resultSuccess is what a later callback reports. expectedRc is the return
// value of processRequest, which stays 0 for a request that fails only later.
struct OutcomeCase {
    const char* name;
    int answer;
    bool hold;
    bool completeBeforeReturn;
    bool resultSuccess;
    int expectedRc;
    bool async;  // finished through processResultCb
};

class Outcome : public RequestRoad, public ::testing::WithParamInterface<OutcomeCase> {};

// Every answer must end in the same state: one finish, one EXIF record, no record left and the
// frame in the finished list. Only the way there differs, inside processRequest or later through
// the callback.
TEST_P(Outcome, FinishesOnceAndLeavesNothingBehind) {
    const OutcomeCase& c = GetParam();
    init(node);
    offcamadapter::FrameScript s;
    s.answer = c.answer;
    s.hold = c.hold;
    s.completeBeforeReturn = c.completeBeforeReturn;
    s.resultSuccess = c.resultSuccess;
    s.writeOutputs = false;
    s.bufferAsks = {{"extra", 1, false}};
    offcamadapter::script(5, s);
    ProcessRequestInfo req = makeRequest(store, 5);

    EXPECT_EQ(node.processRequest(&req), c.expectedRc);
    if (c.hold) {
        ASSERT_TRUE(offcamadapter::waitHeld(5, kWait));
        // Recorded and in process; the large output metadata is already let go.
        EXPECT_EQ(node.bookkeeping(), "records: 5 flushed: inProcess: 5 finished: outMeta:");
        EXPECT_EQ(requestsDone(5), 0u);
        ASSERT_TRUE(offcamadapter::release(5));
    }
    // The host event is awaited by itself, because in the case completed before processRequest
    // returns there is no held state to wait for.
    if (c.async) {
        ASSERT_TRUE(host.waitFor([](const auto& ev) {
            for (const auto& e : ev) if (e.call == HostCall::RequestDone) return true;
            return false;
        }, kWait));
    }
    ASSERT_TRUE(offcamadapter::waitIdle(kWait));

    // A request finished inside processRequest is answered by the return value alone; the host
    // gets a RequestDone only for one finished by the callback.
    EXPECT_EQ(requestsDone(5), c.async ? 1u : 0u);
    for (const auto& e : host.events()) {
        if (e.call == HostCall::RequestDone) {
            // The callback must reach the host from a thread other than the one that sent the
            // request. Synchronous cases have no such event and check nothing here.
            EXPECT_NE(e.thread, std::this_thread::get_id());
        }
    }
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: 5 outMeta:");
    EXPECT_TRUE(reqtest::delayedImages(5).empty());
    // The node noted its delayed images at the moment of finish. The late buffer must still be
    // there then and be gone afterwards, so cleanup comes after that point.
    ASSERT_EQ(node.delayedAtFinish.size(), 1u);
    EXPECT_EQ(node.delayedAtFinish[0].size(), c.answer == 7 ? 0u : 1u);  // 7: nothing asked
    EXPECT_EQ(node.doneFrames, std::vector<uint32_t>{5});
    // The output dump gets the request's own output ports.
    ASSERT_EQ(node.outputDumps.size(), 1u);
    EXPECT_EQ(node.outputDumps[0].frame, 5u);
    ASSERT_EQ(node.outputDumps[0].outputs.count(0), 1u);
    ASSERT_EQ(node.outputDumps[0].outputs[0].size(), 1u);
    EXPECT_EQ(node.outputDumps[0].outputs[0][0].phHandle, req.outputs[0][0].phHandle);

    const auto records = QvExifMgr::committedRecords();
    ASSERT_EQ(records.size(), 1u);
    // The timestamp belongs to frame 5, and the record reads the same for failed and successful
    // requests.
    EXPECT_EQ(describe(records[0]),
              "offlineCam@5000007: offlineCam=1 hook=7 instance='Y2YSplitInstance0' offInfo='' procTime=42");
    const std::string failedLate =
        nodePrefix("Y2YSplitInstance0", key(node)) + " frame:5 finished as failed by the pipeline";
    // Expected only when the callback itself reports failure, which is the last row. The row
    // "Failed" gets its failure as a direct status and does not log this.
    EXPECT_EQ(countLines('E', failedLate), c.async && !c.resultSuccess ? 1u : 0u);
}

// An unknown status such as 7 counts as a failure: processRequest returns 1 just as for answer 1.
// The first three rows have no callback, so their resultSuccess does not matter to the
// expectations.
INSTANTIATE_TEST_SUITE_P(
    Answers, Outcome,
    ::testing::Values(OutcomeCase{"Done", 0, false, false, true, 0, false},
                      OutcomeCase{"Failed", 1, false, false, true, 1, false},
                      OutcomeCase{"UnknownStatus", 7, false, false, true, 1, false},
                      OutcomeCase{"StillProcessing", 2, true, false, true, 0, true},
                      OutcomeCase{"CompletedBeforeProcessReturns", 2, false, true, true, 0, true},
                      OutcomeCase{"StillProcessingThenFailed", 2, true, false, false, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// shape spoils a valid request, or puts the node into a refusing state, just before the request is
// sent. It is a plain function pointer, so the lambdas in the table must not capture anything.
struct RefusalCase {
    const char* name;
    void (*shape)(ProcessRequestInfo&, RequestNode&);
    const char* line;  // after the node prefix; "" for a line without it
};

class Refusal : public RequestRoad, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal comes before the request is recorded. Hence there is no Process call, no EXIF record
// and, unlike a request that fails later, no entry in the finished list.
TEST_P(Refusal, AnswersOneAndRecordsNothing) {
    const RefusalCase& c = GetParam();
    init(node);
    ProcessRequestInfo req = makeRequest(store, 9);
    c.shape(req, node);

    EXPECT_EQ(node.processRequest(&req), 1);
    EXPECT_EQ(offcamadapter::count(Op::Process), 0u);
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: outMeta:");
    EXPECT_EQ(QvExifMgr::committedCount(), 0u);
    // The leading space in the table marks a line that follows the node prefix; "error inputnum 0"
    // has no space and is compared as it stands.
    const std::string prefix = c.line[0] == ' ' ? nodePrefix("Y2YSplitInstance0", key(node)) : "";
    EXPECT_EQ(countLines('E', prefix + c.line), 1u) << prefix + c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Refusal,
    ::testing::Values(
        RefusalCase{"OutputFormatNotSplit",
                    [](ProcessRequestInfo& r, RequestNode&) { r.outputs[0][0].format = 17; },
                    " validateRequest failed!"},
        RefusalCase{"EmptyFirstInputPort",
                    [](ProcessRequestInfo& r, RequestNode& n) {
                        n.acceptAnyRequest = true;  // the split's validation refuses it first
                        r.inputs[3] = r.inputs[0];
                        r.inputs[0].clear();
                    },
                    " frame:9 no image on the first input port"},
        // Nothing for the finish to take the pipeline's result from.
        RefusalCase{"NeitherOutputNorInputPortZero",
                    [](ProcessRequestInfo& r, RequestNode&) {
                        r.inputs[2] = r.inputs[0];
                        r.inputs.erase(0);
                        r.outputs[2] = r.outputs[0];
                        r.outputs.erase(0);
                    },
                    " frame:9 no output port 0 and no buffer on input port 0"},
        RefusalCase{"NoInputCount",
                    [](ProcessRequestInfo& r, RequestNode&) {
                        r.inputs[0][0].pMetadata = reqtest::makeMeta();
                    },
                    "error inputnum 0"},
        RefusalCase{"FlushedBeforeItCame",
                    [](ProcessRequestInfo&, RequestNode& n) { n.markFlushed(9); },
                    " in flush state, frame 9 process failed!"},
        RefusalCase{"NodeFlushing", [](ProcessRequestInfo&, RequestNode& n) { n.setFlushing(true); },
                    " in flush state, frame 9 process failed!"}),
    [](const auto& info) { return std::string(info.param.name); });

// The road works on the first input port, whatever its number.
TEST_F(RequestRoad, InputOnAnotherPortRunsFromThatPort) {
    init(node);
    ProcessRequestInfo req = makeRequest(store, 9);
    req.inputs[2] = req.inputs[0];
    req.inputs.erase(0);

    EXPECT_EQ(node.processRequest(&req), 0);
    EXPECT_EQ(offcamadapter::count(Op::Process), 1u);
    const auto params = offcamadapter::processParams(9);
    ASSERT_TRUE(params.has_value());
    ASSERT_EQ(params->inputs.size(), 1u);
    ASSERT_EQ(params->inputs.count(2), 1u);
    EXPECT_EQ(params->inputs.at(2).size(), 1u);
    EXPECT_EQ(params->mainMetadata, req.inputs[2][0].pMetadata);
    // The host's request gains no port 0.
    EXPECT_EQ(req.inputs.count(0), 0u);
    EXPECT_EQ(node.inputDumps, (std::vector<RequestNode::InputDump>{{9, 2, 0}}));
    EXPECT_EQ(node.doneFrames, std::vector<uint32_t>{9});
    EXPECT_EQ(QvExifMgr::committedCount(), 1u);
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: 9 outMeta:");
}

TEST_F(RequestRoad, FrameFlushedAfterItStartedFailsBeforeThePipelineAndIsFinished) {
    init(node);
    // Frame 4 passes the first flush check and is recorded, then meets the flush just before the
    // pipeline. It returns 1 like a refusal, but since it had started it also goes through the
    // finish.
    node.flushBeforePipeline = 4;
    ProcessRequestInfo req = makeRequest(store, 4);

    EXPECT_EQ(node.processRequest(&req), 1);
    EXPECT_EQ(offcamadapter::count(Op::Process), 0u);
    EXPECT_EQ(countLines('E', nodePrefix("Y2YSplitInstance0", key(node)) +
                                  " in flush state, process failed!"),
              1u);
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: 4 outMeta:");
    // A failed request is finished like a successful one.
    EXPECT_EQ(node.doneFrames, std::vector<uint32_t>{4});
    EXPECT_EQ(QvExifMgr::committedCount(), 1u);
}

// Which metadata the finish hands to updateExifInfo, and whether it commits.
struct ResultMetaCase {
    const char* name;
    Shape shape;
    uint32_t processMode;
    // Where the metadata must come from: port 0 of the outputs given to the adapter, the first
    // image on port 0 of the inputs given to it, or the first image on the request's own first
    // output port. None means that nothing is committed.
    enum { LargeOutput, InputBuffer, OutputImage, None } expected;
};

class ResultMeta : public RequestRoad, public ::testing::WithParamInterface<ResultMetaCase> {};

// Compares pointers, not contents: the finish must pass on the very object that the adapter or the
// request holds.
TEST_P(ResultMeta, PicksThePipelineResultMetadata) {
    const ResultMetaCase& c = GetParam();
    init(node, "Y2YSplitInstance0", 0x8001, c.processMode);
    offcamadapter::FrameScript s;
    s.writeOutputs = false;
    offcamadapter::script(6, s);
    ProcessRequestInfo req = makeRequest(store, 6, c.shape);
    ASSERT_EQ(node.processRequest(&req), 0);

    const auto params = offcamadapter::processParams(6);
    ASSERT_TRUE(params.has_value());
    // Checked ahead of the None branch, because the done hook runs even when no EXIF record is
    // committed.
    EXPECT_EQ(node.doneFrames, std::vector<uint32_t>{6});
    if (c.expected == ResultMetaCase::None) {
        EXPECT_EQ(QvExifMgr::committedCount(), 0u);
        EXPECT_TRUE(node.exifOutMeta.empty());
        return;
    }
    EXPECT_EQ(QvExifMgr::committedCount(), 1u);
    ASSERT_EQ(node.exifOutMeta.size(), 1u);
    std::shared_ptr<QvMetadata> expected;
    if (c.expected == ResultMetaCase::LargeOutput) expected = params->outputs.at(0).pMetadata;
    if (c.expected == ResultMetaCase::InputBuffer) expected = params->inputs.at(0).at(0).pMetadata;
    if (c.expected == ResultMetaCase::OutputImage) expected = req.outputs.begin()->second[0].pMetadata;
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(node.exifOutMeta[0], expected);
}

// The two special shapes differ in their third and fourth values: 0 with false keeps output port 0
// but gives it no buffer, 2 with true moves the output to port 2. A port 0 without a buffer does
// not fall back to the input metadata; a missing port 0 does.
INSTANTIATE_TEST_SUITE_P(
    Requests, ResultMeta,
    ::testing::Values(
        ResultMetaCase{"OutputPortZeroWithBuffer", Shape(), 0, ResultMetaCase::LargeOutput},
        ResultMetaCase{"OutputPortZeroWithoutBuffer", Shape{35, 35, 0, false, true, 1}, 0,
                       ResultMetaCase::None},
        ResultMetaCase{"NoOutputPortZero", Shape{35, 35, 2, true, true, 1}, 0,
                       ResultMetaCase::InputBuffer},
        ResultMetaCase{"NotDefaultProcessMode", Shape(), 1, ResultMetaCase::OutputImage}),
    [](const auto& info) { return std::string(info.param.name); });

// With this word passed to init the record ends after offInfo, where the Outcome suite sees a
// procTime key as well. The other keys stay.
TEST_F(RequestRoad, NoProcTimeWordNoProcTimeKey) {
    init(node, "Y2YSplitInstance0", 0x8001, 0, 0, qvtest::kWordProcTime);
    ProcessRequestInfo req = makeRequest(store, 3);
    ASSERT_EQ(node.processRequest(&req), 0);
    const auto records = QvExifMgr::committedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(describe(records[0]),
              "offlineCam@3000007: offlineCam=1 hook=7 instance='Y2YSplitInstance0' offInfo=''");
}

// 0x900D on the manual raw node: a changed sensor mode re-creates the session.
struct SensorModeCase {
    const char* name;
    std::vector<int32_t> modes;  // -1: tag absent
    size_t creates;              // including the one of initialize
};

class SensorMode : public RequestRoad, public ::testing::WithParamInterface<SensorModeCase> {};

// Sends one request per listed mode to a single node and counts session creations. The node is
// initialized directly, with its own instance name, mode and formats, so the count of 1 is
// confirmed before any request runs.
TEST_P(SensorMode, RecreatesTheSessionOnChange) {
    const SensorModeCase& c = GetParam();
    CreateInfo ci = qvtest::makeCreateInfo("BayerRaw2YuvInstance0", 0x900D, 1);
    QvaFrameInfo f;
    f.format = 35;
    f.width = 64;
    f.height = 48;
    ci.inputFormats[0] = f;
    ci.outputFormats[0] = f;
    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
    ASSERT_EQ(offcamadapter::count(Op::Create), 1u);

    uint32_t frame = 20;
    for (int32_t mode : c.modes) {
        ProcessRequestInfo req = makeRequest(store, frame++);
        // For -1 the tag is left out of the metadata; the value itself is never written.
        if (mode != -1) {
            reqtest::setInt(*req.inputs[0][0].pMetadata, "com.velora.ext.control.policy.sensorMode",
                            mode);
        }
        EXPECT_EQ(node.processRequest(&req), 0);
    }
    EXPECT_EQ(offcamadapter::count(Op::Create), c.creates);
    // The node has to be ready for requests after a re-creation too, not just after initialize.
    EXPECT_TRUE(node.isPreProcessed());
}

// Mode 0 matches the state after initialize, so it creates nothing, while an absent tag counts as
// a change once. For {0, 3, 3}: initialize makes 1, 0 keeps it, the first 3 makes 2, the second 3
// keeps 2.
INSTANTIATE_TEST_SUITE_P(Requests, SensorMode,
                         ::testing::Values(SensorModeCase{"FirstWithoutTag", {-1}, 2},
                                           SensorModeCase{"TwiceWithoutTag", {-1, -1}, 2},
                                           SensorModeCase{"FirstWithModeZero", {0}, 1},
                                           SensorModeCase{"ModeChanges", {0, 3, 3}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// "resize_lsc" is true in this process's settings.
struct LensShadingCase {
    const char* name;
    uint32_t opMode;
    uint32_t fwkCamera;
    // Expected number of lens shading resizes for one request.
    size_t resizes;
};

class LensShading : public RequestRoad, public ::testing::WithParamInterface<LensShadingCase> {};

// Two separate conditions are checked with one request. The resize needs mode 0x900D and camera 2
// or 5, while the sensor information result depends on the mode alone: 0x900C on camera 5 gives a
// result but no resize.
TEST_P(LensShading, ResizedOnlyForTheManualRawModeOnCamerasTwoAndFive) {
    const LensShadingCase& c = GetParam();
    init(node, "Y2YSplitInstance0", c.opMode, 0, c.fwkCamera);
    ProcessRequestInfo req = makeRequest(store, 8);
    ASSERT_EQ(node.processRequest(&req), 0);
    EXPECT_EQ(node.lscResizes.size(), c.resizes);
    // The sensor information result goes out in 0x900B..0x900E only.
    const bool sensorInfo = c.opMode >= 0x900B && c.opMode <= 0x900E;
    size_t results = 0;
    // Adds 1 for each host result of type 2, the sensor information; other results do not count.
    for (const auto& e : host.events()) results += e.call == HostCall::Result && e.type == 2;
    EXPECT_EQ(results, sensorInfo ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Requests, LensShading,
                         ::testing::Values(LensShadingCase{"Camera5", 0x900D, 5, 1},
                                           LensShadingCase{"Camera2", 0x900D, 2, 1},
                                           LensShadingCase{"Camera1", 0x900D, 1, 0},
                                           LensShadingCase{"OtherRawMode", 0x900C, 5, 0},
                                           LensShadingCase{"VideoMode", 0x8001, 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ordinary node runs first, so a constructed count of 0 shows that it takes no lock. The node
// with mode type 3 then takes one for 2000 ms, and it is already destroyed when processRequest has
// returned.
TEST_F(RequestRoad, PerformanceLockOnlyForModeTypeThree) {
    RequestNode perfNode;
    perfNode.modeType = 3;
    init(perfNode);
    init(node);
    ProcessRequestInfo a = makeRequest(store, 1);
    ProcessRequestInfo b = makeRequest(store, 2);
    ASSERT_EQ(node.processRequest(&a), 0);
    EXPECT_EQ(qvalgo2::perfLockStats().constructed, 0u);
    ASSERT_EQ(perfNode.processRequest(&b), 0);
    const qvalgo2::PerfLockStats stats = qvalgo2::perfLockStats();
    EXPECT_EQ(stats.constructed, 1u);
    EXPECT_EQ(stats.destroyed, 1u);
    EXPECT_EQ(stats.last.durationMs, 2000u);
    EXPECT_EQ(stats.last.algo, 0);
    EXPECT_TRUE(stats.last.enable);
}

// Nine frames go in and the list holds eight, so frame 1, the oldest, drops out and 2 to 9 remain
// in order.
TEST_F(RequestRoad, HistoryKeepsTheLastEightFinishedFrames) {
    init(node);
    for (uint32_t frame = 1; frame <= 9; ++frame) {
        ProcessRequestInfo req = makeRequest(store, frame);
        ASSERT_EQ(node.processRequest(&req), 0);
    }
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: 2 3 4 5 6 7 8 9 outMeta:");
}

// The record is stored by hand and finished by a direct call, so no request or adapter is
// involved. isV2 selects the other finish: offlineCam becomes the text "success" instead of a flag
// and the done hook is not called, yet the record is removed and the frame enters the finished
// list as usual.
TEST_F(RequestRoad, InPlaceRecordTakesTheInPlaceFinish) {
    init(node);
    OfflineCamBase::OffRequestInfo record;
    record.frameNum = 11;
    record.isV2 = true;
    record.pOutPutMeta = reqtest::makeMeta();
    record.requestInfoV2.frameNum = 11;
    record.requestInfoV2.timeStamp = 99;
    node.storeRecord(record);

    node.finalizeProcess(11, true);
    const auto records = QvExifMgr::committedRecords();
    ASSERT_EQ(records.size(), 1u);
    const QvExifMgr::ExifValue* v = records[0].find("offlineCam");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::get<std::string>(*v), "success");
    EXPECT_TRUE(node.doneFrames.empty());
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: 11 outMeta:");
}

TEST_F(RequestRoad, FlushOfAHeldFrameCompletesItOnce) {
    init(node);
    ProcessRequestInfo req;
    ASSERT_NO_FATAL_FAILURE(startHeld(node, req, 5));

    FlushRequestInfo flush;
    flush.frameNum = 5;
    flush.isForced = true;
    // The flush goes to the adapter, which then ends the held frame as failed through the
    // callback. The host is told by that callback, so the test waits for idle before it counts.
    EXPECT_EQ(node.flushRequest(&flush), 0);
    ASSERT_TRUE(offcamadapter::waitIdle(kWait));
    EXPECT_EQ(requestsDone(5), 1u);
    EXPECT_EQ(countLines('E', nodePrefix("Y2YSplitInstance0", key(node)) +
                                  " frame:5 finished as failed by the pipeline"),
              1u);
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: 5 outMeta:");
    // Finished: a second flush of it reaches nobody.
    EXPECT_EQ(node.flushRequest(&flush), -1);
    EXPECT_EQ(offcamadapter::count(Op::Flush), 1u);
}

// A flush of all frames ends the held one and leaves the node in a flushing state. Frame 6 is
// refused in that state, and after reset frame 7 is accepted.
TEST_F(RequestRoad, FlushOfEveryFrameCompletesTheHeldOneAndRefusesUntilReset) {
    init(node);
    ProcessRequestInfo held;
    ASSERT_NO_FATAL_FAILURE(startHeld(node, held, 5));

    FlushRequestInfo flush;
    flush.frameNum = kQvFlushAllFrames;
    flush.isForced = true;
    EXPECT_EQ(node.flushRequest(&flush), 0);
    ASSERT_TRUE(offcamadapter::waitIdle(kWait));
    EXPECT_EQ(requestsDone(5), 1u);

    ProcessRequestInfo next = makeRequest(store, 6);
    EXPECT_EQ(node.processRequest(&next), 1);
    node.reset();
    ProcessRequestInfo again = makeRequest(store, 7);
    EXPECT_EQ(node.processRequest(&again), 0);
}

TEST_F(RequestRoad, DestroyWhileHeldAnswersEachRequestOnceAsFailedBeforeTheNodeGoes) {
    auto doomed = std::make_unique<RequestNode>();
    init(*doomed);
    void* doomedKey = key(*doomed);
    const std::string p = nodePrefix("Y2YSplitInstance0", doomedKey);
    ProcessRequestInfo req[3];
    // Holds frames 5, 6 and 7, each scripted to ask for a late buffer, so that destroy has several
    // open requests and pending asks to deal with.
    for (uint32_t i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(startHeld(*doomed, req[i], 5 + i, true));

    doomed->destroy();
    // Told once each, on the destroying thread, as failed; the pipeline never
    // called back.
    for (uint32_t f = 5; f < 8; ++f) {
        EXPECT_EQ(requestsDone(f), 1u) << f;
        EXPECT_EQ(countLines('E', p + " frame:" + std::to_string(f) +
                                      " not finished by the pipeline, finish as failed"),
                  1u)
            << f;
        EXPECT_EQ(countLines('I', p + " frame:" + std::to_string(f) + " process result isSuccess 0"), 1u)
            << f;
    }
    // No result came from the adapter, so the answers counted above were given by destroy itself.
    EXPECT_EQ(offcamadapter::count(Op::Result), 0u);
    EXPECT_EQ(doomed->doneFrames, (std::vector<uint32_t>{5, 6, 7}));
    // Destroy also empties the finished list, although the three frames were finished a moment
    // before.
    EXPECT_EQ(doomed->bookkeeping(), "records: flushed: inProcess: finished: outMeta:");
    EXPECT_EQ(QvExifMgr::committedCount(), 3u);
    doomed.reset();

    ASSERT_TRUE(offcamadapter::waitIdle(kWait));
    EXPECT_EQ(offcamadapter::count(Op::Result, doomedKey), 0u);
    EXPECT_EQ(offcamadapter::count(Op::RequestBuffer, doomedKey), 0u);
    for (uint32_t f = 5; f < 8; ++f) EXPECT_EQ(requestsDone(f), 1u) << f;
}

// The adapter, breaking its rule, finishes frame 6 after destroy looked at
// the records and before it finishes frame 6 itself: the host hears of
// frame 6 once, from the callback.
TEST_F(RequestRoad, ResultDuringDestroysFinishIsTheOnlyAnswer) {
    init(node);
    // Runs inside destroy, right after frame 5 is finished there. Waiting for idle lets the
    // callback of frame 6 run to its end before destroy goes on to that frame.
    node.afterDone = [](uint32_t frame) {
        // The callback finishes frame 6 through this same hook; without the check it would try to
        // release the frame a second time.
        if (frame != 5) return;
        EXPECT_TRUE(offcamadapter::release(6));
        EXPECT_TRUE(offcamadapter::waitIdle(kWait));
    };
    ProcessRequestInfo held, late;
    ASSERT_NO_FATAL_FAILURE(startHeld(node, held, 5));
    // Only frame 6 may call back after destroy has begun, so frame 5 is left for destroy to
    // finish.
    ASSERT_NO_FATAL_FAILURE(startHeld(node, late, 6, false, true));

    node.destroy();
    EXPECT_EQ(offcamadapter::count(Op::Result, key(node)), 1u);
    EXPECT_EQ(requestsDone(5), 1u);
    EXPECT_EQ(requestsDone(6), 1u);
    EXPECT_EQ(node.doneFrames, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(QvExifMgr::committedCount(), 2u);
    // Logged when destroy comes to frame 6 and finds its record already taken by the callback.
    // That lookup is what prevents a second answer.
    EXPECT_EQ(countLines('E', nodePrefix("Y2YSplitInstance0", key(node)) +
                                  " frame:6 cannot find mOffRequestInfoMap"),
              1u);
}

// An adapter that breaks its rule and finishes a frame after destroy: the
// node, still alive, finds no request for it and tells the host nothing more.
TEST_F(RequestRoad, ResultAfterDestroyIsNotPassedOn) {
    init(node);
    ProcessRequestInfo req;
    ASSERT_NO_FATAL_FAILURE(startHeld(node, req, 5, false, true));

    node.destroy();
    // Destroy has answered already; this count must not grow once the frame is released.
    EXPECT_EQ(requestsDone(5), 1u);
    ASSERT_TRUE(offcamadapter::release(5));
    ASSERT_TRUE(offcamadapter::waitIdle(kWait));

    // Shows that the late callback really arrived, so the unchanged host count below means it was
    // stopped in the node.
    EXPECT_EQ(offcamadapter::count(Op::Result, key(node)), 1u);
    EXPECT_EQ(requestsDone(5), 1u);
    const std::string p = nodePrefix("Y2YSplitInstance0", key(node));
    EXPECT_EQ(countLines('E', p + " frame:5 cannot find mOffRequestInfoMap"), 1u);
    EXPECT_EQ(countLines('E', p + " frame:5 has no request, host not told again"), 1u);
    // Finished once: no second hook call, EXIF record or output metadata.
    EXPECT_EQ(node.doneFrames, (std::vector<uint32_t>{5}));
    EXPECT_EQ(node.finishedOutMeta.size(), 1u);
    EXPECT_EQ(QvExifMgr::committedCount(), 1u);
    // Only the flush history takes the frame in.
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: 5 outMeta:");
}

}  // namespace

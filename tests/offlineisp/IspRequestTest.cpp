// The synchronous request road: both request forms, the bookkeeping around
// the library call, the late output-buffer callbacks and the "offlineISP"
// EXIF record, against the feature-library stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IspTestSupport.h"

namespace isptest {
namespace {

using offlinefeature::BufferAsk;
using offlinefeature::FrameScript;
using offlinefeature::Op;

class IspRequestTest : public IspFixture {
protected:
    // Copies the records of one name out of the list QvExifMgr keeps for the whole process. The
    // list outlives a node, so a test that loops over several nodes has to clear it or count the
    // earlier commits too.
    std::vector<QvExifMgr::ExifRecord> records(const char* name = "offlineISP") {
        std::vector<QvExifMgr::ExifRecord> out;
        for (const auto& r : QvExifMgr::committedRecords()) {
            if (r.name == name) out.push_back(r);
        }
        return out;
    }
    // Fits the fixture's own node under its usual instance name. A test with a local node has to
    // build the prefix from that node's address.
    std::string prefix() { return nodePrefix("Y2YEisInstance0", &node); }
    // Queues one buffer request per stream, in the order given. The library's answer stays at its
    // default, and a test that needs a failure or an announced buffer changes the returned script
    // before handing it over.
    static FrameScript asks(std::vector<uint32_t> streams, bool ownThread = false) {
        FrameScript s;
        for (uint32_t stream : streams) s.bufferAsks.push_back({"out", stream, false});
        s.asksOnOwnThread = ownThread;
        return s;
    }
};

TEST_F(IspRequestTest, SuccessWritesOutputsAndCommitsTheRecord) {
    init(node);
    // The input rows are longer than the image and the luma plane taller:
    // the library must read by the layout the buffer has.
    ProcessRequestInfo r = request(5);
    // 32 of the 48 bytes in a row are image, and 16 of the 20 rows. A reader that took the rows as
    // tight would look for row 1 at byte 32 instead of 48, and the comparison of visible bytes
    // would fail.
    qvtest::ImageStore padded;
    ImageParams in = padded.make({qvtest::kFormatYUV420, 32, 16, 48, 20});
    qvtest::ImageStore::fillGrid(in, 4);
    // The plane's address serves as the handle, and the layout has to be registered under that
    // same value.
    in.phHandle = in.plane[0];
    in.pBuffer = in.plane[0];
    // The image needs metadata with an input count. Without a count the request is refused before
    // the library call, as MissingInputCountStopsBeforeTheLibrary checks.
    in.pMetadata = inputMeta();
    offlinefeature::registerBuffer(in.phHandle, {in.plane[0], nullptr, 48, 20});
    r.inputs[0] = {in};

    EXPECT_EQ(node.processRequest(&r), 0);
    // Same size: an exact copy of the visible area.
    EXPECT_EQ(qvtest::visibleBytes(r.outputs[0][0]), qvtest::visibleBytes(in));

    // Looked up by frame number; an empty result means that no library call was kept for frame 5,
    // so it is asserted before the description is read.
    auto desc = offlinefeature::processParams(5);
    ASSERT_TRUE(desc.has_value());
    EXPECT_EQ(desc->frameNum, 5u);
    // Both metadata checks compare pointers: the library gets the objects themselves and not
    // copies.
    EXPECT_EQ(desc->mainMetadata, in.pMetadata);
    EXPECT_EQ(desc->sessionMetadata, node.sessionSettings());

    auto committed = records();
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].timeStamp, 1005);
    ASSERT_NE(committed[0].find("instance"), nullptr);
    EXPECT_EQ(std::get<std::string>(*committed[0].find("instance")), "Y2YEisInstance0");
    // This entry depends on the getProcTime callback; RecordNeedsTheResultCallback covers the
    // record without it.
    ASSERT_NE(committed[0].find("procTime"), nullptr);
    EXPECT_EQ(std::get<int>(*committed[0].find("procTime")), 42);
    EXPECT_NE(committed[0].find("hook"), nullptr);
    // The result metadata is that of output port 0.
    ASSERT_EQ(node.exifResultMeta.size(), 1u);
    EXPECT_EQ(node.exifResultMeta[0], r.outputs[0][0].pMetadata);
    // The frame has moved from the in-process list to the finished one, and the output metadata
    // kept for it while it ran is gone.
    EXPECT_EQ(node.doneFrames, std::vector<uint32_t>{5});
    EXPECT_EQ(node.finished(), std::vector<uint32_t>{5});
    EXPECT_TRUE(node.inProcess().empty());
    EXPECT_FALSE(node.hasOutputMeta(5));
}

TEST_F(IspRequestTest, OutputsOfAnotherSizeAreScaled) {
    init(node);
    ProcessRequestInfo r = request(6);
    // The buffer is filled with 0x11 beforehand so that untouched bytes can be told from written
    // ones. Each row has 16 image bytes followed by 8 of padding.
    ImageParams small = store.make({qvtest::kFormatYUV420, 16, 8, 24, 10}, 0x11);
    small.phHandle = small.plane[0];
    small.pBuffer = small.plane[0];
    offlinefeature::registerBuffer(small.phHandle, {small.plane[0], nullptr, 24, 10});
    r.outputs[0] = {small};
    ASSERT_EQ(node.processRequest(&r), 0);
    // Written inside the image, untouched in the row padding.
    const std::vector<uint8_t> visible = qvtest::visibleBytes(small);
    // The count equals the size only if no visible byte changed. This proves that something was
    // written, not that the scaled values are right.
    EXPECT_NE(std::count(visible.begin(), visible.end(), 0x11), long(visible.size()));
    // Covers the padding of the 8 image rows; for row 1 that is bytes 40 to 47.
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 16; x < 24; ++x) EXPECT_EQ(small.plane[0][y * 24 + x], 0x11);
    }
}

TEST_F(IspRequestTest, LibraryFailureStillFinishesTheFrame) {
    init(node, "Y2YEisInstance0", 0x900D);
    FrameScript s = asks({1});
    // The library's 3 appears in the log line, while processRequest itself answers 1 for the
    // failure.
    s.answer = 3;
    offlinefeature::script(8, s);
    ProcessRequestInfo r = request(8);
    EXPECT_EQ(node.processRequest(&r), 1);
    EXPECT_EQ(countLines('W', prefix() + " frame:8 CameraPostProc_Process failed 3"), 1u);
    // The finishing steps run after a failed call as well: sensor info, output metadata, dump and
    // the done notice. What the failure leaves out is the EXIF record.
    EXPECT_EQ(node.sensorInfoFrames, std::vector<uint32_t>{8});
    EXPECT_EQ(node.finishedOutMeta.size(), 1u);
    ASSERT_EQ(node.delayedAtDump.size(), 1u);
    // The node noted this list during the dump. The late buffer was still there at that moment and
    // is cleared by the time the request returns, which the next check reads from the live list.
    EXPECT_EQ(node.delayedAtDump[0].size(), 1u);
    EXPECT_TRUE(delayedImages(8).empty());
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(node.doneFrames, std::vector<uint32_t>{8});
}

// The two callbacks weigh differently. Without notifyResult no record is committed at all; without
// getProcTime the record is committed but lacks its procTime entry. In both cases the request
// itself succeeds.
TEST_F(IspRequestTest, RecordNeedsTheResultCallback) {
    struct Case {
        const char* name;
        // Handed to init, which leaves out the callback the word stands for.
        uint32_t nullWords;
        size_t commits;
        bool procTime;
    } cases[] = {
        {"no notifyResult", qvtest::kWordResult, 0, false},
        {"no getProcTime", qvtest::kWordProcTime, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts its commits from zero, whatever ran before it.
        QvExifMgr::clearCommittedRecords();
        TestIspNode n;
        init(n, "Y2YEisInstance0", 0x8002, 0, 0, c.nullWords);
        ProcessRequestInfo r = request(2);
        EXPECT_EQ(n.processRequest(&r), 0);
        auto committed = records();
        ASSERT_EQ(committed.size(), c.commits);
        // With no commit expected there is no first record to look into.
        if (c.commits > 0) {
            EXPECT_NE(committed[0].find("instance"), nullptr);
            EXPECT_EQ(committed[0].find("procTime") != nullptr, c.procTime);
        }
        n.destroy();
    }
}

TEST_F(IspRequestTest, ResultMetadataFallsBackToTheFirstInput) {
    init(node);
    // The false builds a request without output images, so the result metadata has to come from
    // the first image of input port 0.
    ProcessRequestInfo noOutput = request(3, false);
    EXPECT_EQ(node.processRequest(&noOutput), 0);
    ASSERT_EQ(node.exifResultMeta.size(), 1u);
    EXPECT_EQ(node.exifResultMeta[0], noOutput.inputs[0][0].pMetadata);
    EXPECT_EQ(records().size(), 1u);

    // Inputs on port 1 only: no result metadata, no record.
    ProcessRequestInfo other = request(4, false);
    // The image is copied to port 1 before port 0 is erased; the other way round there would be
    // nothing left to copy.
    other.inputs[1] = other.inputs[0];
    other.inputs.erase(0);
    EXPECT_EQ(node.processRequest(&other), 0);
    // The sizes still count frame 3 alone: frame 4 succeeded but added neither result metadata nor
    // a record.
    EXPECT_EQ(node.exifResultMeta.size(), 1u);
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(IspRequestTest, MissingInputCountStopsBeforeTheLibrary) {
    init(node);
    // One metadata holds a count of 0 and the other holds no count. Both end in the same error
    // line, so a missing count is treated like zero.
    std::shared_ptr<QvMetadata> zero = inputMeta(0);
    for (auto meta : {zero, someMeta()}) {
        ProcessRequestInfo r = request(9, true, meta);
        EXPECT_EQ(node.processRequest(&r), 1);
    }
    EXPECT_EQ(countLines('E', "error inputnum 0"), 2u);
    EXPECT_EQ(count(Op::Process), 0u);
    // A frame refused this early leaves no trace in the lists, and the output metadata of its
    // request is not kept either.
    EXPECT_TRUE(node.inProcess().empty());
    EXPECT_TRUE(node.finished().empty());
    EXPECT_FALSE(node.hasOutputMeta(9));
    EXPECT_TRUE(node.doneFrames.empty());
    EXPECT_TRUE(records().empty());
}

TEST_F(IspRequestTest, RefusedRequestAndFlushedFrameNeverReachTheLibrary) {
    init(node);
    node.acceptRequests = false;
    ProcessRequestInfo r = request(1);
    EXPECT_EQ(node.processRequest(&r), 1);
    EXPECT_EQ(countLines('E', prefix() + " validateRequest failed!"), 1u);

    node.acceptRequests = true;
    // Frame 2 runs normally so that a session exists; finalProcess is given that session below.
    ProcessRequestInfo ok = request(2);
    ASSERT_EQ(node.processRequest(&ok), 0);
    // Flushing starts between the frame's admission and the library call.
    PostProcProcessParams params;
    params.frameNum = 3;
    FlushRequestInfo all{kQvFlushAllFrames, true};
    node.flushRequest(&all);
    // Called directly because a full request would already be refused at admission. This reaches
    // the second flush check, the one right before the library call.
    EXPECT_EQ(node.finalProcess(params, node.session()), 1);
    EXPECT_EQ(countLines('E', prefix() + " in flush state, process failed!"), 1u);
    // The single call is that of frame 2; frames 1 and 3 did not get this far.
    EXPECT_EQ(count(Op::Process), 1u);
}

// A host error is passed to the library unchanged, so 5 stays 5. If the host answers 0 but
// supplies neither handle nor descriptor, the callback answers 1 itself. The buffer's metadata
// reaches the library in one case: stream 0 of a frame that has no output metadata yet.
TEST_F(IspRequestTest, BufferCallbackTable) {
    struct Case {
        const char* name;
        uint32_t stream;
        bool withOutput;
        int hostAnswer;  // -1: a buffer without handle or descriptor
        int answer;
        // The number of late buffers the dump finds for the frame; a failed request for a buffer
        // adds none.
        size_t delayed;
        // Whether the buffer description filled for the library carries metadata.
        bool metaToLibrary;
        const char* line;
        char level;
    } cases[] = {
        {"stream 1", 1, true, 0, 0, 1, false, nullptr, 'I'},
        {"stream 0 already recorded", 0, true, 0, 0, 1, false, " frame:1 output:0 already have QvMeta:", 'W'},
        {"stream 0 records", 0, false, 0, 0, 1, true, " frame:1 output:0 QvMeta:", 'I'},
        {"host answers 5", 0, true, 5, 5, 0, false, " frame:1 stream:0 get output buffer failed", 'E'},
        {"no buffer", 0, true, -1, 1, 0, false,
         " frame:1 stream:0 get output buffer failed, phHandle=(nil), fd=0", 'I'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Buffer requests and log lines of the previous case have to go first. The checks below
        // expect exactly one request, and the local node may get the same address again, which
        // would let an old line match the new prefix.
        offlinefeature::resetAll();
        qvdebug::LogCapture::instance().reset();
        TestIspNode n;
        n.dumps = true;
        init(n);
        std::shared_ptr<QvMetadata> hostMeta = someMeta(7);
        // The handler refers to locals of this pass, so each pass installs its own before it sends
        // the request.
        host.setOutputBufferHandler([&](const std::string&, uint32_t, ImageParams* out) {
            if (c.hostAnswer > 0) return c.hostAnswer;
            *out = store.make({qvtest::kFormatYUV420, 32, 16}, 0);
            out->fd[0] = 0;
            // For -1 the handle stays null and the descriptor 0 while the host still reports
            // success, which forces the callback to examine the buffer itself.
            if (c.hostAnswer == 0) {
                out->phHandle = out->plane[0];
                out->fd[0] = 5;
            }
            out->pMetadata = hostMeta;
            return 0;
        });
        // The script is filed under frame number 1 and has to be in place before the request runs.
        offlinefeature::script(1, asks({c.stream}));
        ProcessRequestInfo r = request(1, c.withOutput);
        // Copied before the call, so that the later comparisons are made against the host's
        // original images and not against whatever the request holds by then.
        const PortImages hostOutputs = r.outputs;
        // A buffer that could not be supplied does not fail the frame: the answer is 0 in all five
        // cases.
        EXPECT_EQ(n.processRequest(&r), 0);

        auto asked = offlinefeature::bufferAsks();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].answer, c.answer);
        EXPECT_EQ(asked[0].filled.pMetadata != nullptr, c.metaToLibrary);
        if (c.answer == 0) {
            EXPECT_EQ(asked[0].filled.fd, 5);
        }
        ASSERT_EQ(n.delayedAtDump.size(), 1u);
        EXPECT_EQ(n.delayedAtDump[0].size(), c.delayed);
        EXPECT_TRUE(delayedImages(1).empty());
        // The dump took the late buffer in place of the host's image.
        ASSERT_EQ(n.dumpedOutputs.size(), 1u);
        // This holds for stream 1 too: its late buffer stands in for the image of output port 0 in
        // the dump. The cases without a host output or without a late buffer have no such pair to
        // compare.
        if (c.withOutput && c.delayed == 1) {
            ASSERT_EQ(n.dumpedOutputs[0].at(0).size(), 1u);
            EXPECT_EQ(n.dumpedOutputs[0].at(0)[0].phHandle, n.delayedAtDump[0][0].phHandle);
            EXPECT_NE(n.dumpedOutputs[0].at(0)[0].phHandle, hostOutputs.at(0)[0].phHandle);
        }
        // The output metadata the finish consumed.
        ASSERT_EQ(n.finishedOutMeta.size(), 1u);
        // The host's output metadata wins. If the frame has none, that of the late stream 0 buffer
        // takes its place.
        EXPECT_EQ(n.finishedOutMeta[0],
                  c.withOutput ? hostOutputs.at(0)[0].pMetadata
                               : (c.metaToLibrary ? hostMeta : nullptr));
        // The dump's buffer substitution left the host's request alone.
        ASSERT_EQ(r.outputs.size(), hostOutputs.size());
        if (c.withOutput) {
            EXPECT_EQ(r.outputs[0][0].phHandle, hostOutputs.at(0)[0].phHandle);
        }
        if (c.line != nullptr) {
            const std::string want = nodePrefix("Y2YEisInstance0", &n) + c.line;
            bool found = false;
            // Compares the start of the line only, since the metadata lines go on with text that
            // differs from run to run.
            for (const auto& line : qvdebug::LogCapture::instance().catches()) {
                found |= line.level == c.level && line.text.rfind(want, 0) == 0;
            }
            EXPECT_TRUE(found) << want;
        }
        n.destroy();
    }
}

TEST_F(IspRequestTest, BufferCallbackRefusesBadArgumentsAndFlushedFrames) {
    init(node);
    PostProcBufferParams buffer;
    EXPECT_EQ(OfflineISPBase::requestStreamBufferCb(nullptr, "out", 1, 0, &buffer), 1);
    // The cast yields the base pointer that the creation parameters hold as plugin, so the
    // callback gets the same value the library would pass.
    EXPECT_EQ(OfflineISPBase::requestStreamBufferCb(static_cast<OfflineISPBase*>(&node), "out", 1, 0,
                                                    nullptr),
              1);
    // Makes the session first. Without one, flushing an unseen frame would not note it, and frame
    // 7 would not be refused below.
    ASSERT_EQ(node.onProcessRequest(1, 1, 1), 0);
    FlushRequestInfo seven{7, true};
    ASSERT_EQ(node.flushRequest(&seven), -1);
    EXPECT_EQ(OfflineISPBase::requestStreamBufferCb(static_cast<OfflineISPBase*>(&node), "out", 7, 0,
                                                    &buffer),
              1);
    EXPECT_EQ(countLines('E', prefix() + " in flush state, frame 7 request output buffer failed!"), 1u);
    // The refusal uses up the note on frame 7, so the number may be used again.
    EXPECT_TRUE(node.flushed().empty());
    // All three calls were turned away before the host was asked for a buffer.
    EXPECT_EQ(host.count(qvtest::HostCall::GetOutputBuffer), 0u);
}

TEST_F(IspRequestTest, LateBuffersFromTheLibrarysThreadAreWrittenAndSeen) {
    init(node);
    FrameScript s = asks({0, 1}, true);
    // Only the request for stream 0 is announced in advance, hence one announcement against two
    // buffer requests below.
    s.bufferAsks[0].preAnnounce = true;
    offlinefeature::script(4, s);
    // Without host outputs the frame has no output metadata of its own, which leaves room for that
    // of the late stream 0 buffer.
    ProcessRequestInfo r = request(4, false);
    ASSERT_EQ(node.processRequest(&r), 0);

    auto asked = offlinefeature::bufferAsks();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].thread, std::this_thread::get_id());
    EXPECT_EQ(host.count(qvtest::HostCall::PreRequestOutputBuffer), 1u);
    ASSERT_EQ(node.delayedAtDump.size(), 1u);
    ASSERT_EQ(node.delayedAtDump[0].size(), 2u);
    // The late buffer of stream 0 got the pixels and gave the frame its
    // output metadata.
    const ImageParams& late = node.delayedAtDump[0][0];
    const std::vector<uint8_t> bytes = qvtest::visibleBytes(late);
    EXPECT_NE(std::count(bytes.begin(), bytes.end(), 0), long(bytes.size()));
    ASSERT_EQ(node.finishedOutMeta.size(), 1u);
    EXPECT_EQ(node.finishedOutMeta[0], late.pMetadata);
}

// The library's description holds a bare pointer to the private result, which keeps nothing alive.
// The node therefore has to hold the host's record until the call is over, even if the host drops
// it in between.
TEST_F(IspRequestTest, HostRecordBehindAPrivateResultLivesThroughTheLibraryCall) {
    init(node);
    int privateResult = 0;
    auto info = std::make_shared<adapter::QcomPostProcInfo>();
    info->defaultPrivResult = &privateResult;
    ProcessRequestInfo r = request(2);
    r.inputs[0][0].postProcInfo = info;
    // Watches the record without owning it, so the test does not prolong the life it measures.
    std::weak_ptr<adapter::QcomPostProcInfo> watch = info;
    // The host lets go once the inputs are described.
    node.afterPrepare = [&] { info.reset(); };

    bool aliveDuringCall = false;
    // The handler is used as a probe: the library asks for stream 1 in the middle of its call. The
    // 5 refuses the buffer, which does not fail the frame.
    host.setOutputBufferHandler([&](const std::string&, uint32_t, ImageParams*) {
        aliveDuringCall = !watch.expired();
        return 5;
    });
    offlinefeature::script(2, asks({1}));
    ASSERT_EQ(node.processRequest(&r), 0);
    EXPECT_EQ(offlinefeature::processParams(2)->inputs.at(0).front().privPhyResult, &privateResult);
    EXPECT_TRUE(aliveDuringCall);
    // The request is still in scope here, so neither it nor the node may own the record any
    // longer.
    EXPECT_TRUE(watch.expired());
}

// Here the session is made during initialize, so a test can tell that first session from one made
// later because the sensor mode changed.
class IspSensorModeTest : public IspRequestTest {
protected:
    // Mode 1 with formats on both sides makes initialize create and prepare the session at once.
    // The framework camera decides whether requests watch the sensor mode: the tests below see it
    // with camera 1 and not with camera 2. A failed ASSERT leaves this helper only, and the
    // calling test goes on.
    void initManualRaw(uint32_t fwkCamera) {
        CreateInfo ci = qvtest::makeCreateInfo("BayerRaw2YuvInstance0", 0x900D, 1);
        ci.frameworkCameraId = fwkCamera;
        ci.inputFormats[0] = frameInfo(35, 64, 32);
        ci.outputFormats[0] = frameInfo(35, 32, 16);
        ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
        ASSERT_NE(node.session(), nullptr);
    }
};

TEST_F(IspSensorModeTest, OtherFrameworkCameraNeverRepreprocesses) {
    initManualRaw(2);
    void* first = node.session();
    // These requests carry no sensor mode, which counts as a change for camera 1 in the next test.
    // Here the session and the stored mode 0 stay as they are.
    for (uint32_t f = 1; f <= 2; ++f) {
        ProcessRequestInfo r = request(f);
        ASSERT_EQ(node.processRequest(&r), 0);
    }
    EXPECT_EQ(node.session(), first);
    EXPECT_EQ(count(Op::Create), 1u);
    EXPECT_EQ(node.lastSensorMode(), 0);
}

// The request has no mode, which reads as -1 and differs from the stored 0. That brings a second
// creation and preparation on top of those from initialize. The old session is not destroyed,
// because a frame may still be running on it.
TEST_F(IspSensorModeTest, ModeChangeMakesANewSessionWithoutEndingTheOld) {
    initManualRaw(1);
    void* first = node.session();
    ProcessRequestInfo r1 = request(1);
    ASSERT_EQ(node.processRequest(&r1), 0);
    void* second = node.session();
    EXPECT_NE(second, first);
    EXPECT_EQ(count(Op::Create), 2u);
    EXPECT_EQ(count(Op::PreProcess), 2u);
    EXPECT_EQ(count(Op::Destroy), 0u);
    EXPECT_EQ(node.lastSensorMode(), -1);
    // The mode is stored once the new session was asked for.
    EXPECT_EQ(node.lastModeAtPreProcess, (std::vector<int32_t>{0, 0}));
    // The new session was prepared with the frame's metadata.
    EXPECT_EQ(offlinefeature::preProcessParams(second)->mainMetadata, r1.inputs[0][0].pMetadata);
    EXPECT_EQ(countLines('I', "[BayerRaw2YuvInstance0] sensorControlMode -1, lastSensorControlMode 0"),
              1u);

    // The second request reads -1 again, which now equals the stored mode, so the session is kept.
    ProcessRequestInfo r2 = request(2);
    ASSERT_EQ(node.processRequest(&r2), 0);
    EXPECT_EQ(node.session(), second);

    // A request without an input image has no mode: refused, nothing made.
    ProcessRequestInfo empty = request(3);
    empty.inputs.clear();
    EXPECT_EQ(node.processRequest(&empty), 1);
    EXPECT_EQ(count(Op::Create), 2u);
}

// The lines of the steps this base shares with the offline camera base carry
// the operation they run for.
TEST_F(IspSensorModeTest, SharedStepsLogUnderTheOperation) {
    initManualRaw(1);
    ProcessRequestInfo r = request(1);
    ASSERT_EQ(node.processRequest(&r), 0);
    EXPECT_EQ(node.processRequest(static_cast<ProcessRequestInfo*>(nullptr)), 1);
    PostProcBufferParams buffer;
    EXPECT_EQ(OfflineISPBase::requestStreamBufferCb(nullptr, "out", 30, 2, &buffer), 1);
    FlushRequestInfo flush{31, true};
    ASSERT_EQ(node.flushRequest(&flush), -1);
    EXPECT_EQ(OfflineISPBase::requestStreamBufferCb(static_cast<OfflineISPBase*>(&node), "out", 31, 0,
                                                    &buffer),
              1);
    PostProcBufferParams served;
    EXPECT_EQ(OfflineISPBase::requestStreamBufferCb(static_cast<OfflineISPBase*>(&node), "out", 32, 0,
                                                    &served),
              0);
    OfflineISPBase::preRequestStreamBufferCb(nullptr, "out", 2);
    OfflineISPBase::preRequestStreamBufferCb(static_cast<OfflineISPBase*>(&node), "out", 3);

    const std::string p = nodePrefix("BayerRaw2YuvInstance0", static_cast<OfflineISPBase*>(&node));
    expectSharedStepLines({"plugins/offlineisp/base/OfflineISPRequest.cpp",
                           "plugins/offlineisp/base/OfflineISPRequest.cpp",
                           "plugins/offlineisp/base/OfflineISPBaseShared.cpp"},
                          p, p);
}

// Another request's sensor-mode change drops the session between a frame's
// admission and its library call, and no new session can be made: the frame
// still runs on the session it was admitted with.
TEST_F(IspSensorModeTest, FrameRunsOnTheSessionItWasAdmittedWith) {
    initManualRaw(1);
    void* admitted = node.session();
    std::shared_ptr<QvMetadata> sameMode = inputMeta();
    // Equal to the mode stored after initialize, so frame 1 itself changes nothing and keeps the
    // first session.
    setInt(*sameMode, "com.velora.ext.control.policy.sensorMode", 0);
    ProcessRequestInfo r1 = request(1, true, sameMode);
    ProcessRequestInfo r2 = request(2);  // no mode: a change
    int second = -1;
    node.beforeProcess = [&] {
        // The inner request may come through this hook as well. The marker is set before that
        // request is sent, so a second entry returns at once instead of recursing.
        if (second != -1) return;
        second = 0;
        // Switched on only now, since the session made by initialize has to succeed.
        offlinefeature::setCreateFails(true);
        second = node.processRequest(&r2);
    };
    EXPECT_EQ(node.processRequest(&r1), 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(node.session(), nullptr);
    ASSERT_EQ(count(Op::Process), 1u);
    // Counted by handle: the one library call used the admitted session although the node holds
    // none by then.
    EXPECT_EQ(offlinefeature::count(Op::Process, admitted), 1u);
    EXPECT_EQ(offlinefeature::processParams(1)->frameNum, 1u);
}

TEST_F(IspRequestTest, InPlaceRequests) {
    init(node);
    ProcessRequestInfoV2 r;
    r.frameNum = 11;
    r.timeStamp = 2011;
    ProcessRequestInfo src = request(11, false);
    r.buffers = src.inputs;

    EXPECT_EQ(node.processRequest(&r), 1);
    EXPECT_EQ(countLines('E', prefix() + " validateRequest failed!"), 1u);
    // The refusal comes before the session would be created on demand.
    EXPECT_EQ(count(Op::Create), 0u);

    node.acceptInPlace = true;
    // A bypassed frame is recorded as finished and reported done, but makes no library call and
    // commits no record.
    node.bypass = true;
    EXPECT_EQ(node.processRequest(&r), 0);
    EXPECT_EQ(count(Op::Process), 0u);
    EXPECT_EQ(node.finished(), std::vector<uint32_t>{11});
    EXPECT_EQ(node.inPlaceDoneFrames, std::vector<uint32_t>{11});
    EXPECT_TRUE(records().empty());

    node.bypass = false;
    r.frameNum = 12;
    EXPECT_EQ(node.processRequest(&r), 0);
    EXPECT_EQ(count(Op::Process), 1u);
    EXPECT_EQ(records().size(), 1u);
    // The first image's metadata was the frame's output metadata.
    ASSERT_EQ(node.finishedOutMeta.size(), 1u);
    EXPECT_EQ(node.finishedOutMeta[0], src.inputs[0][0].pMetadata);

    FrameScript failing;
    failing.answer = 2;
    offlinefeature::script(13, failing);
    r.frameNum = 13;
    EXPECT_EQ(node.processRequest(&r), 1);
    EXPECT_EQ(countLines('E', "CameraPostProc_Process failed 2"), 1u);
    // The failed frame 13 still gets its metadata finish and its done notice; only the record is
    // missing, so the count stays at 1.
    EXPECT_EQ(node.finishedOutMeta.size(), 2u);
    EXPECT_EQ(node.inPlaceDoneFrames, (std::vector<uint32_t>{11, 12, 13}));
    EXPECT_EQ(records().size(), 1u);
}

// The leaf sorts the images by anchor order, which puts a new list in the
// port: the first image is read from that list (under ASan a read of the
// old one is a use after free).
TEST_F(IspRequestTest, InPlaceRequestReadsTheFirstImageOfTheSortedList) {
    init(node);
    node.acceptInPlace = true;
    node.sortInputs = true;
    ProcessRequestInfo src = request(14, false);
    std::vector<ImageParams> images;
    for (int i = 0; i < 3; ++i) {
        ImageParams image = src.inputs[0][0];
        // A copied image shares the metadata of its source. Each one gets its own here, so that
        // its place in the sorted list can be told by pointer.
        image.pMetadata = inputMeta();
        setInt(*image.pMetadata, "velora.device.orientation", i);
        images.push_back(image);
    }
    // The leading 2 puts images[2] at the front, so its metadata has to turn up as the first
    // input, as the main metadata and in the EXIF input.
    const int32_t order[] = {2, 0, 1};
    images[0].pMetadata->update(tagId("com.velora.sarn2.anchorOutputOrder"), order, 3);
    ProcessRequestInfoV2 r;
    r.frameNum = 14;
    r.timeStamp = 2014;
    r.buffers[0] = images;

    ASSERT_EQ(node.processRequest(&r), 0);
    auto desc = offlinefeature::processParams(14);
    ASSERT_TRUE(desc.has_value());
    ASSERT_EQ(desc->inputs.at(0).size(), 3u);
    EXPECT_EQ(desc->inputs.at(0)[0].pMetadata, images[2].pMetadata);
    EXPECT_EQ(desc->mainMetadata, images[2].pMetadata);
    ASSERT_EQ(node.exifInputMeta.size(), 1u);
    EXPECT_EQ(node.exifInputMeta[0], images[2].pMetadata);
}

// Late buffers of an in-place frame are dropped with its request: nothing
// reads them later, and a later frame of that number must not meet them.
TEST_F(IspRequestTest, InPlaceLateBuffersGoWithTheRequest) {
    init(node);
    node.acceptInPlace = true;
    offlinefeature::script(15, asks({0, 1}));
    ProcessRequestInfoV2 r;
    r.frameNum = 15;
    r.buffers = request(15, false).inputs;
    ASSERT_EQ(node.processRequest(&r), 0);
    const auto asked = offlinefeature::bufferAsks();
    ASSERT_EQ(asked.size(), 2u);
    // The library did receive both buffers. They are dropped when the request ends, not refused.
    EXPECT_EQ(asked[0].answer, 0);
    EXPECT_EQ(asked[1].answer, 0);
    EXPECT_TRUE(delayedImages(15).empty());

    // The same frame number now asks for no buffers, so anything the dump found would be left over
    // from the in-place frame.
    offlinefeature::script(15, FrameScript());
    ProcessRequestInfo later = request(15);
    ASSERT_EQ(node.processRequest(&later), 0);
    // The one dump belongs to the later request; the in-place frame added none.
    ASSERT_EQ(node.delayedAtDump.size(), 1u);
    EXPECT_TRUE(node.delayedAtDump[0].empty());
}

}  // namespace
}  // namespace isptest

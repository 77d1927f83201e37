// Output buffers the pipeline asks for while it processes: through the
// adapter stand-in during a request, and by direct calls of the callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RequestTestSupport.h"

namespace {

using offcamadapter::Op;
using qvtest::HostCall;
using namespace reqtest;

const auto* const gEnv = ::testing::AddGlobalTestEnvironment(new reqtest::SettingsRoot);

// Adds to the request fixture a host that hands out known images, and a direct way into the buffer
// callback. The list of given images is in the order of the asks, so a test can pair ask i with
// image i.
class DelayedOutput : public reqtest::RequestFixture {
protected:
    // The host hands out images it remembers, per stream.
    void rememberGiven() {
        host.setOutputBufferHandler([this](const std::string&, uint32_t stream, ImageParams* out) {
            std::lock_guard<std::mutex> guard(storeLock);
            ImageParams image = reqtest::hostImage(store, qvtest::kFormatYUV420, 32, 16);
            // The descriptor depends on the stream, 11 for stream 0 and 12 for stream 1, so a
            // mix-up between two buffers shows.
            image.fd[0] = 11 + static_cast<int32_t>(stream);
            image.bufType = 3;
            // This differs from the 0 expected in the filled description, which proves that the
            // host image's camera id is not copied over.
            image.cameraId = 9;
            image.pMetadata = reqtest::makeMeta(static_cast<int32_t>(stream));
            given.push_back(image);
            *out = image;
            return 0;
        });
    }
    // Any image the host hands out has this shape.
    void giveImage(const ImageParams& image, int answer = 0) {
        // The image is captured by value. Changing the caller's copy afterwards has no effect
        // until giveImage is called again.
        host.setOutputBufferHandler([image, answer](const std::string&, uint32_t, ImageParams* out) {
            *out = image;
            return answer;
        });
    }
    // Calls the static callback with the node's key, as the adapter would, but on the test's own
    // thread and without a running request. The return value is the callback's: 0 when a buffer
    // was given, 1 when refused.
    int ask(RequestNode& n, uint32_t frame, uint32_t stream, adapter::PostProcBufferParams& buffer) {
        return OfflineCamBase::requestStreamBufferCb(key(n), "out", frame, stream, &buffer);
    }
    size_t hostCalls(HostCall call) { return host.count(call); }

    std::vector<ImageParams> given;
};

// The cases vary when the buffers are asked for and whether the request brought output metadata of
// its own. The two together decide which thread finishes the frame and whose metadata the record
// gets.
struct LateCase {
    const char* name;
    int answer;             // 0: asked inside process; 2: asked after it answered
    bool outputHasMeta;     // the request's own output metadata
};

class LateBuffers : public DelayedOutput, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateBuffers, AreDescribedKeptUntilTheFinishAndGiveTheRecordItsOutputMetadata) {
    const LateCase& c = GetParam();
    rememberGiven();
    init(node);
    offcamadapter::FrameScript s;
    s.answer = c.answer;
    s.writeOutputs = false;
    s.bufferAsks = {{"out", 0, true}, {"out", 1, false}};
    offcamadapter::script(7, s);
    Shape shape;
    shape.outputHasMeta = c.outputHasMeta;
    ProcessRequestInfo req = makeRequest(store, 7, shape);
    // Taken before the request is processed, so the metadata seen at the finish can be compared
    // with it by identity.
    const std::shared_ptr<QvMetadata> ownOutputMeta = req.outputs[0][0].pMetadata;

    ASSERT_EQ(node.processRequest(&req), 0);
    ASSERT_TRUE(offcamadapter::waitIdle(kWait));
    // With answer 0 the frame finishes inside processRequest. With answer 2 the finish comes later
    // and is reported to the host once.
    if (c.answer == 2) {
        ASSERT_EQ(requestsDone(7), 1u);
    }

    const auto asks = offcamadapter::bufferAsks();
    ASSERT_EQ(asks.size(), 2u);
    ASSERT_EQ(given.size(), 2u);
    for (size_t i = 0; i < asks.size(); ++i) {
        SCOPED_TRACE(i);
        const adapter::PostProcBufferParams& b = asks[i].filled;
        EXPECT_EQ(asks[i].answer, 0);
        EXPECT_EQ(b.format, 35u);
        EXPECT_EQ(b.width, 32u);
        EXPECT_EQ(b.height, 16u);
        EXPECT_EQ(b.phHandle, given[i].phHandle);
        EXPECT_EQ(b.fd, given[i].fd[0]);
        EXPECT_EQ(b.bufType, 3u);
        // The same metadata object is passed on, not a copy; the pointers are compared.
        EXPECT_EQ(b.pMetadata, given[i].pMetadata);
        EXPECT_EQ(b.cameraId, 0u);  // as the adapter set it
        EXPECT_EQ(b.port, asks[i].stream);
    }
    // Kept in the order asked until the finish, then dropped.
    ASSERT_EQ(node.delayedAtFinish.size(), 1u);
    // The node under test notes the kept images at each finish. One entry holding two images means
    // one finish that saw both buffers.
    ASSERT_EQ(node.delayedAtFinish[0].size(), 2u);
    EXPECT_EQ(node.delayedAtFinish[0][0].phHandle, given[0].phHandle);
    EXPECT_EQ(node.delayedAtFinish[0][1].phHandle, given[1].phHandle);
    EXPECT_TRUE(delayedImages(7).empty());

    ASSERT_EQ(node.finishedOutMeta.size(), 1u);
    // The first late buffer supplies the record's metadata when the request had none, here that of
    // stream 0. Metadata the request already had wins and is not replaced.
    EXPECT_EQ(node.finishedOutMeta[0], c.outputHasMeta ? ownOutputMeta : given[0].pMetadata);
    const std::string kept = nodePrefix("Y2YSplitInstance0", key(node)) + " frame:7 pOutPutMeta exist ";
    size_t warnings = 0;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        // The comparison adds 0 or 1 per line, and rfind from position 0 tests whether the text
        // starts with the prefix.
        warnings += line.level == 'W' && line.text.rfind(kept, 0) == 0;
    }
    // Both buffers carry metadata, yet the expected warning count is 1 for the request with its
    // own output metadata, not one per buffer.
    EXPECT_EQ(warnings, c.outputHasMeta ? 1u : 0u);

    const auto events = host.events();
    size_t announced = 0;
    for (const auto& e : events) {
        if (e.call == HostCall::PreRequestOutputBuffer) {
            ++announced;
            EXPECT_EQ(e.imageName, "out");
            EXPECT_EQ(e.stream, 0u);
        }
    }
    EXPECT_EQ(announced, 1u);
}

INSTANTIATE_TEST_SUITE_P(Requests, LateBuffers,
                         ::testing::Values(LateCase{"AskedInsideProcess", 0, false},
                                           LateCase{"AskedAfterTheAnswer", 2, false},
                                           LateCase{"RecordHasOutputMetadata", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case spoils one condition through setUp: the node's state, the image, or the host's answer.
// The flag asksHost tells whether the refusal comes after the host was asked or before.
struct RefusedCase {
    const char* name;
    void (*setUp)(DelayedOutput&, RequestNode&, ImageParams&, int& hostAnswer);
    char level;
    const char* line;  // after the node prefix
    bool asksHost;
};

class RefusedBuffer : public DelayedOutput, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedBuffer, AnswersOneAndRecordsNothing) {
    const RefusedCase& c = GetParam();
    init(node);
    ImageParams image = reqtest::hostImage(store, qvtest::kFormatYUV420, 32, 16);
    image.pMetadata = reqtest::makeMeta();
    int hostAnswer = 0;
    // This must run before giveImage, which copies the image and the answer as they are at that
    // moment.
    c.setUp(*this, node, image, hostAnswer);
    giveImage(image, hostAnswer);

    adapter::PostProcBufferParams buffer;
    EXPECT_EQ(ask(node, 30, 0, buffer), 1);
    EXPECT_TRUE(delayedImages(30).empty());
    // The metadata field still has its initial null, so a refused caller does not receive a
    // half-described buffer's metadata.
    EXPECT_EQ(buffer.pMetadata, nullptr);
    EXPECT_EQ(hostCalls(HostCall::GetOutputBuffer), c.asksHost ? 1u : 0u);
    EXPECT_EQ(countLines(c.level, nodePrefix("Y2YSplitInstance0", key(node)) + c.line), 1u) << c.line;
    // In the FrameFlushed case the frame was marked just before the ask, so this also shows that
    // the refusal uses up the mark.
    EXPECT_FALSE(node.isMarkedFlushed(30));
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, RefusedBuffer,
    ::testing::Values(
        RefusedCase{"HostRefuses",
                    [](DelayedOutput&, RequestNode&, ImageParams&, int& answer) { answer = -1; },
                    'E', " frame:30 stream:0 get output buffer failed", true},
        RefusedCase{"NullHandleAndFdZero",
                    [](DelayedOutput&, RequestNode&, ImageParams& image, int&) {
                        // The host answers 0 here, so success alone is not enough: an image with
                        // neither a handle nor a descriptor is refused as well.
                        image.phHandle = nullptr;
                        image.fd[0] = 0;
                    },
                    'I', " frame:30 stream:0 get output buffer failed, phHandle=(nil), fd=0", true},
        RefusedCase{"EmptyMetadata",
                    [](DelayedOutput&, RequestNode&, ImageParams& image, int&) {
                        // The metadata objects exist but hold nothing, so a null pointer check
                        // would not catch them. Both are emptied because an empty physical one
                        // falls back to the logical one.
                        image.pMetadata = std::make_shared<QvMetadata>(false);
                        image.pPhyCamMetadata = std::make_shared<QvMetadata>(false);
                    },
                    'E', " frame:30 output:0 QvMeta is null", true},
        RefusedCase{"NoMetadata",
                    [](DelayedOutput&, RequestNode&, ImageParams& image, int&) {
                        image.pMetadata = nullptr;
                    },
                    'E', " frame:30 output:0 QvMeta is null", true},
        RefusedCase{"NodeFlushing",
                    [](DelayedOutput&, RequestNode& n, ImageParams&, int&) { n.setFlushing(true); },
                    'E', " in flush state, frame 30 request output buffer failed!", false},
        RefusedCase{"FrameFlushed",
                    [](DelayedOutput&, RequestNode& n, ImageParams&, int&) { n.markFlushed(30); },
                    'E', " in flush state, frame 30 request output buffer failed!", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DelayedOutput, NullNodeOrDescriptionIsRefused) {
    adapter::PostProcBufferParams buffer;
    // Without a node there is no instance name to log, which is why the lines matched below start
    // at the frame or image name instead of the node prefix.
    EXPECT_EQ(OfflineCamBase::requestStreamBufferCb(nullptr, "out", 30, 2, &buffer), 1);
    init(node);
    EXPECT_EQ(OfflineCamBase::requestStreamBufferCb(key(node), "out", 30, 2, nullptr), 1);
    size_t lines = 0;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        lines += line.level == 'E' &&
                 line.text.rfind("frame:30 stream:2 request output buffer failed, due to ", 0) == 0;
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(hostCalls(HostCall::GetOutputBuffer), 0u);
    OfflineCamBase::preRequestStreamBufferCb(nullptr, "out", 2);
    EXPECT_EQ(countLines('E', "imageName:out stream:2 request output buffer failed, due to null pluginptr!"),
              1u);
    EXPECT_EQ(hostCalls(HostCall::PreRequestOutputBuffer), 0u);
}

TEST_F(DelayedOutput, EmptyPhysicalMetadataFallsBackToTheLogicalOne) {
    init(node);
    ImageParams image = reqtest::hostImage(store, qvtest::kFormatYUV420, 32, 16);
    image.pMetadata = reqtest::makeMeta();
    image.pPhyCamMetadata = std::make_shared<QvMetadata>(false);
    giveImage(image);
    adapter::PostProcBufferParams a;
    ASSERT_EQ(ask(node, 32, 1, a), 0);
    EXPECT_EQ(a.pMetadata, image.pMetadata);

    // Once the physical camera's metadata has content it is preferred over the logical one, though
    // both are present.
    image.pPhyCamMetadata = reqtest::makeMeta(270);
    giveImage(image);
    adapter::PostProcBufferParams b;
    ASSERT_EQ(ask(node, 32, 1, b), 0);
    EXPECT_EQ(b.pMetadata, image.pPhyCamMetadata);
    // The same frame and stream were asked for twice and both images are kept; a repeated ask does
    // not replace the earlier one.
    EXPECT_EQ(delayedImages(32).size(), 2u);
}

TEST_F(DelayedOutput, FrameWithoutRecordIsKept) {
    init(node);
    adapter::PostProcBufferParams buffer;
    // No request of frame 31 was processed, so there is no record to give metadata to. The ask
    // still succeeds and the image is kept, with an error line as the trace.
    ASSERT_EQ(ask(node, 31, 0, buffer), 0);
    const std::string prefix = nodePrefix("Y2YSplitInstance0", key(node));
    EXPECT_EQ(countLines('E', prefix + " frame:31 OffRequestInfo not exist"), 1u);
    EXPECT_EQ(delayedImages(31).size(), 1u);
}

// The entry is the frame number's, whichever node asked. A callback for a
// frame a node has no request of leaves it alone; the first finish of a
// request of that number drops it.
TEST_F(DelayedOutput, NodesShareAFrameEntryAndTheFirstFinishDropsIt) {
    RequestNode other;
    init(node);
    init(other, "Y2YSplitInstance1");
    // Storing a record directly gives this node a request of frame 12 without going through the
    // adapter. The second node gets none, which is what separates the two finishes below.
    OfflineCamBase::OffRequestInfo record;
    record.frameNum = 12;
    node.storeRecord(record);
    adapter::PostProcBufferParams a, b;
    ASSERT_EQ(ask(node, 12, 1, a), 0);
    ASSERT_EQ(ask(other, 12, 1, b), 0);
    EXPECT_EQ(delayedImages(12).size(), 2u);

    adapter::PostProcResultInfo result;
    result.frameNum = 12;
    result.isSuccess = true;
    // This node has no record of frame 12, so its result is logged and dropped. It must neither
    // clear the shared entry nor tell the host that the frame is done.
    OfflineCamBase::processResultCb(key(other), result);
    EXPECT_EQ(countLines('E', nodePrefix("Y2YSplitInstance1", key(other)) +
                                  " frame:12 cannot find mOffRequestInfoMap"),
              1u);
    EXPECT_EQ(delayedImages(12).size(), 2u);
    EXPECT_EQ(requestsDone(12), 0u);

    // The finish by the node with the record clears both images, including the one the other node
    // asked for.
    node.finalizeProcess(12, true);
    EXPECT_TRUE(delayedImages(12).empty());
}

}  // namespace

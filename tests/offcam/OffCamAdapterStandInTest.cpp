// The adapter stand-in keeps the contract the offline nodes rely on: it
// copies the description, answers as scripted, fills outputs, asks for late
// buffers through the node's callbacks and finishes a still-processing frame
// exactly once on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "offcamadapter/OffCamAdapterControl.h"
#include "qvtest/Images.h"

namespace {

using namespace std::chrono_literals;
using offcamadapter::FrameScript;
using offcamadapter::Op;

// Plays the node's side of the three callbacks.
struct FakeNode {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<adapter::PostProcResultInfo> results;
    std::vector<std::thread::id> resultThreads;
    std::vector<std::pair<std::string, uint32_t>> announced;
    std::vector<uint32_t> askedStreams;
    qvtest::ImageStore store;
    qvtest::ImageSpec lateSpec{qvtest::kFormatYUV420, 64, 48};
    std::vector<ImageParams> lateBuffers;
    // Held by the test around a single-frame flush, as the node holds its
    // flush lock; the result callback takes it.
    std::mutex flushLock;
    // A default id belongs to no running thread, so the check in onResult does nothing until a
    // test sets this.
    std::thread::id flushingThread;

    // The callbacks are plain function pointers, so the node comes back as the plugin pointer
    // handed over in createParams. This one plays the host side too: it makes a new image, keeps
    // it for later checks and describes it in the caller's struct.
    static int onRequest(void* plugin, const std::string&, uint32_t, uint32_t stream, void* p) {
        auto* self = static_cast<FakeNode*>(plugin);
        std::lock_guard<std::mutex> guard(self->lock);
        self->askedStreams.push_back(stream);
        ImageParams image = self->store.make(self->lateSpec, 0);
        self->lateBuffers.push_back(image);
        auto* buffer = static_cast<adapter::PostProcBufferParams*>(p);
        buffer->format = image.format;
        buffer->width = image.width;
        buffer->height = image.height;
        // In these tests the handle is the address of the luma plane, which is also the key under
        // which a layout can be registered.
        buffer->phHandle = image.plane[0];
        buffer->fd = 3;
        return 0;
    }
    static void onPreRequest(void* plugin, const std::string& name, uint32_t stream) {
        auto* self = static_cast<FakeNode*>(plugin);
        std::lock_guard<std::mutex> guard(self->lock);
        self->announced.emplace_back(name, stream);
    }
    static void onResult(void* plugin, adapter::PostProcResultInfo result) {
        auto* self = static_cast<FakeNode*>(plugin);
        // This comes before taking flushLock. The flushing thread already holds that mutex, and
        // locking it again would hang the test instead of reporting the failure.
        if (std::this_thread::get_id() == self->flushingThread) {
            ADD_FAILURE() << "result callback inside flush";
            return;
        }
        // A result from another thread waits here until the flush is over. The order is flushLock
        // first, then lock.
        std::lock_guard<std::mutex> flushGuard(self->flushLock);
        std::lock_guard<std::mutex> guard(self->lock);
        self->results.push_back(result);
        self->resultThreads.push_back(std::this_thread::get_id());
        self->changed.notify_all();
    }

    adapter::PostProcCreateParams createParams() {
        adapter::PostProcCreateParams p;
        p.cameraId = 2;
        p.plugin = this;
        p.requestStreamBufferCb = &FakeNode::onRequest;
        p.preRequestStreamBufferCb = &FakeNode::onPreRequest;
        p.processResultCb = &FakeNode::onResult;
        return p;
    }
    bool waitResults(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is checked under the lock before sleeping, so a result that arrived
        // earlier is not missed and a spurious wakeup does not end the wait.
        return changed.wait_for(guard, 5s, [&] { return results.size() >= n; });
    }
    size_t resultCount() {
        std::lock_guard<std::mutex> guard(lock);
        return results.size();
    }
};

adapter::PostProcBufferParams describe(const ImageParams& image) {
    adapter::PostProcBufferParams b;
    b.format = image.format;
    b.width = image.width;
    b.height = image.height;
    b.phHandle = image.plane[0];
    b.fd = 3;
    return b;
}

// Every visible luma and chroma sample of a tightly laid out image.
bool uniform(const ImageParams& image, uint16_t y, uint16_t uv) {
    const bool wide = image.format == qvtest::kFormatP010;
    // P010 samples take two bytes, so x is doubled, and memcpy reads them without relying on
    // alignment.
    auto sample = [&](const uint8_t* row, uint32_t x) -> uint16_t {
        if (!wide) return row[x];
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return v;
    };
    for (uint32_t r = 0; r < image.height; ++r) {
        for (uint32_t x = 0; x < image.width; ++x) {
            if (sample(image.plane[0] + size_t(r) * image.stride, x) != y) return false;
        }
    }
    // Chroma has half the rows but the full width in samples, because U and V alternate: a 64 by
    // 48 image has 24 rows of 64. Both are compared with the one value uv, so the call with zeros
    // asks whether the image is still untouched.
    for (uint32_t r = 0; r < image.height / 2; ++r) {
        for (uint32_t x = 0; x < image.width; ++x) {
            if (sample(image.plane[1] + size_t(r) * image.stride, x) != uv) return false;
        }
    }
    return true;
}

class OffCamAdapterStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        offcamadapter::resetAll();
        auto params = node.createParams();
        // The node's address identifies the session, and process, flush and destroy must be given
        // the same one.
        ASSERT_EQ(adapter()->create(&node, &params), 0);
        input = store.make({qvtest::kFormatYUV420, 64, 48}, 0);
        // Luma 100, U 60 and V 200 are distinct and non-zero, so swapped planes or unwritten
        // output can be told apart.
        qvtest::ImageStore::fillValue(input, 100, 60, 200);
    }
    void TearDown() override {
        adapter()->destroy(&node);
        offcamadapter::resetAll();
    }
    static OffCamAdapterIntf* adapter() { return GetOffCamAdapterIntf(); }

    // A request of one input and one output; the description is a local
    // object of this call, as it is in the node.
    int processFrame(uint32_t frame, const ImageParams& output) {
        adapter::PostProcProcessParams desc;
        desc.frameNum = frame;
        desc.inputs[0].push_back(describe(input));
        desc.outputs[0] = describe(output);
        // The description dies when this returns. A frame still processing can be finished
        // correctly only from a copy made during the call.
        return adapter()->process(&node, &desc);
    }

    // Sends `frame` and waits until the stand-in holds it, still processing.
    void holdFrame(uint32_t frame, const ImageParams& output, bool resultSuccess = true) {
        FrameScript s;
        s.answer = adapter::POSTPROCING;
        s.hold = true;
        s.resultSuccess = resultSuccess;
        offcamadapter::script(frame, s);
        // A failed ASSERT leaves just this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(processFrame(frame, output), adapter::POSTPROCING);
        ASSERT_TRUE(offcamadapter::waitHeld(frame, 5s));
    }

    FakeNode node;
    qvtest::ImageStore store;
    ImageParams input;
};

// The answer 7 is outside the known ones and must come back unchanged, with the output left alone
// as for a failure.
TEST_F(OffCamAdapterStandInTest, SynchronousAnswersWriteOutputsOnlyWhenDone) {
    const struct {
        int answer;
        bool written;
    } cases[] = {{adapter::POSTPROCSUCCESS, true}, {adapter::POSTPROCFAILED, false}, {7, false}};
    uint32_t frame = 1;
    for (const auto& c : cases) {
        FrameScript s;
        s.answer = c.answer;
        offcamadapter::script(frame, s);
        ImageParams out = store.make({qvtest::kFormatYUV420, 64, 48}, 0);
        EXPECT_EQ(processFrame(frame, out), c.answer);
        EXPECT_EQ(!uniform(out, 0, 0), c.written) << c.answer;
        if (c.written) {
            EXPECT_EQ(out.plane[0][0], 100);
            EXPECT_EQ(out.plane[1][1], 200);
        }
        ++frame;
    }
    // Synchronous answers are final, so no result callback may follow, not even for the failed
    // frame.
    EXPECT_EQ(node.resultCount(), 0u);
}

TEST_F(OffCamAdapterStandInTest, OutputsAreScaledAndConvertedFromTheFirstInput) {
    const struct {
        qvtest::ImageSpec spec;
        uint16_t y;
    } cases[] = {
        {{qvtest::kFormatYUV420, 64, 48}, 100},
        {{qvtest::kFormatYUV420, 32, 24}, 100},
        {{qvtest::kFormatYUV420, 128, 96}, 100},
        {{qvtest::kFormatP010, 32, 24}, 100 << 8},
    };
    uint32_t frame = 10;
    for (const auto& c : cases) {
        ImageParams out = store.make(c.spec, 0);
        ASSERT_EQ(processFrame(frame++, out), 0);
        const bool wide = c.spec.format == qvtest::kFormatP010;
        // Interleaved chroma: U and V alternate, so check luma and both bytes.
        bool lumaOk = true;
        for (uint32_t r = 0; r < out.height && lumaOk; ++r) {
            for (uint32_t x = 0; x < out.width; ++x) {
                // For P010 the high byte is read, at 2x + 1, so x = 5 reads byte 11. It is shifted
                // back up to compare with 100 << 8, which is 25600; the low byte is not checked.
                uint16_t v = out.plane[0][size_t(r) * out.stride + (wide ? 2 * x + 1 : x)];
                if (wide) v = uint16_t(v << 8);
                if (v != c.y) lumaOk = false;
            }
        }
        EXPECT_TRUE(lumaOk) << c.spec.width << "x" << c.spec.height;
        const uint8_t* chroma = out.plane[1];
        // The first U and V are bytes 0 and 1 in the 8-bit format. In P010 their high bytes are
        // bytes 1 and 3.
        EXPECT_EQ(chroma[wide ? 1 : 0], 60);
        EXPECT_EQ(chroma[wide ? 3 : 1], 200);
    }
}

TEST_F(OffCamAdapterStandInTest, RegisteredLayoutIsUsedForPaddedImages) {
    ImageParams out = store.make({qvtest::kFormatYUV420, 32, 24, 64, 32}, 0);
    // The image is 32 wide with a stride of 64. The description cannot say so, so the layout is
    // registered under the same address that serves as the handle.
    offcamadapter::registerBuffer(out.plane[0], {out.plane[0], out.plane[1], out.stride});
    ASSERT_EQ(processFrame(20, out), 0);
    EXPECT_EQ(out.plane[0][0], 100);
    EXPECT_EQ(out.plane[0][31], 100);
    EXPECT_EQ(out.plane[0][32], 0);  // padding untouched
    EXPECT_EQ(out.plane[1][0], 60);
    EXPECT_EQ(out.plane[1][1], 200);
}

TEST_F(OffCamAdapterStandInTest, HeldFrameFinishesOnceOnItsOwnThreadAfterRelease) {
    ImageParams out = store.make({qvtest::kFormatYUV420, 64, 48}, 0);
    // The frame is scripted to report failure. The output is still written after release, so the
    // reported outcome and the writing are independent in a script.
    ASSERT_NO_FATAL_FAILURE(holdFrame(5, out, false));
    EXPECT_EQ(node.resultCount(), 0u);
    EXPECT_TRUE(uniform(out, 0, 0));
    ASSERT_TRUE(offcamadapter::release(5));
    ASSERT_TRUE(node.waitResults(1));
    ASSERT_TRUE(offcamadapter::waitIdle(5s));
    ASSERT_EQ(node.results.size(), 1u);
    EXPECT_EQ(node.results[0].frameNum, 5u);
    EXPECT_FALSE(node.results[0].isSuccess);
    EXPECT_NE(node.resultThreads[0], std::this_thread::get_id());
    EXPECT_FALSE(uniform(out, 0, 0));  // written from the copied description
    // The frame is no longer held, so a second release finds nothing and cannot cause another
    // finish.
    EXPECT_FALSE(offcamadapter::release(5));
}

TEST_F(OffCamAdapterStandInTest, CompletionBeforeReturnIsReportedOnce) {
    FrameScript s;
    s.answer = adapter::POSTPROCING;
    s.completeBeforeReturn = true;
    offcamadapter::script(6, s);
    ImageParams out = store.make({qvtest::kFormatYUV420, 64, 48}, 0);
    EXPECT_EQ(processFrame(6, out), adapter::POSTPROCING);
    // The result arrived inside process, before the still-processing answer was returned, so no
    // wait is needed. The second count after idling shows that it is not reported again.
    EXPECT_EQ(node.resultCount(), 1u);
    ASSERT_TRUE(offcamadapter::waitIdle(5s));
    EXPECT_EQ(node.resultCount(), 1u);
    EXPECT_TRUE(node.results[0].isSuccess);
}

TEST_F(OffCamAdapterStandInTest, LateBuffersAreAskedForAndFilled) {
    FrameScript s;
    s.answer = adapter::POSTPROCING;
    s.bufferAsks = {{"out", 0, true}, {"out", 1, false}};
    offcamadapter::script(7, s);
    ImageParams none;  // an output without a buffer
    none.format = qvtest::kFormatYUV420;
    none.width = 64;
    none.height = 48;
    EXPECT_EQ(processFrame(7, none), adapter::POSTPROCING);
    ASSERT_TRUE(node.waitResults(1));
    ASSERT_TRUE(offcamadapter::waitIdle(5s));
    // The script announces just the first of the two buffers, so two asks come with one
    // announcement.
    ASSERT_EQ(node.announced.size(), 1u);
    EXPECT_EQ(node.announced[0], std::make_pair(std::string("out"), 0u));
    EXPECT_EQ(node.askedStreams, (std::vector<uint32_t>{0, 1}));
    auto asks = offcamadapter::bufferAsks();
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[0].frameNum, 7u);
    EXPECT_EQ(asks[0].answer, 0);
    // onRequest does not set the camera id, so the 2 given in createParams must have been filled
    // in before the callback ran.
    EXPECT_EQ(asks[0].filled.cameraId, 2u);  // preset by the pipeline
    EXPECT_EQ(asks[1].filled.port, 1u);
    for (const auto& late : node.lateBuffers) EXPECT_FALSE(uniform(late, 0, 0));
}

TEST_F(OffCamAdapterStandInTest, FlushNeverCallsBackBeforeItReturns) {
    ImageParams out = store.make({qvtest::kFormatYUV420, 64, 48}, 0);
    ASSERT_NO_FATAL_FAILURE(holdFrame(8, out));
    {
        // Held across the flush as a node would hold it. A callback on this thread is caught by
        // the id check, and a callback from another thread cannot add a result until the block
        // ends.
        std::lock_guard<std::mutex> flushing(node.flushLock);
        node.flushingThread = std::this_thread::get_id();
        EXPECT_EQ(adapter()->flush(&node, 8), 0);
        EXPECT_EQ(node.resultCount(), 0u);
    }
    // The flushed frame is still finished once, as a failure, after the lock is free.
    ASSERT_TRUE(node.waitResults(1));
    EXPECT_FALSE(node.results[0].isSuccess);
    EXPECT_TRUE(uniform(out, 0, 0));  // a flushed frame writes nothing
}

TEST_F(OffCamAdapterStandInTest, DestroyCancelsHeldFramesWithoutCallingBack) {
    ImageParams out = store.make({qvtest::kFormatYUV420, 64, 48}, 0);
    ASSERT_NO_FATAL_FAILURE(holdFrame(9, out));
    // TearDown destroys the same node again, so a second destroy without a session has to be
    // harmless.
    adapter()->destroy(&node);
    // A timeout of zero means that destroy itself must have ended the held frame before returning.
    EXPECT_TRUE(offcamadapter::waitIdle(0ms));
    EXPECT_EQ(node.resultCount(), 0u);
    EXPECT_FALSE(offcamadapter::hasSession(&node));
    EXPECT_EQ(offcamadapter::count(Op::Result), 0u);
}

TEST_F(OffCamAdapterStandInTest, ProcessWithoutSessionFails) {
    FakeNode stranger;
    adapter::PostProcProcessParams desc;
    desc.frameNum = 3;
    // This node was never passed to create. The call fails but is still recorded under the node's
    // address.
    EXPECT_EQ(adapter()->process(&stranger, &desc), adapter::POSTPROCFAILED);
    EXPECT_EQ(offcamadapter::count(Op::Process, &stranger), 1u);
}

}  // namespace

// Late buffer callbacks from the library's own thread while another host
// thread flushes the node (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "IspTestSupport.h"

namespace isptest {
namespace {

using offlinefeature::FrameScript;
using offlinefeature::Op;

class IspThreadTest : public IspFixture {};

TEST_F(IspThreadTest, CallbacksOnTheLibraryThreadWhileTheHostFlushes) {
    init(node);
    offlinefeature::setFlushAnswer(6);
    FrameScript s;
    s.bufferAsks = {{"out", 0, true}, {"out", 1, false}, {"out", 1, false}};
    s.asksOnOwnThread = true;
    s.hold = true;
    offlinefeature::setDefaultScript(s);

    for (uint32_t frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        ProcessRequestInfo r = request(frame, frame % 2 == 0);
        int answer = -1;
        std::thread requester([&] { answer = node.processRequest(&r); });
        ASSERT_TRUE(offlinefeature::waitHeld(frame, std::chrono::seconds(5)));
        // The frame is inside the library: the library's own answer.
        FlushRequestInfo one{frame, true};
        EXPECT_EQ(node.flushRequest(&one), 6);
        if (frame == 5) {
            FlushRequestInfo all{kQvFlushAllFrames, true};
            EXPECT_EQ(node.flushRequest(&all), 6);
        }
        ASSERT_TRUE(offlinefeature::release(frame));
        requester.join();
        EXPECT_EQ(answer, 0);
        if (frame == 5) node.reset();
    }
    EXPECT_TRUE(node.inProcess().empty());
    EXPECT_EQ(node.finished().size(), 6u);
    EXPECT_EQ(count(Op::Flush), 7u);
    // Every ask was answered; the ones that met the all-frames flush refused.
    for (const auto& ask : offlinefeature::bufferAsks()) {
        EXPECT_TRUE(ask.answer == 0 || (ask.frameNum == 5 && ask.answer == 1)) << ask.frameNum;
    }
    for (uint32_t frame = 1; frame <= 6; ++frame) EXPECT_TRUE(delayedImages(frame).empty());
}

}  // namespace
}  // namespace isptest

// The host's preProcess and a first request racing for one node's session.
#include <gtest/gtest.h>

#include <thread>

#include "SessionTestSupport.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace {

// Each round races preProcess against two requests on a fresh node. Either thread may reach the
// session first, so only results that hold in both orders are checked, above all the single
// Create.
TEST(SessionThreads, PreProcessAndFirstRequestCreateOnce) {
    qvtest::FakeHost host;
    for (int round = 0; round < 20; ++round) {
        // Creates are counted by node address, which the next round's node may reuse, so earlier
        // calls are cleared first.
        offcamadapter::resetAll();
        sessiontest::TestNode node;
        CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 0);
        ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
        PreProcessInfo info;
        info.inputFormats[0] = sessiontest::frame(35, 64, 64);
        info.outputFormats[0] = sessiontest::frame(35, 64, 64);

        // A start value other than 0 exposes a call that never stored its answer.
        int preAnswer = -2;
        int requestAnswers[2] = {-2, -2};
        std::thread pre([&] { preAnswer = node.preProcess(info); });
        std::thread req([&] {
            requestAnswers[0] = node.onProcessRequest(1, 1, 1);
            requestAnswers[1] = node.onProcessRequest(2, 1, 1);
        });
        // Both joins come before the plain ints are read.
        pre.join();
        req.join();

        EXPECT_EQ(preAnswer, 0);
        EXPECT_EQ(requestAnswers[0], 0);
        EXPECT_EQ(requestAnswers[1], 0);
        EXPECT_EQ(offcamadapter::count(offcamadapter::Op::Create, &node), 1u);
        EXPECT_TRUE(node.isPreProcessed());
    }
    offcamadapter::resetAll();
}

}  // namespace

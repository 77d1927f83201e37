// Session creation in a process where the adapter library did not load.
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace {

using sessiontest::countLines;
using sessiontest::frame;
using sessiontest::nodePrefix;

// Takes a node through initialization, pre-processing and one request while the adapter pointer is
// null, and checks how each step reports the failed creation.
TEST(SessionWithoutAdapter, CreationFailsEverywhere) {
    ASSERT_EQ(HWPostProcIntf::mInstance.adapter(), nullptr);
    qvdebug::LogCapture::instance().reset();
    qvtest::FakeHost host;
    sessiontest::TestNode node;
    CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 1);
    ci.inputFormats[0] = frame(35, 64, 64);
    ci.outputFormats[0] = frame(35, 64, 64);
    // The failed creation does not fail initialize() itself; only isPreProcessed() shows it.
    EXPECT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
    EXPECT_FALSE(node.isPreProcessed());

    PreProcessInfo info;
    info.inputFormats = ci.inputFormats;
    info.outputFormats = ci.outputFormats;
    EXPECT_EQ(node.preProcess(info), -1);
    // The count runs from the log reset above, so it covers both attempts.
    EXPECT_EQ(countLines('I', "ChiPostProc create failed"), 2u);  // initialize's and this one

    EXPECT_EQ(node.onProcessRequest(3, 1, 1), 1);
    EXPECT_EQ(countLines('E', nodePrefix("Y2YSplitInstance0", &node) +
                                  " frame:3 CameraPostProc_Create failed!"),
              1u);
    // The failed request is still finished, exactly once, so frame 3 is not left pending.
    EXPECT_EQ(node.finished(), std::vector<uint32_t>{3});
}

}  // namespace

// A process without the feature library: the loader reports it once,
// however many nodes ask, and no node ever gets a session.
#include <gtest/gtest.h>

#include <string>

#include "IspTestSupport.h"

namespace isptest {
namespace {

TEST(IspNoLibrary, EveryNodeRunsWithoutSession) {
    qvdebug::LogCapture::instance().reset();
    qvtest::FakeHost host;
    qvtest::ImageStore store;
    for (const char* name : {"Y2YEisInstance0", "Y2YEisInstance1"}) {
        SCOPED_TRACE(name);
        TestIspNode node;
        CreateInfo ci = qvtest::makeCreateInfo(name, 0x8002, 0);
        ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);

        PreProcessInfo info;
        info.inputFormats[0] = frameInfo(35, 64, 32);
        info.outputFormats[0] = frameInfo(35, 32, 16);
        EXPECT_EQ(node.preProcess(info), -1);

        ProcessRequestInfo r;
        r.frameNum = 1;
        ImageParams in = store.make({qvtest::kFormatYUV420, 64, 32});
        in.pMetadata = inputMeta();
        r.inputs[0] = {in};
        EXPECT_EQ(node.processRequest(&r), 1);

        FlushRequestInfo flush{1, true};
        EXPECT_EQ(node.flushRequest(&flush), -1);
        EXPECT_FALSE(node.isPreProcessed());
        node.reset();
        node.destroy();
    }
    EXPECT_EQ(countLines('E', "No chipostproc lib, dlopen failed"), 1u);
    // Both creations of each node: preProcess and the request's.
    EXPECT_EQ(countLines('E', "CameraPostProc_Create is NULL"), 4u);
    EXPECT_EQ(countLines('E', "CameraPostProc_Reset is NULL"), 2u);
}

}  // namespace
}  // namespace isptest

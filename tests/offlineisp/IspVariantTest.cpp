// A feature library without one entry point (built once without Flush, once
// without ReleaseResources): the loader says so when it loads, the wrapper
// answers its fixed value, the other entry points work.
#include <gtest/gtest.h>

#include "IspTestSupport.h"

namespace isptest {
namespace {

using offlinefeature::Op;

class IspVariantTest : public IspFixture {};

#if defined(QV_ISP_VARIANT_NO_FLUSH)

TEST_F(IspVariantTest, WithoutFlush) {
    init(node);
    ASSERT_EQ(node.onProcessRequest(1, 1, 1), 0);  // the loader's first use
    EXPECT_EQ(countLines('I', "CameraPostProc_Flush is NULL, dlsym failed"), 1u);

    node.markInProcess(7);
    FlushRequestInfo info{7, true};
    EXPECT_EQ(node.flushRequest(&info), -1);
    EXPECT_EQ(countLines('E', "CameraPostProc_Flush is NULL"), 1u);
    node.destroy();
    EXPECT_EQ(count(Op::ReleaseResources), 1u);
    EXPECT_EQ(count(Op::Destroy), 1u);
}

#elif defined(QV_ISP_VARIANT_NO_RELEASE)

TEST_F(IspVariantTest, WithoutReleaseResources) {
    init(node);
    ASSERT_EQ(node.onProcessRequest(1, 1, 1), 0);  // the loader's first use
    EXPECT_EQ(countLines('E', "CameraPostProc_ReleaseSources is NULL, dlsym failed"), 1u);

    void* handle = node.session();
    node.destroy();
    EXPECT_EQ(countLines('E', "CameraPostProc_ReleaseResources is NULL"), 1u);
    EXPECT_EQ(count(Op::ReleaseResources), 0u);
    EXPECT_EQ(offlinefeature::count(Op::Destroy, handle), 1u);
    EXPECT_EQ(node.session(), nullptr);
}

#endif

}  // namespace
}  // namespace isptest

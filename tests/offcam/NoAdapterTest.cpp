// A process without the adapter library: the deliverable's loader reports
// both failures at load and hands out no adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offcamplugin/base/PostProcIntf.h"
#include "qvdebug/LogCapture.h"

namespace {

// Recording must start before the plug-in code's own static objects.
struct EarlyCapture {
    EarlyCapture() { qvdebug::LogCapture::instance(); }
};
__attribute__((init_priority(101))) EarlyCapture gEarlyCapture;

TEST(NoAdapterTest, LoadReportsBothFailuresAndNoAdapter) {
    EXPECT_EQ(HWPostProcIntf::mInstance.handle(), nullptr);
    EXPECT_EQ(HWPostProcIntf::mInstance.adapter(), nullptr);
    std::vector<std::string> errors;
    for (const auto& r : qvdebug::LogCapture::instance().catches()) {
        if (r.func == "HWPostProcIntf" && r.level == 'E') errors.push_back(r.text);
    }
    const std::vector<std::string> expected = {"No chipostproc lib, dlopen failed",
                                               "OffCamAdapterIntf is NULL"};
    EXPECT_EQ(errors, expected);
}

}  // namespace

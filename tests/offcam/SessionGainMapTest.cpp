// Output sizes of the pre-processing template on a gain-map node. Built
// twice: with the scale-factor properties unset, and (QV_GAINMAP_PROPERTIES)
// with the normal factor 3 and a super-HD factor of 0, set before the
// plug-in code reads them at load.
#include <gtest/gtest.h>

#include <cutils/properties.h>

#include <string>

#include "SessionTestSupport.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace {

#ifdef QV_GAINMAP_PROPERTIES
// Sends one pre-process call through a node and compares the sizes in the template the adapter
// received with those expected for the node's gain-map flag and operation mode. Each GainMapCase
// is one such run. In the build with properties, EarlyProperties creates the log capture before it
// sets them, so that a warning logged while the plug-in code loads is still there for the last
// test to find.
struct EarlyProperties {
    EarlyProperties() {
        qvdebug::LogCapture::instance();
        property_set("persist.vendor.camera.gainmap.scaleFactor", "3");
        property_set("persist.vendor.camera.gainmap.superhd.scaleFactor", "0");
    }
};
// Lower priorities run first and 0 to 100 are reserved, so 101 puts this constructor ahead of
// static objects without a priority in the same binary.
__attribute__((init_priority(101))) EarlyProperties gEarlyProperties;
#endif

struct GainMapCase {
    const char* name;
    bool gainMap;
    uint32_t opMode;
    uint32_t width, height;
    uint32_t outWidth, outHeight;
};

class GainMapTemplate : public ::testing::TestWithParam<GainMapCase> {
protected:
    void SetUp() override { offcamadapter::resetAll(); }
    void TearDown() override { offcamadapter::resetAll(); }
};

TEST_P(GainMapTemplate, OutputSizes) {
    const GainMapCase& c = GetParam();
    qvtest::FakeHost host;
    sessiontest::TestNode node;
    node.gainMap = c.gainMap;
    CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstanceGainmap0", c.opMode, 0);
    ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);

    PreProcessInfo info;
    // Input and output are both given at full size, so any smaller output in the template comes
    // from the node.
    info.inputFormats[0] = sessiontest::frame(35, c.width, c.height);
    info.outputFormats[0] = sessiontest::frame(35, c.width, c.height);
    ASSERT_EQ(node.preProcess(info), 0);

    const auto templ = offcamadapter::lastPreProcessParams(&node);
    ASSERT_TRUE(templ.has_value());
    ASSERT_EQ(templ->outputs.count(0), 1u);
    EXPECT_EQ(templ->outputs.at(0).width, c.outWidth);
    EXPECT_EQ(templ->outputs.at(0).height, c.outHeight);
    // Inputs keep their size.
    EXPECT_EQ(templ->inputs.at(0).at(0).width, c.width);
    EXPECT_EQ(templ->inputs.at(0).at(0).height, c.height);
}

#ifndef QV_GAINMAP_PROPERTIES
// The expected sizes match a division rounded up to an even number: 4001 / 2 = 2000.5 gives 2002
// and 2999 / 2 = 1499.5 gives 1500. The super-HD modes divide by 4. The last row reuses mode
// 0x9004 without the flag, showing that the mode alone does not shrink the output.
INSTANTIATE_TEST_SUITE_P(
    DefaultFactors, GainMapTemplate,
    ::testing::Values(GainMapCase{"factor_2", true, 0x8001, 4000, 3000, 2000, 1500},
                      GainMapCase{"factor_2_odd_sizes", true, 0x8001, 4001, 2999, 2002, 1500},
                      GainMapCase{"superhd_0x80F3", true, 0x80F3, 4000, 3000, 1000, 750},
                      GainMapCase{"superhd_0x9004", true, 0x9004, 4000, 3000, 1000, 750},
                      GainMapCase{"superhd_0x9007", true, 0x9007, 4000, 3000, 1000, 750},
                      GainMapCase{"not_gain_map", false, 0x9004, 4000, 3000, 4000, 3000}),
    [](const auto& p) { return std::string(p.param.name); });
#else
// With factor 3, 4000 / 3 = 1333.3 becomes 1334, and 3000 / 3 is exactly 1000. The super-HD row
// still divides by 4, so the normal factor does not replace a rejected super-HD one.
INSTANTIATE_TEST_SUITE_P(
    PropertyFactors, GainMapTemplate,
    ::testing::Values(GainMapCase{"factor_3", true, 0x8001, 4000, 3000, 1334, 1000},
                      // A factor below 1 falls back to its default.
                      GainMapCase{"superhd_0_is_4", true, 0x9004, 4000, 3000, 1000, 750}),
    [](const auto& p) { return std::string(p.param.name); });

// Needs no node, as the warning dates from load time. Resetting the log capture in an earlier test
// of this binary would make this one fail.
TEST(GainMapFactorProperty, BelowOneIsWarnedAbout) {
    bool warned = false;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        warned |= line.level == 'W' &&
                  line.text.find("persist.vendor.camera.gainmap.superhd.scaleFactor") !=
                      std::string::npos;
    }
    EXPECT_TRUE(warned);
}
#endif

}  // namespace

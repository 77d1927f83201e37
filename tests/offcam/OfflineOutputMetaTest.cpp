// The post-RAW sensitivity boost, on the shared code.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "OfflineTestSupport.h"
#include "offcamplugin/base/OfflineOutputMeta.h"

namespace {

using offtest::get;
using offtest::set;

// The two ends of the int32 range, at which the boost is clamped.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct IsoCase {
    const char* name;
    std::optional<int32_t> iso;
    std::optional<int32_t> sensitivity;
    std::optional<int32_t> boost;  // none: not written
};

void PrintTo(const IsoCase& c, std::ostream* os) { *os << c.name; }

// The boost is iso * 100 / sensitivity, truncated: 640 * 100 / 400 = 160, and -10000 / 300 gives
// -33. The exact cases catch a floating-point detour, since 0.29 * 100 in doubles lies just below
// 29 and would truncate to 28. The largest ISO times 100 leaves the int32 range, so the product
// needs a wider type before the clamp. A missing or zero input writes nothing.
const IsoCase kIsoCases[] = {
    {"iso_640_of_400", 640, 400, 160},
    {"iso_100_of_300", 100, 300, 33},
    {"iso_113_of_100_exact", 113, 100, 113},
    {"iso_29_of_100_exact", 29, 100, 29},
    {"iso_58_of_100_exact", 58, 100, 58},
    {"negative_truncates_toward_zero", -100, 300, -33},
    {"clamped_high", kMax, 1, kMax},
    {"clamped_low", kMin, 1, kMin},
    {"iso_absent", {}, 400, {}},
    {"iso_0", 0, 400, {}},
    {"sensitivity_absent", 640, {}, {}},
    {"sensitivity_0", 640, 0, {}},
};

class IsoTest : public ::testing::TestWithParam<IsoCase> {};

TEST_P(IsoTest, WritesTheBoost) {
    const IsoCase& c = GetParam();
    auto meta = offtest::makeMeta();
    if (c.iso) set<int32_t>(*meta, "velora.exif.sensor.formattedISO", {*c.iso});
    if (c.sensitivity) set<int32_t>(*meta, ANDROID_SENSOR_SENSITIVITY, {*c.sensitivity});
    offcam::updateISOMetadata(offcam::NodeRef{}, meta);
    // An empty vector stands for a tag that was not written, which keeps "no boost" apart from a
    // boost of 0.
    EXPECT_EQ(get<int32_t>(*meta, ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST),
              c.boost ? std::vector<int32_t>{*c.boost} : std::vector<int32_t>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, IsoTest, ::testing::ValuesIn(kIsoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The empty container must not gain a tag, and the null call passes by returning.
TEST(IsoMetaTest, EmptyOrNullContainerIsLeftAlone) {
    auto empty = std::make_shared<QvMetadata>(false);
    offcam::updateISOMetadata(offcam::NodeRef{}, empty);
    EXPECT_TRUE(empty->isEmpty());
    offcam::updateISOMetadata(offcam::NodeRef{}, nullptr);
}

}  // namespace

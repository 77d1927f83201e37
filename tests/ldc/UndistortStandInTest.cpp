// The undistortion stand-in's records over a long preview: every call is
// counted, only the latest are kept.
#include <gtest/gtest.h>

#include <vector>

#include "wa/WideLensUndistort.h"
#include "wa/WideLensUndistortControl.h"

namespace {

TEST(UndistortStandIn, KeepsTheLatestRecordsAndCountsEveryCall) {
    wa::control::reset();
    constexpr int kW = 32, kH = 16, kFrames = 200;
    std::vector<uint8_t> in(kW * kH * 3 / 2, 0x40), out(kW * kH * 3 / 2, 0);
    {
        wa::WideLensUndistort engine;
        for (int i = 0; i < kFrames; ++i) {
            engine.setMode(wa::WA_RUN_MODE_PREVIEW);
            engine.setCropRect({640, 480}, {0, 0, 640, 480 - i});
            wa::Image src(kW, kH, in.data(), in.data() + kW * kH, nullptr, wa::WA_IMAGE_NV21, wa::WA_DATA_U8,
                          wa::WA_ROTATION_0);
            wa::Image dst(kW, kH, out.data(), out.data() + kW * kH, nullptr, wa::WA_IMAGE_NV21, wa::WA_DATA_U8,
                          wa::WA_ROTATION_0);
            src.setImageWH(kW, kH);
            dst.setImageWH(kW, kH);
            EXPECT_EQ(engine.run(src, dst), wa::WA_OK);
        }
    }
    EXPECT_EQ(wa::control::setModeCalls(), kFrames);
    EXPECT_EQ(wa::control::setCropRectCalls(), kFrames);
    EXPECT_EQ(wa::control::runCalls(), kFrames);
    EXPECT_EQ(wa::control::setModeArgs().size(), 64u);
    EXPECT_EQ(wa::control::runs().size(), 64u);
    const auto crops = wa::control::crops();
    ASSERT_EQ(crops.size(), 64u);
    EXPECT_EQ(crops.back().rect.bottom, 480 - (kFrames - 1));
    // Oldest entry first: frames 136 to 199 remain, so the bottoms run from 480 - 136 = 344 down
    // to 480 - 199 = 281.
    EXPECT_EQ(crops.front().rect.bottom, 480 - (kFrames - 64));
    wa::control::reset();
}

}  // namespace

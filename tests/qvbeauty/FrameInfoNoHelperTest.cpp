// Frame information on a device without the metadata helper library: the
// exposure and white-balance values keep their start values, every frame
// says so, and the rest of the record is still filled.
#include <gtest/gtest.h>

#include <array>

#include "BeautyTestSupport.h"
#include "MetaHelperTestSupport.h"

using namespace beautytest;

namespace {

class HelperMissing : public BeautyTest {
protected:
    helpertest::HelperRoot root;  // nothing under "/odm/lib64/"
};

TEST_F(HelperMissing, ExposureAndWhiteBalanceStayAtTheirStartValues) {
    auto node = makeNode(kRear, 0x8001);
    const std::array<float, 4> aec{300.0f, 1000.0f, 2.0f, 1.0f};
    for (int frame = 1; frame <= 3; ++frame) {
        Meta m = MetaBuilder().i32("android.sensor.sensitivity", 400).i32(kMetaHelperAwbTag, 5000);
        ASSERT_EQ(m->update(tagId(kMetaHelperAecTag), aec.data(), aec.size()), 0);
        node->GetFrameInfo(m);
        EXPECT_EQ(countLine('I', tagged("GetAECFrameControl Failed!")), static_cast<size_t>(frame));
        EXPECT_EQ(countLine('I', tagged("GetAWBFrameControl Failed!")), static_cast<size_t>(frame));
    }
    const FrameInfo& info = Peer::frameInfo(*node);
    EXPECT_EQ(info.iso, 400);
    EXPECT_EQ(info.luxIndex, 0);
    EXPECT_EQ(info.expTime, 0.0f);
    EXPECT_EQ(info.adrc, 0.0f);
    EXPECT_EQ(info.colorTemp, 0);
    EXPECT_FALSE(root.resident());
}

}  // namespace

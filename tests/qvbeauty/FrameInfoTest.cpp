// Frame information: every source, its default and the values a frame
// without the source keeps, with the helper library stand-in in place.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "BeautyTestSupport.h"
#include "MetaHelperTestSupport.h"

using namespace beautytest;

namespace {

// Runs frames through GetFrameInfo and compares the node's frame record and orientation with a
// table. Each row gives the frames one node sees in turn, so it covers defaults, limits and what a
// later frame keeps from an earlier one. Exposure and white balance come through a helper library
// that a global environment installs once for the program. Two further tests pin the log lines and
// how often the helper is called.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The helper library sits under the root folder for the whole program: the
// client is process-wide.
class HelperPresent : public ::testing::Environment {
public:
    // gtest runs this inside RUN_ALL_TESTS before the first test, so no node can look for the
    // library before it is in place.
    void SetUp() override {
        mRoot = std::make_unique<helpertest::HelperRoot>();
        mRoot->install(helpertest::kPresent);
    }
    // Frees the root after the last test instead of leaving it to static destruction, whose order
    // is harder to control.
    void TearDown() override { mRoot.reset(); }
    // Valid between SetUp and TearDown, since outside them the pointer is null.
    static helpertest::HelperRoot& root() { return *mRoot; }

private:
    static inline std::unique_ptr<helpertest::HelperRoot> mRoot;
};
// Registered during static initialisation, before the tests run. gtest takes ownership of the
// environment and deletes it, so nothing here may.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new HelperPresent);

// The tags of one frame; unset ones are absent.
struct Frame {
    // Optional, so that a tag holding 0 stays distinct from a tag that is not there. The
    // beautytest namespace has a Frame too, in BeautyFrameSupport.h; including that header here
    // would make the plain name ambiguous.
    std::optional<int32_t> mDevice, mJpeg, mSensitivity, mQvFlash, mAwb;
    std::optional<float> mGain;
    std::optional<uint8_t> mAndroidFlash;
    std::optional<std::array<float, 4>> mAec;  // lux, exposure, dividend, divisor

    Frame& device(int32_t v) { return set(mDevice, v); }
    Frame& jpeg(int32_t v) { return set(mJpeg, v); }
    Frame& sensitivity(int32_t v) { return set(mSensitivity, v); }
    Frame& qvFlash(int32_t v) { return set(mQvFlash, v); }
    Frame& androidFlash(uint8_t v) { return set(mAndroidFlash, v); }
    Frame& gain(float v) { return set(mGain, v); }
    Frame& aec(std::array<float, 4> v) { return set(mAec, v); }
    Frame& awb(int32_t v) { return set(mAwb, v); }

private:
    template <class T, class V>
    Frame& set(std::optional<T>& field, V v) {
        // Returning the frame lets the calls chain. A chain on a temporary has to be copied within
        // the same statement, as the constants and table rows do.
        field = v;
        return *this;
    }
};

// Writes just the tags that are set, so a default Frame gives metadata without a single source.
Meta metaOf(const Frame& f) {
    MetaBuilder b;
    if (f.mDevice) b.i32("velora.device.orientation", *f.mDevice);
    if (f.mJpeg) b.i32("android.jpeg.orientation", *f.mJpeg);
    if (f.mSensitivity) b.i32("android.sensor.sensitivity", *f.mSensitivity);
    if (f.mQvFlash) b.i32("velora.flash.mode", *f.mQvFlash);
    if (f.mAndroidFlash) b.u8("android.flash.mode", *f.mAndroidFlash);
    if (f.mAwb) b.i32(kMetaHelperAwbTag, *f.mAwb);
    // The same object as the builder's, so the float tags below, which MetaBuilder has no call
    // for, are added to it directly.
    Meta m = b.build();
    if (f.mGain) {
        EXPECT_EQ(m->update(tagId("com.qti.sensorbps.gain"), &*f.mGain, 1), 0);
    }
    if (f.mAec) {
        EXPECT_EQ(m->update(tagId(kMetaHelperAecTag), f.mAec->data(), 4), 0);
    }
    return m;
}

// Table rows fill this by position: in {100, 0, 0, 2, ...} the 2 is SoftlightTag, and the last
// number is the orientation.
struct Expect {
    int32_t iso, luxIndex, flashTag, SoftlightTag;
    float expTime, adrc;
    int32_t colorTemp, orientation;
};

struct Case {
    const char* name;
    uint32_t camera;
    // All go to the same node in order, which is how a row shows what is kept when a source
    // disappears.
    std::vector<Frame> frames;
    Expect after;               // after the last frame
    // -1 stands for none, as 0 and above are taken as indexes.
    int32_t unknownIndex = -1;  // an index the host's registry does not know
};

// NaN is unequal to itself, so a pair of them needs its own test; equal infinities already pass
// ==.
bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

const Frame kSensor = Frame().sensitivity(200).gain(1.234f);
// Lux 123.9 is cut to 123, and adrc is the third value divided by the fourth, 3 / 2 = 1.5.
const Frame kHelper = Frame().aec({123.9f, 20000000.0f, 3.0f, 2.0f}).awb(5000);

// The gain counts in whole hundredths: 0.999 becomes 0.99 and 400 gives 396, not 399. Without a
// sensitivity the base is 100, so a gain of 2.5 gives 250. A jpeg orientation is reduced by 360
// with its sign kept, so 630 becomes 270 and -90 stays. Orientation and helper values outlast a
// frame without their source, while ISO and the flash fields start over. On the rear camera the
// vendor flash value counts when both modes are 1 or both are 2.
const Case kCases[] = {
    // Sensitivity and gain.
    {"no sensitivity or gain", kRear, {Frame()}, {100, 0, 0, 0, 0, 0, 0, 0}},
    {"200 x 1.234", kRear, {kSensor}, {246, 0, 0, 0, 0, 0, 0, 0}},
    {"400 x 0.999", kRear, {Frame().sensitivity(400).gain(0.999f)}, {396, 0, 0, 0, 0, 0, 0, 0}},
    {"gain only", kRear, {Frame().gain(2.5f)}, {250, 0, 0, 0, 0, 0, 0, 0}},
    {"NaN gain is no gain", kRear, {Frame().sensitivity(300).gain(kNaN)}, {300, 0, 0, 0, 0, 0, 0, 0}},
    {"product saturates", kRear, {Frame().sensitivity(INT_MAX).gain(1000.0f)},
     {INT_MAX, 0, 0, 0, 0, 0, 0, 0}},
    {"huge gain saturates", kRear, {Frame().sensitivity(200).gain(1e30f)}, {INT_MAX, 0, 0, 0, 0, 0, 0, 0}},
    {"negative product saturates", kRear, {Frame().sensitivity(INT_MIN).gain(3.0f)},
     {INT_MIN, 0, 0, 0, 0, 0, 0, 0}},
    {"unknown gain index", kRear, {kSensor}, {200, 0, 0, 0, 0, 0, 0, 0}, COM_QTI_SENSORBPS_GAIN},
    // Orientation.
    {"device wins over jpeg", kRear, {Frame().device(270).jpeg(90)}, {100, 0, 0, 0, 0, 0, 0, 270}},
    {"device value as given", kRear, {Frame().device(450)}, {100, 0, 0, 0, 0, 0, 0, 450}},
    {"jpeg 630", kRear, {Frame().jpeg(630)}, {100, 0, 0, 0, 0, 0, 0, 270}},
    {"jpeg 450", kRear, {Frame().jpeg(450)}, {100, 0, 0, 0, 0, 0, 0, 90}},
    {"jpeg -90 stays", kRear, {Frame().jpeg(-90)}, {100, 0, 0, 0, 0, 0, 0, -90}},
    {"none kept from last frame", kRear, {Frame().device(90), Frame()}, {100, 0, 0, 0, 0, 0, 0, 90}},
    {"unknown device index", kRear, {Frame().device(270).jpeg(180)}, {100, 0, 0, 0, 0, 0, 0, 180},
     VELORA_DEVICE_ORIENTATION},
    // Exposure and white balance through the helper.
    {"helper values", kRear, {kHelper}, {100, 123, 0, 0, 20000000.0f, 1.5f, 5000, 0}},
    {"helper values kept", kRear, {kHelper, Frame()}, {100, 123, 0, 0, 20000000.0f, 1.5f, 5000, 0}},
    {"white balance alone", kRear, {kHelper, Frame().awb(6500)}, {100, 123, 0, 0, 20000000.0f, 1.5f, 6500, 0}},
    {"zero divisor passes infinity", kRear, {Frame().aec({1.0f, 1.0f, 1.0f, 0.0f})},
     {100, 1, 0, 0, 1.0f, kInf, 0, 0}},
    {"NaN lux keeps the last lux", kRear,
     {kHelper, Frame().aec({kNaN, 40000000.0f, 1.0f, 4.0f})},
     {100, 123, 0, 0, 40000000.0f, 0.25f, 5000, 0}},
    {"huge lux saturates", kRear, {Frame().aec({1e20f, 0.0f, 1.0f, 1.0f})},
     {100, INT_MAX, 0, 0, 0.0f, 1.0f, 0, 0}},
    // Front flash.
    {"front soft light", kFront, {Frame().qvFlash(104)}, {100, 0, 0, 2, 0, 0, 0, 0}},
    {"front flash passed through", kFront, {Frame().qvFlash(3)}, {100, 0, 3, 0, 0, 0, 0, 0}},
    {"front flash absent", kFront, {Frame()}, {100, 0, 0, 0, 0, 0, 0, 0}},
    {"front soft light then absent", kFront, {Frame().qvFlash(104), Frame()}, {100, 0, 0, 0, 0, 0, 0, 0}},
    {"front ignores android flash", kFront, {Frame().qvFlash(1).androidFlash(2)}, {100, 0, 1, 0, 0, 0, 0, 0}},
    // Rear flash (vendor, android).
    {"rear 1,1", kRear, {Frame().qvFlash(1).androidFlash(1)}, {100, 0, 1, 0, 0, 0, 0, 0}},
    {"rear 1,2", kRear, {Frame().qvFlash(1).androidFlash(2)}, {100, 0, 0, 0, 0, 0, 0, 0}},
    {"rear 2,2", kRear, {Frame().qvFlash(2).androidFlash(2)}, {100, 0, 2, 0, 0, 0, 0, 0}},
    {"rear 3,3", kRear, {Frame().qvFlash(3).androidFlash(3)}, {100, 0, 0, 0, 0, 0, 0, 0}},
    {"rear 0,0", kRear, {Frame().qvFlash(0).androidFlash(0)}, {100, 0, 0, 0, 0, 0, 0, 0}},
    {"rear 1,absent", kRear, {Frame().qvFlash(1)}, {100, 0, 0, 0, 0, 0, 0, 0}},
    {"rear absent,1", kRear, {Frame().qvFlash(1).androidFlash(1), Frame().androidFlash(1)},
     {100, 0, 0, 0, 0, 0, 0, 0}},
    {"rear soft light value", kRear, {Frame().qvFlash(104).androidFlash(1)}, {100, 0, 0, 0, 0, 0, 0, 0}},
    {"unknown flash index", kFront, {Frame().qvFlash(3)}, {100, 0, 0, 0, 0, 0, 0, 0}, VELORA_FLASH_MODE},
};

using FrameInfoTest = BeautyTest;

TEST_F(FrameInfoTest, Table) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The whole table runs inside one test, so an index marked unknown for one row has to be
        // cleared before the next.
        MetaTagWrapper::resetTestOverrides();
        if (c.unknownIndex >= 0) MetaTagWrapper::setUnknownForTest(c.unknownIndex, true);
        // A fresh node per row keeps values from leaking between rows; the frames within a row
        // share it on purpose.
        auto node = makeNode(c.camera, 0x8001);
        for (const Frame& f : c.frames) node->GetFrameInfo(metaOf(f));
        const FrameInfo& got = Peer::frameInfo(*node);
        EXPECT_EQ(got.iso, c.after.iso);
        EXPECT_EQ(got.luxIndex, c.after.luxIndex);
        EXPECT_EQ(got.flashTag, c.after.flashTag);
        EXPECT_EQ(got.SoftlightTag, c.after.SoftlightTag);
        EXPECT_PRED2(sameFloat, got.expTime, c.after.expTime);
        EXPECT_PRED2(sameFloat, got.adrc, c.after.adrc);
        EXPECT_EQ(got.colorTemp, c.after.colorTemp);
        EXPECT_EQ(Peer::orientation(*node), c.after.orientation);
    }
}

TEST_F(FrameInfoTest, AFrameWithoutSourcesLogsEachDefault) {
    auto node = makeNode(kRear, 0x8001);
    // The counters belong to the process-wide library and include calls from earlier tests, so the
    // test compares differences.
    auto before = HelperPresent::root().counts();
    ASSERT_TRUE(before.has_value());
    node->GetFrameInfo(metaOf(Frame()));
    for (const char* text :
         {"GetMetaData orientation Failed!", "GetMetaData [ANDROID_SENSOR_SENSITIVITY] failed!",
          "GetMetaData [com.qti.sensorbps.gain] failed!", "GetAECFrameControl Failed!", "GetAWBFrameControl Failed!",
          "GetMetaData [ANDROID_FLASH_MODE] Failed!", "GetMetaData [velora.flash.mode] Failed!"}) {
        EXPECT_EQ(countLine('I', tagged(text)), 1u) << text;
    }
    // Together with the loop above this shows that no other line at this level was logged, not
    // even while the node was created.
    EXPECT_EQ(lines('I').size(), 7u);
    // The helper is asked for anew before each of its two operations.
    auto after = HelperPresent::root().counts();
    EXPECT_EQ(after->getMetaHelper - before->getMetaHelper, 2);
    // Exposure and white balance are each asked for once even though the frame carries neither
    // tag.
    EXPECT_EQ(after->aec - before->aec, 1);
    EXPECT_EQ(after->awb - before->awb, 1);
    // An absolute number, not a difference: the library is initialised once for the process,
    // however many nodes and frames came before.
    EXPECT_EQ(after->init, 1);
    // Compared character for character, so the uneven spacing between the fields and the six
    // decimals belong to the expected text.
    EXPECT_EQ(countLine('D', tagged("Frame info: [iso:100] [luxIndex:0] [flashTag:0] [SoftlightTag:0] "
                                    "[expTime:0.000000] [adrc:0.000000][colorTemp:0] [orientation: 0]")),
              1u);
}

TEST_F(FrameInfoTest, AFullFrameLogsItsValues) {
    auto node = makeNode(kRear, 0x8001);
    // A copy, because the shared constant must keep its values for the table.
    Frame f = kHelper;
    f.device(90).sensitivity(200).gain(1.234f).qvFlash(2).androidFlash(2);
    node->GetFrameInfo(metaOf(f));
    // With every source present no default is reported; a missing jpeg orientation goes
    // unmentioned because the device one was found.
    EXPECT_TRUE(lines('I').empty());
    for (const char* text : {"GetMetaData [velora.device.orientation] orientation = 90", "GetMetaData sensitivity 200",
                             "GetMetaData AEInfo:lux 123, exposure 20000000.000000, adrc 1.500000",
                             "GetMetaData AWBinfo ColorTemperature 5000", "GetMetaData androidFlashMode = 2",
                             "GetMetaData qvFlash = 2",
                             "Frame info: [iso:246] [luxIndex:123] [flashTag:2] [SoftlightTag:0] "
                             "[expTime:20000000.000000] [adrc:1.500000][colorTemp:5000] [orientation: 90]"}) {
        EXPECT_EQ(countLine('D', tagged(text)), 1u) << text;
    }
    // Without a device orientation the node turns to the jpeg one, and logs it after the
    // reduction: 450 - 360 = 90. The last frame also had 90, so the log line, not the value, shows
    // which source was used.
    node->GetFrameInfo(metaOf(Frame().jpeg(450)));
    EXPECT_EQ(countLine('D', tagged("GetMetaData [ANDROID_JPEG_ORIENTATION] orientation = 90")), 1u);
}

}  // namespace

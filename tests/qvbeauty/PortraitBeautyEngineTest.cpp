// The portrait beauty engine stand-in: its smoothing is real and visible, it
// keeps to the strides, answers as scripted and sees calls that overlap.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "qvPortraitBeauty/PortraitBeautyControl.h"

namespace {

using namespace qvPortraitBeauty;
namespace engine = qvPortraitBeauty::control;

// Stride and scanline are larger than the visible size: each row ends in 16 padding bytes, and 4
// spare rows follow the luma. Code that takes the width for the stride, or the height for the
// scanline, therefore hits wrong bytes.
constexpr int kW = 64, kH = 48, kStride = 80, kScan = 52;
// Differs from 40 and 200, the two luma values of the test pattern, so luma copied into the
// padding shows up.
constexpr uint8_t kPad = 0xA5;

// An NV21 frame in one block: luma, then VU at stride * scanline.
struct Frame {
    // 80 * 52 luma bytes and half as many for VU make 6240, all set to the padding value at first.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kStride) * kScan * 3 / 2, kPad);
    uint8_t& y(int x, int row) { return bytes[size_t(row) * kStride + x]; }
    // The VU block starts at 80 * 52 = 4160, so vu(3, 2) is byte 4160 + 160 + 3 = 4323. x counts
    // bytes, not VU pairs, and row stays below half the height.
    uint8_t& vu(int x, int row) { return bytes[size_t(kStride) * kScan + size_t(row) * kStride + x]; }
    // The result points into bytes and owns no pixels, so the frame must outlive it and must not
    // be resized meanwhile.
    qvImage image() {
        qvImage img{};
        img.format = 3003;
        img.width = kW;
        img.height = kH;
        img.planeStride[0] = img.planeStride[1] = kStride;
        img.scanline = kScan;
        // Sizes cover the visible rows only: 80 * 48 = 3840, not the 4160 at which VU begins. The
        // VU offset has to come from stride and scanline.
        img.planeSize[0] = kStride * kH;
        img.planeSize[1] = kStride * kH / 2;
        img.plane = bytes.data();
        return img;
    }
};

// A checkerboard of 40 and 200: strong texture to smooth.
Frame textured() {
    Frame f;
    for (int r = 0; r < kH; ++r) {
        // Horizontal neighbours always differ by 160, which is thus the roughness of any block of
        // this pattern.
        for (int x = 0; x < kW; ++x) f.y(x, r) = ((x + r) & 1) ? 200 : 40;
    }
    for (int r = 0; r < kH / 2; ++r) {
        // The largest value is 63 * 3 + 23 = 212, so the byte does not wrap.
        for (int x = 0; x < kW; ++x) f.vu(x, r) = uint8_t(x * 3 + r);
    }
    return f;
}

// Mean absolute step between horizontal neighbours in a block.
double roughness(Frame& f, int x0, int y0, int x1, int y1) {
    // The right and bottom limits are exclusive: the block from 12 to 28 has 16 rows of 15 steps,
    // 240 in all. A block needs at least two columns and one row, or n stays 0 as the divisor.
    double sum = 0;
    int n = 0;
    for (int r = y0; r < y1; ++r) {
        for (int x = x0; x + 1 < x1; ++x, ++n) sum += std::abs(int(f.y(x + 1, r)) - int(f.y(x, r)));
    }
    return sum / n;
}

class EngineStandInTest : public ::testing::Test {
protected:
    // The script, the call log and the delay belong to the whole process, not to one engine
    // object, so they are cleared on both sides of a test.
    void SetUp() override { engine::reset(); }
    void TearDown() override { engine::reset(); }
};

TEST_F(EngineStandInTest, SmoothsFacesStronglyAndTheFrameMildly) {
    Frame in = textured(), out;
    qvImage src = in.image(), dst = out.image();
    qvRealityImagePreview e;
    e.SetEffectParamsValue(FaceRetouch, 1.0f);
    qvPortraitBeautyRect2f face{8.0f, 8.0f, 24.0f, 24.0f};
    e.SetFaceCountRect(1, &face);
    ASSERT_EQ(e.RunPreviewImage(&src, &dst, "data/vendor/camera/", "name"), 0);

    const double before = roughness(in, 0, 0, kW, kH);
    // This block starts four pixels in from the face's corner at 8, and the next one lies well
    // away from it.
    const double onFace = roughness(out, 12, 12, 28, 28);
    const double offFace = roughness(out, 40, 20, 60, 40);
    // With 160 before, the face must come out below 32 and the rest below 144, yet more than twice
    // as rough as the face.
    EXPECT_LT(onFace, before * 0.2);
    EXPECT_LT(offFace, before * 0.9);
    EXPECT_GT(offFace, onFace * 2);
    for (int r = 0; r < kH / 2; ++r) {
        for (int x = 0; x < kW; ++x) ASSERT_EQ(out.vu(x, r), in.vu(x, r)) << x << "," << r;
    }
    // Bytes past the visible area and in the rows up to the scanline stay.
    for (int r = 0; r < kH; ++r) {
        for (int x = kW; x < kStride; ++x) ASSERT_EQ(out.y(x, r), kPad);
    }
    // These are the four luma rows below the picture, bytes 3840 to 4159.
    for (size_t i = size_t(kStride) * kH; i < size_t(kStride) * kScan; ++i) ASSERT_EQ(out.bytes[i], kPad);

    auto runs = engine::calls(engine::Call::RunPreviewImage);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "data/vendor/camera/");
    EXPECT_EQ(runs[0].text2, "name");
    EXPECT_EQ(runs[0].input.plane, in.bytes.data());
}

TEST_F(EngineStandInTest, NoSmoothingValueCopiesTheFrame) {
    Frame in = textured(), out;
    qvImage src = in.image(), dst = out.image();
    qvRealityImagePreview e;
    // The face covers the whole frame, so an exact copy can only be due to the smoothing value
    // that was never set.
    qvPortraitBeautyRect2f face{0.0f, 0.0f, float(kW), float(kH)};
    e.SetFaceCountRect(1, &face);
    ASSERT_EQ(e.RunPreviewImage(&src, &dst, "", ""), 0);
    for (int r = 0; r < kH; ++r) {
        for (int x = 0; x < kW; ++x) ASSERT_EQ(out.y(x, r), in.y(x, r));
    }
}

TEST_F(EngineStandInTest, FrontFacesComeFromThePreviewRecord) {
    Frame in = textured(), out;
    qvImage src = in.image(), dst = out.image();
    qvRealityImagePreview e;
    // Another slider than in the first test, and no SetFaceCountRect call: the face reaches the
    // engine through the record alone.
    e.SetEffectParamsValue(UniqueSlider, 1.0f);
    auto faces = std::make_unique<QV_PreviewFAFull>();
    *faces = QV_PreviewFAFull{};
    faces->previewFaceCount = 1;
    faces->previewRect[0] = {8.0f, 8.0f, 24.0f, 24.0f};
    ASSERT_EQ(e.SetPreviewFAFull(*faces), 0);
    ASSERT_EQ(e.RunPreviewImage(&src, &dst, "", ""), 0);
    EXPECT_LT(roughness(out, 12, 12, 28, 28), roughness(in, 12, 12, 28, 28) * 0.2);
}

TEST_F(EngineStandInTest, ScriptedAnswersAndTheGate) {
    engine::scriptResults(engine::Call::RunPreviewImage, {5});
    engine::scriptResults(engine::Call::SetPreviewFAFull, {7});
    Frame in = textured(), out;
    qvImage src = in.image(), dst = out.image();
    auto e = std::make_unique<qvRealityImagePreview>();
    EXPECT_EQ(e->RunPreviewImage(&src, &dst, "", ""), 5);
    EXPECT_EQ(out.y(0, 0), kPad);  // nothing written
    // A scripted result serves one call; after the 5 is used up, the engine answers 0 and works
    // normally.
    EXPECT_EQ(e->RunPreviewImage(&src, &dst, "", ""), 0);
    auto faces = std::make_unique<QV_PreviewFAFull>();
    EXPECT_EQ(e->SetPreviewFAFull(*faces), 7);
    EXPECT_EQ(e->SetPreviewFAFull(*faces), 0);

    engine::holdInitialize();
    // Initialize blocks while the gate is held, so it needs its own thread; called here, it would
    // keep the test from reaching the release.
    std::thread starter([&e] { EXPECT_EQ(e->Initialize(), 0); });
    ASSERT_TRUE(engine::waitInitializeEntered(1, std::chrono::seconds(10)));
    EXPECT_EQ(engine::count(engine::Call::Initialize), 0);  // still held
    engine::releaseInitialize();
    starter.join();
    auto starts = engine::calls(engine::Call::Initialize);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NE(starts[0].thread, std::this_thread::get_id());
    e.reset();
    EXPECT_EQ(engine::constructed(), 1);
    EXPECT_EQ(engine::live(), 0);
}

// A long preview: the per-frame calls are counted, and only the latest of
// them (each with its face record) are kept; the start is never dropped.
TEST_F(EngineStandInTest, LogKeepsTheLatestPerFrameCallsAndCountsThemAll) {
    engine::scriptResults(engine::Call::RunPreviewImage, {3});
    Frame in = textured(), out;
    qvImage src = in.image(), dst = out.image();
    qvRealityImagePreview e;
    ASSERT_EQ(e.Initialize(), 0);
    auto faces = std::make_unique<QV_PreviewFAFull>();
    constexpr int kFrames = 300;
    for (int i = 0; i < kFrames; ++i) {
        // The count serves as a frame number, by which the kept records can be told apart below.
        faces->previewFaceCount = i;
        e.SetPreviewFAFull(*faces);
        e.RunPreviewImage(&src, &dst, "", "");
    }
    EXPECT_EQ(engine::count(engine::Call::RunPreviewImage), kFrames);
    EXPECT_EQ(engine::failures(engine::Call::RunPreviewImage), 1);
    EXPECT_EQ(engine::count(engine::Call::SetPreviewFAFull), kFrames);
    const auto records = engine::calls(engine::Call::SetPreviewFAFull);
    ASSERT_EQ(records.size(), 64u);
    EXPECT_EQ(records.back().faces->previewFaceCount, kFrames - 1);
    // Frames 236 to 299 remain. The loop reuses one record object, so finding 236 here also shows
    // that the log stores a copy of each.
    EXPECT_EQ(records.front().faces->previewFaceCount, kFrames - 64);
    EXPECT_EQ(engine::calls(engine::Call::Initialize).size(), 1u);
    EXPECT_EQ(engine::calls().size(), 2u + 2u * 64u);  // construction, start, the kept frames
}

TEST_F(EngineStandInTest, OverlapDetectorSeesUnserialisedCalls) {
    // The delay stretches each call so that two threads started together overlap. The calls go to
    // different engines, so the detector has to watch across objects.
    engine::setCallDelay(std::chrono::milliseconds(20));
    qvRealityImagePreview a, b;
    std::thread t1([&a] { a.SetMakeUpValue(0.0f); });
    std::thread t2([&b] { b.SetMakeUpValue(0.0f); });
    t1.join();
    t2.join();
    EXPECT_GE(engine::overlaps(), 1);

    // Clears the overlap just counted, so that the zero expected below concerns the serialised
    // calls alone.
    engine::reset();
    engine::setCallDelay(std::chrono::milliseconds(2));
    std::mutex lock;
    auto serialised = [&lock](qvRealityImagePreview& e) {
        for (int i = 0; i < 5; ++i) {
            std::lock_guard<std::mutex> guard(lock);
            e.SetEffectParamsValue(FaceRetouch, 0.5f);
        }
    };
    // std::ref is needed because std::thread copies its arguments. The lambda is copied as well,
    // but it holds the mutex by reference, so both threads take the same lock.
    std::thread t3(serialised, std::ref(a));
    std::thread t4(serialised, std::ref(b));
    t3.join();
    t4.join();
    EXPECT_EQ(engine::overlaps(), 0);
}

}  // namespace

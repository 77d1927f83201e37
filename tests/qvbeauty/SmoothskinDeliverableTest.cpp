// The deliverable com.velora.plugin.smoothskin loaded as the host loads it:
// dlopen, sarnconnect, the provider, preview frames through isEnabled and
// processRequest, unload. Outputs are checked pixel by pixel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <cutils/properties.h>

#include "FaceInfo.h"
#include "QvMetadata.h"
#include "VizeziZEDCapture.h"
#include "qvPortraitBeauty/PortraitBeautyControl.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "qvtest/PluginLibrary.h"

namespace {

namespace engine = qvPortraitBeauty::control;
using namespace std::chrono_literals;

const char* kSmoothskin = "com.velora.plugin.smoothskin";
constexpr uint32_t kW = 160;
constexpr uint32_t kH = 120;

// A failed lookup is reported with the tag's name but does not stop the test, because EXPECT_EQ is
// non-fatal; the caller then goes on with whatever id holds, 0 unless the lookup wrote to it.
uint32_t tagId(const char* name) {
    uint32_t id = 0;
    EXPECT_EQ(QvMetadata::getTagFromName(name, &id), 0) << name;
    return id;
}

// Beauty on (mode 2), with the skin smoothing row of the camera.
std::shared_ptr<QvMetadata> beautyMeta() {
    auto m = std::make_shared<QvMetadata>(false);
    int32_t mode = 2;
    m->update(tagId("velora.beauty.beautyMode"), &mode, 1);
    return m;
}

std::shared_ptr<QvMetadata> frontMeta() {
    auto m = beautyMeta();
    int32_t smooth = 80;
    m->update(tagId("velora.beauty.skinSmoothRatio"), &smooth, 1);
    return m;
}

std::shared_ptr<QvMetadata> rearMeta() {
    auto m = beautyMeta();
    int32_t smooth = 40;
    m->update(tagId("velora.beauty.skinSmoothRatio"), &smooth, 1);
    RawFaceRecord raw;
    raw.count = 1;
    raw.rect[0] = RawFaceRect{40, 30, 120, 90};
    raw.refWidth = kW;
    raw.refHeight = kH;
    // The record goes in as raw bytes, so the count passed is sizeof(raw) and not the one face it
    // carries. The reference size equals the frame size, which lets the face rectangle be read in
    // frame pixels.
    m->updateRaw(tagId("velora.fd.qvfdrawsnapshotparam"), TYPE_BYTE, &raw, sizeof(raw));
    return m;
}

// Grainy luma around mid grey, like skin texture, over the grid's chroma.
void fillGrain(const ImageParams& image) {
    // The grid has to come first: the loop below overwrites the luma plane and leaves the chroma
    // as the grid made it. The fixed seed gives every frame the same picture, so results of
    // different frames can be compared.
    qvtest::ImageStore::fillGrid(image, 8);
    uint32_t state = 12345;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = image.plane[0] + size_t(y) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) {
            state = state * 1103515245u + 12345u;
            // The high byte of the generator, reduced to 0..63, keeps luma within 96..159. The
            // first step turns 12345 into 3554416254, whose high byte is 211; 211 % 64 is 19, so
            // the first pixel is 115. Overflow in the step above wraps by definition, as the state
            // is unsigned.
            row[x] = uint8_t(96 + (state >> 24) % 64);
        }
    }
}

// Sum of absolute differences of horizontal luma neighbours: lower when
// smoothed.
uint64_t lumaRoughness(const ImageParams& image) {
    uint64_t sum = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.plane[0] + size_t(y) * image.stride;
        // Starting at 1 gives 159 differences for a row of 160 pixels and never reaches across
        // rows or into the padding. The bytes are widened to int so that a difference can be
        // negative before abs: a row 100, 110, 105 adds 10 + 5 = 15.
        for (uint32_t x = 1; x < image.width; ++x) sum += uint64_t(std::abs(int(row[x]) - int(row[x - 1])));
    }
    return sum;
}

// Gathers the chroma without its row padding, so buffers with different strides can be compared
// directly. At 160 x 120 that is 60 rows of 160 bytes, 9600 in all.
std::vector<uint8_t> chromaRows(const ImageParams& image) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < image.height / 2; ++y) {
        const uint8_t* row = image.plane[1] + size_t(y) * image.stride;
        out.insert(out.end(), row, row + image.width);
    }
    return out;
}

// How frame() sorts an answer: Refused when processRequest returns non-zero, Bypassed when
// isEnabled says no, and otherwise Copied or Processed, depending on whether the visible bytes of
// input and output are equal. Processed therefore proves a difference, not that the picture is
// smoother.
enum class Outcome { Refused, Bypassed, Copied, Processed };

struct FrameResult {
    Outcome outcome = Outcome::Refused;
    ImageParams input;
    ImageParams output;
};

class SmoothskinDeliverableTest : public ::testing::Test {
protected:
    // The engine control and the report capture are reached through process-wide functions, so
    // scripted results, counts or reports from an earlier test would otherwise show up in this
    // one's checks.
    void SetUp() override {
        engine::reset();
        VizeziZED::DfxCapture::instance().reset();
    }
    void TearDown() override { engine::reset(); }

    FrameResult frame(PluginWraper& node, std::shared_ptr<QvMetadata> meta) {
        FrameResult r;
        // The input is made with larger dimensions than the tight output below (kW + 32 and kH +
        // 8), so the two buffers differ in layout and a single block copy of the input would not
        // give a matching picture.
        r.input = mStore.make({35, kW, kH, kW + 32, kH + 8}, 0x20);
        fillGrain(r.input);
        r.input.pMetadata = meta;
        r.input.phHandle = r.input.plane[0];
        r.output = mStore.make({35, kW, kH, kW, kH}, 0);
        r.output.phHandle = r.output.plane[0];
        // The node is asked first, as the host does it; after a no, processRequest is not called
        // and no frame number is used up.
        if (!node.isEnabled(qvtest::makeParams(meta))) {
            r.outcome = Outcome::Bypassed;
            return r;
        }
        ProcessRequestInfo req;
        // The request gets copies of the image descriptions. What the node writes through the
        // plane pointers shows in r.output, while a change of format, checked below, shows in the
        // request's own copies.
        req.inputs[0].push_back(r.input);
        req.outputs[0].push_back(r.output);
        req.metadata = meta;
        req.frameNum = ++mFrameNum;
        if (node.processRequest(&req) != 0) return r;
        EXPECT_EQ(req.inputs[0][0].format, 17u);
        EXPECT_EQ(req.outputs[0][0].format, 17u);
        r.outcome = qvtest::visibleBytes(r.input) == qvtest::visibleBytes(r.output) ? Outcome::Copied
                                                                                      : Outcome::Processed;
        return r;
    }

    qvtest::ImageStore mStore;
    uint32_t mFrameNum = 0;
};

TEST_F(SmoothskinDeliverableTest, FrontFramesComeOutSmoothedAndAFailedRunAsTheCopy) {
    qvtest::PluginLibrary lib(kSmoothskin);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    ASSERT_TRUE(lib.connectResult());
    ASSERT_NE(lib.provider(), nullptr);
    EXPECT_EQ(lib.provider()->getName(), kSmoothskin);
    // This is the mangled name of SkinBeautifierPreviewPlugin::processRequest. The lookup must
    // find nothing: the class stays hidden inside the library, and the host reaches it through the
    // provider alone.
    EXPECT_EQ(lib.symbol("_ZN27SkinBeautifierPreviewPlugin14processRequestEP18ProcessRequestInfo"), nullptr);
    {
        // This inner block makes the node and the host go away before live() and unload() are
        // checked; the node's code is in the library, so it must be gone before the library
        // closes.
        qvtest::FakeHost host;
        std::unique_ptr<PluginWraper> node = lib.createNode();
        CreateInfo info = qvtest::makeCreateInfo("SkinBeautifierInstance0", 0x8001);
        info.frameworkCameraId = 17;
        ASSERT_EQ(node->initialize(&info, host.nodeInterface()), 0);

        FrameResult smoothed = frame(*node, frontMeta());
        ASSERT_EQ(smoothed.outcome, Outcome::Processed);
        // Multiplying before dividing keeps integer truncation small: an input roughness of 400000
        // asks for less than 300000. The sum is at most 120 * 159 * 63 = 1202040, far from
        // overflow.
        EXPECT_LT(lumaRoughness(smoothed.output), lumaRoughness(smoothed.input) * 3 / 4);
        EXPECT_EQ(chromaRows(smoothed.output), chromaRows(smoothed.input));

        // Makes the next engine run answer 9. The node must still accept the frame, deliver the
        // input unchanged and report the engine's code.
        engine::scriptResults(engine::Call::RunPreviewImage, {9});
        FrameResult copied = frame(*node, frontMeta());
        ASSERT_EQ(copied.outcome, Outcome::Copied);
        EXPECT_EQ(lumaRoughness(copied.output), lumaRoughness(copied.input));
        auto reports = VizeziZED::DfxCapture::instance().reports();
        // A single report also shows that the successful frame before it left none.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(int(reports[0].code), 9);

        // No beauty asked: the host is told to pass the frame by.
        EXPECT_EQ(frame(*node, std::make_shared<QvMetadata>(false)).outcome, Outcome::Bypassed);
        node->destroy();
    }
    EXPECT_EQ(engine::live(), 0);
    EXPECT_TRUE(lib.unload());
}

TEST_F(SmoothskinDeliverableTest, RearFramesAreCopiedUntilTheEngineHasStartedOnItsThread) {
    qvtest::PluginLibrary lib(kSmoothskin);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    {
        qvtest::FakeHost host;
        std::unique_ptr<PluginWraper> node = lib.createNode();
        CreateInfo info = qvtest::makeCreateInfo("SkinBeautifierInstance1", 0x8001);
        info.frameworkCameraId = 0;
        ASSERT_EQ(node->initialize(&info, host.nodeInterface()), 0);

        {
            // Released before the node goes, even when a check below fails.
            struct Held {
                Held() { engine::holdInitialize(); }
                ~Held() { engine::releaseInitialize(); }
            } held;
            // Initialize is held at this point, so a start on the calling thread would block here.
            // Getting a copy back shows that the frame does not wait for the engine.
            EXPECT_EQ(frame(*node, rearMeta()).outcome, Outcome::Copied);
            // Once this returns, the next frame is known to arrive while the start is inside
            // Initialize. If it fails, ASSERT_TRUE leaves the test, and held, declared after node,
            // is destroyed first.
            ASSERT_TRUE(engine::waitInitializeEntered(1, 10s));
            EXPECT_EQ(frame(*node, rearMeta()).outcome, Outcome::Copied);
        }

        // Up to about ten seconds for the start to finish.
        Outcome seen = Outcome::Copied;
        // The loop ends at the first outcome other than Copied, so a refused or bypassed frame
        // also stops it and then fails the check after it.
        for (int i = 0; i < 1000 && seen == Outcome::Copied; ++i) {
            std::this_thread::sleep_for(10ms);
            seen = frame(*node, rearMeta()).outcome;
        }
        EXPECT_EQ(seen, Outcome::Processed);
        // However many frames were sent during and after the start, up to 1002 here, they must
        // have led to one Initialize.
        EXPECT_EQ(engine::count(engine::Call::Initialize), 1);
    }
    EXPECT_EQ(engine::live(), 0);
    EXPECT_TRUE(lib.unload());
}

}  // namespace

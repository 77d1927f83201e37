// One frame through the engine handle: what the engine is handed, what is
// reported and printed, and what lands in the output pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LdcEngineFixture.h"
#include "UtilsImageBuf.h"

namespace {

using ldctest::LdcEngineTest;
using qvalgo2::ZaduduLdcPreview;
using wa::control::Call;

// Tests feed single frames to a handle and compare what reached the recording engine, what was
// reported or logged, and which output bytes changed. TestImage owns the pixels and makeInfo ties
// two of them to a window, so most tests start an engine, call Process and then read the records.
// Results, clock and coefficient are scripted through state outside the handle, so they must be
// set before the frame that uses them. Unwritten bytes keep this fill value, which is how stray
// writes show up. The last test drives the engine directly, without a handle.
constexpr uint8_t kPad = 0xA5;

// A semi-planar 4:2:0 image with padded rows and planes.
struct TestImage {
    // The plane pointers in buf point into this vector, so it must not be resized, and a copied
    // TestImage would still point at the source's bytes.
    std::vector<uint8_t> mem;
    UtilsImageBuf buf{};

    // The two planes lie back to back: a stride of 64 and a slice of 48 give 3072 luma bytes and
    // 1536 chroma bytes, 4608 in all. Width and height do not affect the allocation.
    TestImage(int format, int width, int height, int stride, int slice, int fd0, int fd1)
        : mem(static_cast<size_t>(stride) * slice * 3 / 2, kPad) {
        buf.format = format;
        buf.width = width;
        buf.height = height;
        buf.stride = stride;
        buf.sliceHeight = slice;
        buf.plane[0] = mem.data();
        buf.plane[1] = mem.data() + static_cast<size_t>(stride) * slice;
        buf.fd[0] = fd0;
        buf.fd[1] = fd1;
    }
    // Neither the column nor the row is checked, so a column at or past the width reaches row
    // padding.
    uint8_t& y(int x, int row) { return buf.plane[0][static_cast<size_t>(row) * buf.stride + x]; }
    // Byte `x` of chroma row `row`.
    uint8_t& uv(int x, int row) { return buf.plane[1][static_cast<size_t>(row) * buf.stride + x]; }
    // Tells picture bytes from padding for an offset into mem. With stride 128, slice 64 and a
    // 96x54 picture, offset 100 is column 100 of row 0 and so padding, while offset 8192 starts
    // the chroma plane and is visible.
    bool inVisible(size_t offset) const {
        const size_t lumaBytes = static_cast<size_t>(buf.stride) * buf.sliceHeight;
        const bool luma = offset < lumaBytes;
        const size_t o = luma ? offset : offset - lumaBytes;
        const size_t row = o / buf.stride, col = o % buf.stride;
        // Chroma has half the rows, rounded up so that an odd height keeps its last one.
        const size_t rows = luma ? buf.height : (buf.height + 1) / 2;
        // The same width limit serves both planes, because a chroma row holds two bytes for every
        // two pixels.
        return row < rows && col < static_cast<size_t>(buf.width);
    }
};

LdcPreviewProcessInputInfo makeInfo(uint64_t frameNum, TestImage& in, TestImage& out,
                                    ldcRect array, ldcRect window) {
    // Only pointers to the buffers are stored, so both images must outlive the returned info.
    // Fields not set below stay zero.
    LdcPreviewProcessInputInfo info{};
    info.frameNum = frameNum;
    info.input = &in.buf;
    info.output = &out.buf;
    info.activeArray = array;
    info.zoomWOI = window;
    return info;
}

// The window is given as left, top, width and height, but the expected rect holds edges: {100, 50,
// 800, 600} becomes {100, 50, 900, 650}.
struct CropCase {
    const char* name;
    ldcRect array;
    ldcRect window;
    wa::WSize size;
    wa::WRect rect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type.
void PrintTo(const CropCase& c, std::ostream* os) {
    *os << c.name;
}

class CropTest : public LdcEngineTest, public ::testing::WithParamInterface<CropCase> {};

TEST_P(CropTest, EngineGetsArraySizeAndWindowEdges) {
    const CropCase& c = GetParam();
    ZaduduLdcPreview handle(0, LDC_PROC_TYPE_UW);
    startReady(handle, LDC_PROC_TYPE_UW);
    TestImage in(17, 64, 48, 64, 48, 3, 4), out(17, 64, 48, 64, 48, 5, 6);
    auto info = makeInfo(1, in, out, c.array, c.window);
    // The return value is not checked here; the test looks only at what was handed over and that a
    // run took place.
    handle.Process(info);
    auto crops = wa::control::crops();
    // An assertion that stops the test, since the lines below index the first record.
    ASSERT_EQ(crops.size(), 1u);
    EXPECT_EQ(crops[0].size.width, c.size.width);
    EXPECT_EQ(crops[0].size.height, c.size.height);
    EXPECT_EQ(crops[0].rect.left, c.rect.left);
    EXPECT_EQ(crops[0].rect.top, c.rect.top);
    EXPECT_EQ(crops[0].rect.right, c.rect.right);
    EXPECT_EQ(crops[0].rect.bottom, c.rect.bottom);
    // Whatever the window, the engine was run.
    EXPECT_EQ(wa::control::runCalls(), 1);
}

// The saturating rows need sums outside int: 2000000000 + 200000000 is above 2147483647 and must
// end at INT_MAX, and the negative pair must end at INT_MIN. The offset row shows that only the
// array's width and height are passed on, not its origin 8,4.
INSTANTIATE_TEST_SUITE_P(
    Windows, CropTest,
    ::testing::Values(
        CropCase{"window", {0, 0, 4000, 3000}, {100, 50, 800, 600}, {4000, 3000}, {100, 50, 900, 650}},
        CropCase{"array_offset_not_used", {8, 4, 4032, 3024}, {0, 0, 4032, 3024}, {4032, 3024},
                 {0, 0, 4032, 3024}},
        CropCase{"zero_window", {0, 0, 4000, 3000}, {0, 0, 0, 0}, {4000, 3000}, {0, 0, 0, 0}},
        CropCase{"edges_saturate_high", {0, 0, 4000, 3000}, {INT_MAX - 10, 2000000000, 100, 200000000},
                 {4000, 3000}, {INT_MAX - 10, 2000000000, INT_MAX, INT_MAX}},
        CropCase{"edges_saturate_low", {0, 0, 4000, 3000}, {INT_MIN + 5, -2000000000, -100, -200000000},
                 {4000, 3000}, {INT_MIN + 5, -2000000000, INT_MIN, INT_MIN}}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

// The expected image type follows from the input format alone; each row gives the output a
// different format to prove it.
struct ImageCase {
    LdcProcType type;
    int inFormat;
    int outFormat;
    int imageType;
    const char* module;
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.module << "/" << c.inFormat;
}

class ImageTest : public LdcEngineTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageTest, ImagesDescribeTheBuffers) {
    const ImageCase& c = GetParam();
    ZaduduLdcPreview handle(0, c.type);
    startReady(handle, c.type);
    // Stride, slice, width and height all differ, within an image and between the two, so a
    // swapped field or side cannot pass unnoticed.
    TestImage in(c.inFormat, 64, 46, 80, 50, 11, 12), out(c.outFormat, 62, 44, 96, 52, 21, 22);
    auto info = makeInfo(3, in, out, {0, 0, 640, 480}, {0, 0, 640, 480});
    EXPECT_EQ(handle.Process(info), 0);

    auto runs = wa::control::runs();
    ASSERT_EQ(runs.size(), 1u);
    const auto& i = runs[0].input;
    const auto& o = runs[0].output;
    // The rows hold references into runs and to the local images, so those must stay alive while
    // the loop reads them.
    const struct {
        const char* side;
        const wa::control::ImageRecord& got;
        const TestImage& image;
        int bufferWidth, bufferHeight, width, height;
        std::vector<int> fds;
    } sides[] = {{"input", i, in, 80, 50, 64, 46, {11, 12}}, {"output", o, out, 96, 52, 62, 44, {21, 22}}};
    for (const auto& s : sides) {
        SCOPED_TRACE(s.side);
        EXPECT_EQ(s.got.bufferWidth, s.bufferWidth);
        EXPECT_EQ(s.got.bufferHeight, s.bufferHeight);
        EXPECT_EQ(s.got.width, s.width);
        EXPECT_EQ(s.got.height, s.height);
        EXPECT_EQ(s.got.planes[0], s.image.buf.plane[0]);
        EXPECT_EQ(s.got.planes[1], s.image.buf.plane[1]);
        // Semi-planar images keep both chroma channels in the second plane, leaving the third
        // unused.
        EXPECT_EQ(s.got.planes[2], nullptr);
        EXPECT_EQ(s.got.fds, s.fds);
        // The output takes the input's image type.
        EXPECT_EQ(s.got.type, c.imageType);
        EXPECT_EQ(s.got.dataType, 0);
        EXPECT_EQ(s.got.rotation, 0);
    }
    // Only the input names its module.
    EXPECT_TRUE(i.hasModule);
    EXPECT_EQ(i.module, c.module);
    EXPECT_FALSE(o.hasModule);
    EXPECT_EQ(handle.GetZaduduLDCFormat(c.inFormat), c.imageType);
}

INSTANTIATE_TEST_SUITE_P(Types, ImageTest,
                         ::testing::Values(ImageCase{LDC_PROC_TYPE_UW, 17, 35, 6, "camera_params_uw"},
                                           ImageCase{LDC_PROC_TYPE_WIDE, 35, 17, 5, "camera_params_wide"},
                                           ImageCase{LDC_PROC_TYPE_FRONT, 54, 17, 5, "camera_params_front"}));

// Both engine results of a frame are reported, successes included; the answer
// follows the run alone.
TEST_F(LdcEngineTest, EveryFrameReportsCropAndRunResults) {
    ZaduduLdcPreview handle(0, LDC_PROC_TYPE_WIDE);
    startReady(handle, LDC_PROC_TYPE_WIDE);
    // Starting the engine reports its own setMode result, which would otherwise precede the frame
    // results compared below.
    VizeziZED::DfxCapture::instance().reset();
    // Scripted results are used up one per call. Frame one gets crop -7 and run 0 and answers 0;
    // frame two gets crop 0 and run 9 and answers -1.
    wa::control::scriptResults(Call::SetCropRect, {-7, 0});
    wa::control::scriptResults(Call::Run, {0, 9});
    TestImage in(17, 64, 48, 64, 48, 1, 2), out(17, 64, 48, 64, 48, 3, 4);
    auto info = makeInfo(1, in, out, {0, 0, 640, 480}, {0, 0, 640, 480});
    EXPECT_EQ(handle.Process(info), 0);
    EXPECT_EQ(handle.Process(info), -1);
    // Two pairs per frame, crop before run, so the order of the list matters.
    EXPECT_EQ(dfx(), (std::vector<std::pair<int, int>>{{-7, 7}, {0, 7}, {0, 7}, {9, 7}}));
}

// The detailed lines only with debug bit 0x1, in this order.
TEST_F(LdcEngineTest, DebugBitPrintsTheFrameSteps) {
    for (unsigned flags : {0x0u, 0x2u, 0x1u}) {
        SCOPED_TRACE(flags);
        utilslog::UtilsLogCapture::instance().reset();
        ZaduduLdcPreview handle(flags, LDC_PROC_TYPE_FRONT);
        startReady(handle, LDC_PROC_TYPE_FRONT);
        // The start prints its own lines even with the flags off, so they are dropped before the
        // frames are run.
        utilslog::UtilsLogCapture::instance().reset();
        // The first frame succeeds and the second fails, which covers both endings of the detailed
        // log.
        wa::control::scriptResults(Call::Run, {0, 5});
        // A clock that stands still makes the printed duration exactly 0ms and keeps the long-run
        // line out of the list.
        ldcslot::setClock([] { return int64_t{0}; });
        TestImage in(17, 64, 48, 64, 48, 31, 32), out(17, 64, 48, 64, 48, 33, 34);
        auto info = makeInfo(42, in, out, {0, 0, 640, 480}, {10, 20, 300, 200});
        handle.Process(info);
        handle.Process(info);
        char self[32];
        snprintf(self, sizeof(self), "%p", static_cast<void*>(&handle));
        const std::string p = self;
        // The crop line prints edges, not sizes: the window {10, 20, 300, 200} appears as
        // (10,20,310,220).
        const std::vector<std::string> detailed = {
            "[ZADUDU Front LDC_P] Process START #42. plugin:" + p,
            "Algo setCropRect Done. 0 (640*480) (10,20,310,220)",
            "input:Image:(64*48),setImageWH:(64*48),fd:31 32",
            "Select module: camera_params_front",
            "output:Image:(64*48),setImageWH:(64*48),fd:33 34",
            "[ZADUDU Front LDC_P] run +++ #42",
            "[ZADUDU Front LDC_P] run Done #42, 0ms.",
            "[ZADUDU Front LDC_P] Process EXIT #42. plugin:" + p,
            "[ZADUDU Front LDC_P] Process START #42. plugin:" + p,
            "Algo setCropRect Done. 0 (640*480) (10,20,310,220)",
            "input:Image:(64*48),setImageWH:(64*48),fd:31 32",
            "Select module: camera_params_front",
            "output:Image:(64*48),setImageWH:(64*48),fd:33 34",
            "[ZADUDU Front LDC_P] run +++ #42",
            "[ZADUDU Front LDC_P] run failed! #42.",
            "[ZADUDU Front LDC_P] Process EXIT #42. plugin:" + p,
        };
        EXPECT_EQ(bodies(), flags & 0x1 ? detailed : std::vector<std::string>{});
        if (flags & 0x1) {
            for (const auto& r : utilslog::UtilsLogCapture::instance().records()) {
                // The failed run is the one line expected at level 4; the others are at level 2.
                EXPECT_EQ(r.level, r.body().find("run failed!") != std::string::npos ? 4 : 2) << r.text;
            }
        }
        ldcslot::setClock(nullptr);
    }
}

std::atomic<int64_t> gRunNs{0};
// Its parity decides whether a call counts as start or end, so it must be zero before each timed
// frame.
std::atomic<int> gClockCalls{0};

// Even calls start a run at t = 1 s, odd calls end it gRunNs later.
int64_t fakeClock() {
    // fetch_add returns the count before the increment, so the first call after a reset gives the
    // start and the second the end.
    const int64_t start = 1000000000;
    return gClockCalls.fetch_add(1) % 2 == 0 ? start : start + gRunNs.load();
}

TEST_F(LdcEngineTest, LongRunsArePrintedWithoutDebugFlags) {
    struct Case {
        int64_t ns;
        const char* line;
    };
    // Durations are cut to whole milliseconds, not rounded: 45999999 ns prints as 45ms. The first
    // two rows pin the limit, as 31000000 ns is printed and one nanosecond less is not.
    const Case cases[] = {
        {31000000, "[ZADUDU UW LDC_P] #5 run cost 31ms"},
        {30999999, nullptr},
        {45999999, "[ZADUDU UW LDC_P] #5 run cost 45ms"},
    };
    ZaduduLdcPreview handle(0, LDC_PROC_TYPE_UW);
    startReady(handle, LDC_PROC_TYPE_UW);
    ldcslot::setClock(fakeClock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns);
        utilslog::UtilsLogCapture::instance().reset();
        gRunNs = c.ns;
        gClockCalls = 0;
        TestImage in(17, 64, 48, 64, 48, 1, 2), out(17, 64, 48, 64, 48, 3, 4);
        auto info = makeInfo(5, in, out, {0, 0, 640, 480}, {0, 0, 640, 480});
        EXPECT_EQ(handle.Process(info), 0);
        // Exactly two clock reads per frame; a third would break the start and end pairing of the
        // fake clock.
        EXPECT_EQ(gClockCalls.load(), 2);
        EXPECT_EQ(bodies(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

// Pixels.

void fillRandom(TestImage& img, uint32_t seed) {
    // A fixed seed repeats the same picture in every run, so a failing pixel can be reproduced.
    std::mt19937 rng(seed);
    for (int r = 0; r < img.buf.height; ++r)
        for (int x = 0; x < img.buf.width; ++x) img.y(x, r) = static_cast<uint8_t>(rng());
    // Each chroma row takes width bytes, not half of them, because the two channels are
    // interleaved. Padding is left at its fill value.
    for (int r = 0; r < (img.buf.height + 1) / 2; ++r)
        for (int x = 0; x < img.buf.width; ++x) img.uv(x, r) = static_cast<uint8_t>(rng());
}

TEST_F(LdcEngineTest, ZeroCoefficientCopiesTheVisibleAreaOnly) {
    // With no distortion the output must equal the input byte for byte, so any mismatch comes from
    // how rows and planes are addressed.
    wa::control::overrideCoefficient(0.0);
    for (int inFormat : {17, 35}) {
        SCOPED_TRACE(inFormat);
        ZaduduLdcPreview handle(0, LDC_PROC_TYPE_UW);
        startReady(handle, LDC_PROC_TYPE_UW);
        // Different pitches and plane heights on the two sides.
        TestImage in(inFormat, 96, 54, 112, 60, 1, 2), out(inFormat, 96, 54, 128, 64, 3, 4);
        fillRandom(in, 7);
        auto info = makeInfo(1, in, out, {0, 0, 4000, 3000}, {500, 375, 3000, 2250});
        ASSERT_EQ(handle.Process(info), 0);
        for (int r = 0; r < 54; ++r)
            for (int x = 0; x < 96; ++x) ASSERT_EQ(out.y(x, r), in.y(x, r)) << x << "," << r;
        for (int r = 0; r < 27; ++r)
            for (int x = 0; x < 96; ++x) ASSERT_EQ(out.uv(x, r), in.uv(x, r)) << x << "," << r;
        // Walks the whole allocation, including the 32 bytes after each 96-byte row and the rows
        // below the picture in both planes.
        for (size_t i = 0; i < out.mem.size(); ++i) {
            if (!out.inVisible(i)) {
                ASSERT_EQ(out.mem[i], kPad) << "padding byte " << i;
            }
        }
    }
}

// A pattern symmetric about both centre lines.
void fillSymmetric(TestImage& img) {
    const int w = img.buf.width, h = img.buf.height;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            // Distance to the nearer edge, equal for mirrored pixels: at width 128, columns 0 and
            // 127 both give 0, and 63 and 64 both give 63.
            const int dx = std::min(x, w - 1 - x), dy = std::min(r, h - 1 - r);
            // The sum may exceed 255 and wraps, but mirrored pixels wrap alike, so the symmetry
            // holds.
            img.y(x, r) = static_cast<uint8_t>(dx * 7 + dy * 13);
        }
    // Chroma is mirrored by pairs, not bytes. The two channels use different factors below, so
    // swapped channels would show.
    const int cw = w / 2, ch = h / 2;
    for (int r = 0; r < ch; ++r)
        for (int x = 0; x < cw; ++x) {
            const int dx = std::min(x, cw - 1 - x), dy = std::min(r, ch - 1 - r);
            img.uv(2 * x, r) = static_cast<uint8_t>(dx * 11 + dy * 3);
            img.uv(2 * x + 1, r) = static_cast<uint8_t>(dx * 5 + dy * 17);
        }
}

TEST_F(LdcEngineTest, CorrectionKeepsTheCentreAndTheSymmetry) {
    ZaduduLdcPreview handle(0, LDC_PROC_TYPE_UW);
    startReady(handle, LDC_PROC_TYPE_UW);
    const int w = 128, h = 96;
    TestImage in(17, w, h, 144, 100, 1, 2), out(17, w, h, 144, 100, 3, 4);
    fillSymmetric(in);
    // A window centred in the array: the distortion centre is the image centre.
    auto info = makeInfo(1, in, out, {0, 0, 4000, 3000}, {400, 300, 3200, 2400});
    ASSERT_EQ(handle.Process(info), 0);
    // Without a positive coefficient the symmetry checks could pass on a plain copy.
    ASSERT_GT(wa::control::runs().at(0).k1, 0.0);

    bool changed = false;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(out.y(x, r), out.y(w - 1 - x, r)) << x << "," << r;
            ASSERT_EQ(out.y(x, r), out.y(x, h - 1 - r)) << x << "," << r;
            changed |= out.y(x, r) != in.y(x, r);
        }
    for (int r = 0; r < h / 2; ++r)
        for (int x = 0; x < w / 2; ++x)
            for (int b = 0; b < 2; ++b) {
                // Pair 0 mirrors pair 63 while b stays the same, so bytes 0 and 1 are compared
                // with 126 and 127.
                ASSERT_EQ(out.uv(2 * x + b, r), out.uv(2 * (w / 2 - 1 - x) + b, r)) << x << "," << r;
                ASSERT_EQ(out.uv(2 * x + b, r), out.uv(2 * x + b, h / 2 - 1 - r)) << x << "," << r;
            }
    EXPECT_TRUE(changed) << "the correction left the image as it was";
    // The four luma pixels around the centre, columns 63 and 64 in rows 47 and 48, must keep their
    // values, since the shift there is smallest.
    for (int r : {h / 2 - 1, h / 2})
        for (int x : {w / 2 - 1, w / 2}) EXPECT_EQ(out.y(x, r), in.y(x, r)) << x << "," << r;
    EXPECT_EQ(out.uv(w / 2, h / 4), in.uv(w / 2, h / 4));
}

// The stand-in refuses what it cannot correct and then writes nothing.
TEST(WideLensUndistortTest, RefusesBadCropsAndImages) {
    struct Case {
        const char* name;
        wa::WSize size;
        wa::WRect rect;
        bool nullPlane;
        int crop;
        int run;
    };
    // A refused crop is remembered: the later run returns the same error even with good images.
    // The null plane row has a valid crop, so only run can refuse it.
    const Case cases[] = {
        {"valid", {640, 480}, {0, 0, 640, 480}, false, wa::WA_OK, wa::WA_OK},
        {"empty_rect", {640, 480}, {10, 10, 10, 200}, false, wa::WA_ERR_BAD_CROP, wa::WA_ERR_BAD_CROP},
        {"inverted_rect", {640, 480}, {100, 10, 50, 200}, false, wa::WA_ERR_BAD_CROP, wa::WA_ERR_BAD_CROP},
        {"outside_array", {640, 480}, {600, 0, 700, 480}, false, wa::WA_ERR_BAD_CROP, wa::WA_ERR_BAD_CROP},
        {"negative_edge", {640, 480}, {-1, 0, 100, 100}, false, wa::WA_ERR_BAD_CROP, wa::WA_ERR_BAD_CROP},
        {"empty_array", {0, 0}, {0, 0, 0, 0}, false, wa::WA_ERR_BAD_CROP, wa::WA_ERR_BAD_CROP},
        {"null_plane", {640, 480}, {0, 0, 640, 480}, true, wa::WA_OK, wa::WA_ERR_BAD_IMAGE},
    };
    // This test does not use the fixture, so it clears the shared control state itself, here and
    // again at the end.
    wa::control::reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage in(17, 64, 48, 64, 48, 1, 2), out(17, 64, 48, 64, 48, 3, 4);
        fillRandom(in, 3);
        // A new engine for each case keeps an earlier crop from deciding the next result.
        wa::WideLensUndistort engine;
        ASSERT_EQ(engine.setMode(wa::WA_RUN_MODE_PREVIEW), wa::WA_OK);
        EXPECT_EQ(engine.setCropRect(c.size, c.rect), c.crop);
        wa::Image a(64, 48, in.buf.plane[0], c.nullPlane ? nullptr : in.buf.plane[1], nullptr,
                    wa::WA_IMAGE_NV21, wa::WA_DATA_U8, wa::WA_ROTATION_0);
        a.setImageWH(64, 48);
        wa::Image b(64, 48, out.buf.plane[0], out.buf.plane[1], nullptr, wa::WA_IMAGE_NV21,
                    wa::WA_DATA_U8, wa::WA_ROTATION_0);
        b.setImageWH(64, 48);
        EXPECT_EQ(engine.run(a, b), c.run);
        // Padding is included, so even one stray byte counts as a write. A valid run must change
        // something, a refused one nothing.
        const bool untouched =
            std::all_of(out.mem.begin(), out.mem.end(), [](uint8_t v) { return v == kPad; });
        EXPECT_EQ(untouched, c.run != wa::WA_OK);
    }
    wa::control::reset();
}

}  // namespace

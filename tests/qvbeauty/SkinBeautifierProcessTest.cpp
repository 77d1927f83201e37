// One preview frame through the adapter: the engine's image records and face
// record read back at their byte offsets, the faces' counts, the dump name,
// and the failures that make the caller copy the frame.
#include <gtest/gtest.h>

#include <android/hardware_buffer.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "BeautyTestSupport.h"
#include "SkinBeautifier.h"

using namespace beautytest;
using engine::Call;
using qvPortraitBeauty::QV_PreviewFAFull;
using qvPortraitBeauty::qvImage;

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 32;
// Stride and scanline are larger than width and height so that a record or copy that mixes them up
// gives a different number. The VU plane starts at 80 * 40 = 3200, not at 80 * 32 = 2560.
constexpr uint32_t kStride = 80;
constexpr uint32_t kScanline = 40;

template <class T>
T at(const void* base, size_t offset) {
    // Copying the bytes out works at any alignment and avoids reading the record through a pointer
    // of another type. The offset is in bytes, and T must be trivially copyable.
    T v;
    memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof(v));
    return v;
}

// Bytes of a record a check has looked at; the rest must be zero.
class Covered {
public:
    explicit Covered(size_t size) : mSeen(size, false) {}
    // The range must lie inside the record, as nothing is checked here. Marking a byte twice does
    // no harm.
    void mark(size_t offset, size_t n) { std::fill(mSeen.begin() + offset, mSeen.begin() + offset + n, true); }
    // The first byte outside the marked ranges that is not zero, or -1.
    long firstStray(const void* base) const {
        // Padding bytes count as well, so the adapter has to zero a record before filling it. The
        // object at base must be at least as long as the size given to the constructor.
        const auto* b = static_cast<const uint8_t*>(base);
        for (size_t i = 0; i < mSeen.size(); ++i) {
            if (!mSeen[i] && b[i] != 0) return static_cast<long>(i);
        }
        return -1;
    }

private:
    std::vector<bool> mSeen;
};

class HardwareBuffer {
public:
    // Uses EXPECT because a fatal assertion returns from its function with a value, which a
    // constructor does not allow.
    HardwareBuffer(uint32_t width, uint32_t height, uint32_t stride) {
        AHardwareBuffer_Desc desc{};
        desc.width = width;
        desc.height = height;
        desc.layers = 1;
        desc.format = 35;
        desc.stride = stride;
        EXPECT_EQ(AHardwareBuffer_allocate(&desc, &mBuffer), 0);
    }
    ~HardwareBuffer() { AHardwareBuffer_release(mBuffer); }
    // The object holds one reference and releases it in the destructor. A copy would release the
    // same buffer a second time.
    HardwareBuffer(const HardwareBuffer&) = delete;
    HardwareBuffer& operator=(const HardwareBuffer&) = delete;
    AHardwareBuffer* get() const { return mBuffer; }

private:
    AHardwareBuffer* mBuffer = nullptr;
};

// An NV21 image in memory and the host's description of it.
struct Image {
    // Must outlive any use of buffer, whose plane pointers lead into this vector. Its size is 80 *
    // 40 * 3 / 2 = 4800 bytes: 3200 for Y and 1600 for VU. A copied Image would still point at the
    // pixels of the first.
    std::vector<uint8_t> pixels;
    qvalgo2::QvImageBuffer buffer;
    Image(uint32_t format, int32_t fdBase) : pixels(kStride * kScanline * 3 / 2) {
        // The pattern starts at fdBase, so the input (10) and the output (20) differ at each index
        // until the engine writes. That is what lets a test tell a written output from an
        // untouched one.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(fdBase + i * 5);
        buffer.format = format;
        buffer.width = kWidth;
        buffer.height = kHeight;
        buffer.stride = kStride;
        buffer.scanline = kScanline;
        buffer.planeCount = 2;
        buffer.plane[0] = pixels.data();
        buffer.plane[1] = pixels.data() + kStride * kScanline;
        // Three descriptors are set although there are two planes, because the engine record
        // carries all three.
        for (int i = 0; i < 3; ++i) buffer.fd[i] = fdBase + i;
    }
};

// Holds all that one Process call needs: two images, their hardware buffers and the two face
// records. Tests call start(), change a member, call process() and then read the engine's log. The
// face records begin zeroed, so tests that need faces fill them first.
class ProcessTest : public BeautyTest {
protected:
    void start(bool front) {
        ASSERT_EQ(mAdapter.Init(front, 0, 0x8001), 0);
        mAdapter.m_isFront = front;
        engine::clearCalls();
        qvdebug::LogCapture::instance().reset();
    }
    int process(int appModule) {
        return mAdapter.Process(&mIn.buffer, &mOut.buffer, mInHw.get(), mOutHw.get(), mFaces, mAlign, appModule);
    }
    // Drops the arguments and keeps the sequence, so a test can require an exact order and at the
    // same time rule out extra calls.
    std::vector<Call> callOrder() {
        std::vector<Call> out;
        for (const auto& r : engine::calls()) out.push_back(r.call);
        return out;
    }

    SkinBeautifier mAdapter;
    Image mIn{17, 10};
    Image mOut{17, 20};
    HardwareBuffer mInHw{kWidth, kHeight, kStride};
    HardwareBuffer mOutHw{kWidth, kHeight, kStride};
    QvFDPreviewBeautyParam mFaces{};
    QvFDJYFaceAlignBeautyParam mAlign{};
};

// Reads the record by raw offset rather than by field name, so a field that moves is noticed even
// if its name still compiles. Each read marks its bytes, and the last check requires all others to
// be zero.
void expectImage(const qvImage& image, int32_t format, AHardwareBuffer* hardware, const Image& source) {
    Covered covered(sizeof(image));
    auto i32 = [&](size_t offset) {
        covered.mark(offset, 4);
        return at<int32_t>(&image, offset);
    };
    EXPECT_EQ(i32(0), format);
    EXPECT_EQ(i32(4), static_cast<int32_t>(kWidth));
    EXPECT_EQ(i32(8), static_cast<int32_t>(kHeight));
    EXPECT_EQ(i32(36), static_cast<int32_t>(kStride));
    EXPECT_EQ(i32(40), static_cast<int32_t>(kStride));
    EXPECT_EQ(i32(52), static_cast<int32_t>(kScanline));
    // The plane sizes are built from the height, not the scanline: 80 * 32 = 2560 for Y and half
    // of that, 1280, for VU.
    EXPECT_EQ(static_cast<uint32_t>(i32(68)), kStride * kHeight);
    EXPECT_EQ(static_cast<uint32_t>(i32(72)), kStride * kHeight / 2);
    // Two pointers of eight bytes each, which ties this check to a 64-bit build. Only the first
    // plane's address is expected; the second plane's would turn up as a stray byte.
    covered.mark(88, 16);
    EXPECT_EQ(at<void*>(&image, 88), static_cast<void*>(hardware));
    EXPECT_EQ(at<void*>(&image, 96), static_cast<const void*>(source.pixels.data()));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i32(120 + 4 * i), source.buffer.fd[i]);
    EXPECT_EQ(covered.firstStray(&image), -1);
}

TEST_F(ProcessTest, ImageRecordsAtTheirOffsets) {
    start(false);
    mAdapter.m_pFrameInfo->iso = 246;
    mAdapter.m_pFrameInfo->colorTemp = 5000;
    // The dump name holds the time of the call, and the clock may tick while Process runs. Taking
    // the stamp on both sides lets either one match.
    const std::string before = localStamp();
    ASSERT_EQ(process(0), 0);
    const std::string after = localStamp();

    EXPECT_EQ(callOrder(), (std::vector<Call>{Call::SetFrameInfo, Call::RunPreviewImage}));
    auto frameInfo = engine::calls(Call::SetFrameInfo);
    EXPECT_EQ(frameInfo[0].frameInfo.iso, 246);
    EXPECT_EQ(frameInfo[0].frameInfo.colorTemp, 5000);
    auto runs = engine::calls(Call::RunPreviewImage);
    ASSERT_EQ(runs.size(), 1u);
    expectImage(runs[0].input, 3003, mInHw.get(), mIn);
    expectImage(runs[0].output, 3003, mOutHw.get(), mOut);
    EXPECT_EQ(runs[0].text, "data/vendor/camera/");
    const std::string prefix = "IMG_Beauty_Preview64_32_";
    EXPECT_TRUE(runs[0].text2 == prefix + before || runs[0].text2 == prefix + after) << runs[0].text2;
    EXPECT_TRUE(VizeziZED::DfxCapture::instance().reports().empty());
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: m_pBeautyShotPreviewAlgorithm process success!")), 1u);

    // The engine wrote the output, its VU plane at the scanline.
    const size_t vu = kStride * kScanline;
    // Compares the 16 VU rows, 64 visible bytes each, and leaves the stride padding out. Since the
    // two images start with different patterns, equality here means that the rows were really
    // written, and at offset 3200.
    for (uint32_t y = 0; y < kHeight / 2; ++y) {
        ASSERT_EQ(memcmp(&mOut.pixels[vu + y * kStride], &mIn.pixels[vu + y * kStride], kWidth), 0) << y;
    }
}

struct FormatCase {
    uint32_t inputFormat;
    uint32_t outputFormat;
    int32_t code;
};

class FormatCodeTest : public ProcessTest, public ::testing::WithParamInterface<FormatCase> {};

// The output's own format is not consulted: input 35 with output 17 gives 3002 for both records,
// and the reverse gives 3003 for both.
TEST_P(FormatCodeTest, BothImagesTakeTheInputsCode) {
    start(false);
    mIn.buffer.format = GetParam().inputFormat;
    mOut.buffer.format = GetParam().outputFormat;
    ASSERT_EQ(process(0), 0);
    auto runs = engine::calls(Call::RunPreviewImage);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].input.format, GetParam().code);
    EXPECT_EQ(runs[0].output.format, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatCodeTest,
                         ::testing::Values(FormatCase{17, 17, 3003}, FormatCase{35, 35, 3002},
                                           FormatCase{35, 17, 3002}, FormatCase{17, 35, 3003}));

// A face-align and a preview record with every handed-over byte distinct.
void fillFaces(QvFDJYFaceAlignBeautyParam& align, QvFDPreviewBeautyParam& preview) {
    align.faceNum = 3;
    for (int i = 0; i < 3; ++i) {
        // The middle face gets a different state so that the test can see it turned into a
        // validity flag of 0.
        align.state[i] = i == 1 ? 2 : 1;
        align.word[i] = 11 + i;
        // Each face has its own range, 0x40, 0x50 and 0x60 upwards, so bytes taken from the wrong
        // face do not match.
        for (int k = 0; k < 16; ++k) align.box[i].rect[k] = static_cast<uint8_t>(0x40 + 16 * i + k);
        align.box[i].angle[0] = 100 + i;  // box byte 16
        align.box[i].angle[1] = 200 + i;  // 20
        align.box[i].angle[2] = 300 + i;  // 24
        for (int k = 0; k < 2440; ++k) align.landmarks[i][k] = static_cast<uint8_t>(k * 3 + i * 17 + 1);
        for (int k = 0; k < 91; ++k) align.block91[i][k] = static_cast<uint8_t>(k + 50 * i + 1);
        for (int k = 0; k < 16; ++k) align.block16[i][k] = static_cast<uint8_t>(0x80 + 16 * i + k);
        align.value[i] = 7 + i;
    }
    // Nonzero filler for bytes that the adapter must not hand over. If they leaked into the engine
    // record, the stray check would find them.
    memset(align.reserved7705, 0xEE, sizeof(align.reserved7705));

    preview.faceNum = 3;
    // Four boxes are filled although the count is 3, so the test can show that the fourth is not
    // copied.
    for (int i = 0; i < 4; ++i) {
        preview.faceroi[i] = faceroi{10.0f + i, 20.0f + i, 30.0f + i, 40.0f + i, 1, 2, 3};
    }
    preview.refdimension = {640, 480};
    // Chosen around one: 0.95 and 1.0 must be taken as one, 1.2 must not.
    const float scores[3] = {0.95f, 1.2f, 1.0f};
    // One value for each conversion case: a positive and a negative fraction, and a number far
    // beyond the int32 range.
    const float values[3] = {3.9f, -2.7f, 1e20f};
    for (int i = 0; i < 3; ++i) {
        preview.unused292[i] = 5.0f;
        preview.secondScore[i] = scores[i];
        preview.floatValue[i] = values[i];
        preview.intValue[i] = 41 + i;
    }
    memset(preview.reserved340, 0xEE, sizeof(preview.reserved340));
}

// The engine record keeps one array per field with five slots each, so a face's data is spread
// over many offsets: box i sits at 104 + 16 * i and the next array begins at 104 + 16 * 5 = 184.
// Each field of three faces is checked at its place, and the remaining bytes must be zero.
TEST_F(ProcessTest, FrontFaceRecordAtItsOffsets) {
    start(true);
    fillFaces(mAlign, mFaces);
    ASSERT_EQ(process(0), 0);
    EXPECT_EQ(callOrder(), (std::vector<Call>{Call::SetFrameInfo, Call::SetPreviewFAFull, Call::RunPreviewImage}));
    auto sent = engine::calls(Call::SetPreviewFAFull);
    ASSERT_EQ(sent.size(), 1u);
    const QV_PreviewFAFull& fa = *sent[0].faces;
    Covered covered(sizeof(fa));
    auto i32 = [&](size_t offset) {
        covered.mark(offset, 4);
        return at<int32_t>(&fa, offset);
    };
    auto f32 = [&](size_t offset) {
        covered.mark(offset, 4);
        return at<float>(&fa, offset);
    };
    auto bytesEqual = [&](size_t offset, const uint8_t* expected, size_t n) {
        covered.mark(offset, n);
        return memcmp(reinterpret_cast<const uint8_t*>(&fa) + offset, expected, n) == 0;
    };

    EXPECT_EQ(i32(0), 3);
    // The preview's count is held apart from the align count at offset 0, because the two sources
    // can disagree.
    EXPECT_EQ(i32(12940), 3);
    const int valid[3] = {1, 0, 1};
    // Conversion drops the fraction towards zero, so -2.7 gives -2 and not -3. 1e20 does not fit
    // and is held at the int32 maximum.
    const int32_t truncated[3] = {3, -2, std::numeric_limits<int32_t>::max()};
    const int scoreIsOne[3] = {1, 0, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i32(4 + 4 * i), valid[i]);
        EXPECT_EQ(i32(24 + 4 * i), 11 + i);
        // The angles change places on the way: the record takes them in the order 1, 2, 0, so face
        // 0 reads 200, 300, 100.
        EXPECT_EQ(f32(44 + 12 * i), 200.0f + i);
        EXPECT_EQ(f32(48 + 12 * i), 300.0f + i);
        EXPECT_EQ(f32(52 + 12 * i), 100.0f + i);
        EXPECT_TRUE(bytesEqual(104 + 16 * i, mAlign.box[i].rect, 16));
        // The 2440 landmark bytes of a face are split over three arrays: 728 here, then 400 from
        // byte 728 and 1312 from byte 1128. Together they use up the whole block.
        EXPECT_TRUE(bytesEqual(184 + 728 * i, mAlign.landmarks[i], 728));
        EXPECT_TRUE(bytesEqual(3824 + 91 * i, mAlign.block91[i], 91));
        EXPECT_TRUE(bytesEqual(4280 + 400 * i, mAlign.landmarks[i] + 728, 400));
        EXPECT_TRUE(bytesEqual(6280 + 1312 * i, mAlign.landmarks[i] + 1128, 1312));
        EXPECT_TRUE(bytesEqual(12840 + 16 * i, mAlign.block16[i], 16));
        EXPECT_EQ(i32(12920 + 4 * i), 7 + i);
        EXPECT_EQ(i32(12944 + 4 * i), scoreIsOne[i]);
        EXPECT_EQ(i32(12964 + 4 * i), truncated[i]);
        EXPECT_EQ(f32(12984 + 16 * i), 10.0f + i);
        EXPECT_EQ(f32(12988 + 16 * i), 20.0f + i);
        EXPECT_EQ(f32(12992 + 16 * i), 30.0f + i);
        EXPECT_EQ(f32(12996 + 16 * i), 40.0f + i);
        EXPECT_EQ(i32(13068 + 4 * i), 41 + i);
    }
    // Faces 4 and 5, the preview's fourth box and the unread bytes stay zero.
    EXPECT_EQ(covered.firstStray(&fa), -1);
    EXPECT_EQ(countLine('D', tagged("QvBeauty preview: front mode get FAinfo facenum 3")), 1u);
}

// Separates the count reported to the engine from the number of faces really filled, since the two
// have different limits.
struct CountCase {
    const char* name;
    int32_t alignCount;
    int32_t previewCount;
    int32_t alignOut, previewOut;  // counts in the engine record
    int alignFilled, previewFilled;
};

std::ostream& operator<<(std::ostream& os, const CountCase& c) { return os << c.name; }

class FaceCountTest : public ProcessTest, public ::testing::WithParamInterface<CountCase> {};

// Counts are clamped to 0..5, the slots of the record, but only as many faces are filled as the
// source holds, which is three. A count of 4 therefore stays 4 while slot 3 remains zero, and 9
// becomes 5 with three faces filled.
TEST_P(FaceCountTest, CountsClampedToTheRecordFacesToTheSources) {
    const CountCase& c = GetParam();
    start(true);
    fillFaces(mAlign, mFaces);
    mAlign.faceNum = c.alignCount;
    mFaces.faceNum = c.previewCount;
    // Has to come after fillFaces, which writes this element too. Converting NaN to an integer is
    // undefined in C++, so the adapter needs a case for it, and the result expected is 0.
    mFaces.floatValue[0] = std::nanf("");
    ASSERT_EQ(process(0), 0);
    auto sent = engine::calls(Call::SetPreviewFAFull);
    ASSERT_EQ(sent.size(), 1u);
    const QV_PreviewFAFull& fa = *sent[0].faces;
    EXPECT_EQ(fa.faceCount, c.alignOut);
    EXPECT_EQ(fa.previewFaceCount, c.previewOut);
    for (int i = 0; i < qvPortraitBeauty::kMaxPreviewFaces; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fa.faceWord[i], i < c.alignFilled ? 11 + i : 0);
        EXPECT_EQ(fa.faceValue[i], i < c.alignFilled ? 7 + i : 0);
        EXPECT_EQ(fa.intValue[i], i < c.previewFilled ? 41 + i : 0);
        EXPECT_EQ(fa.previewRect[i].left, i < c.previewFilled ? 10.0f + i : 0.0f);
    }
    EXPECT_EQ(fa.floatValueInt[0], 0);  // NaN
}

INSTANTIATE_TEST_SUITE_P(Table, FaceCountTest,
                         ::testing::Values(CountCase{"AlignFour", 4, 3, 4, 3, 3, 3},
                                           CountCase{"AlignBeyondTheRecord", 9, 3, 5, 3, 3, 3},
                                           CountCase{"PreviewTwelve", 3, 12, 3, 5, 3, 3},
                                           CountCase{"One", 1, 1, 1, 1, 1, 1},
                                           CountCase{"Negative", -2, -7, 0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

struct PathCase {
    bool front;
    int appModule;
    bool faces;
};

class FacePathTest : public ProcessTest, public ::testing::WithParamInterface<PathCase> {};

// The front camera sends a face record with either app module, the rear only with appModule 1. The
// faces are left empty here, so the record goes out even with a count of zero.
TEST_P(FacePathTest, FaceRecordForFrontAndVideoOnly) {
    start(GetParam().front);
    ASSERT_EQ(process(GetParam().appModule), 0);
    EXPECT_EQ(engine::count(Call::SetPreviewFAFull), GetParam().faces ? 1 : 0);
    EXPECT_EQ(engine::count(Call::RunPreviewImage), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, FacePathTest,
                         ::testing::Values(PathCase{true, 0, true}, PathCase{true, 1, true}, PathCase{false, 1, true},
                                           PathCase{false, 0, false}, PathCase{false, 2, false}));

// A refused face record ends the frame before the run. The engine's 5 goes into the report, while
// the caller gets a plain 1.
TEST_F(ProcessTest, RefusedFacesSkipTheRun) {
    start(true);
    engine::scriptResults(Call::SetPreviewFAFull, {5});
    EXPECT_EQ(process(0), 1);
    EXPECT_EQ(engine::count(Call::RunPreviewImage), 0);
    auto reports = VizeziZED::DfxCapture::instance().reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 5);
    EXPECT_EQ(reports[0].module, 7);
    EXPECT_EQ(countLine('E', tagged("QvBeauty preview: SetPreviewFAFull fail")), 1u);
}

TEST_F(ProcessTest, FailedRunIsReported) {
    start(false);
    // One scripted result covers one call, so the run of the second frame below succeeds again.
    engine::scriptResults(Call::RunPreviewImage, {9});
    // Copied before the call to show that a failed run leaves the output as it was, so the caller
    // can still copy the input over it.
    const std::vector<uint8_t> untouched = mOut.pixels;
    EXPECT_EQ(process(0), 1);
    EXPECT_EQ(mOut.pixels, untouched);
    auto reports = VizeziZED::DfxCapture::instance().reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 9);
    EXPECT_EQ(reports[0].module, 7);
    EXPECT_EQ(countLine('E', tagged("QvBeauty preview: m_pBeautyShotPreviewAlgorithm process fail!, result: 9")), 1u);
    // The next frame runs again.
    EXPECT_EQ(process(0), 0);
}

// Covers both ways of having no engine: never initialised, and released by UnInit.
TEST_F(ProcessTest, NoEngineNoWork) {
    EXPECT_EQ(process(0), 1);  // never started
    start(true);
    mAdapter.UnInit();
    // Drops the calls logged by UnInit, so the empty log below speaks for Process alone.
    engine::clearCalls();
    EXPECT_EQ(process(0), 1);
    EXPECT_TRUE(engine::calls().empty());
}

// One case lacks the output's hardware buffer, the other the input's description. Both are refused
// before the first engine call, so not even the frame information is sent.
TEST_F(ProcessTest, MissingImageIsRefused) {
    start(false);
    EXPECT_EQ(mAdapter.Process(&mIn.buffer, &mOut.buffer, mInHw.get(), nullptr, mFaces, mAlign, 0), 1);
    EXPECT_EQ(mAdapter.Process(nullptr, &mOut.buffer, mInHw.get(), mOutHw.get(), mFaces, mAlign, 0), 1);
    EXPECT_TRUE(engine::calls().empty());
}

}  // namespace

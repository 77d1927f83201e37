// The host's image-utility table as the lens correction uses it: describe,
// copy with both strides, dumps under the root folder, and the failure control.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "TempFolder.h"
#include "Utils.h"
#include "qvplat/SysPath.h"
#include "qvtest/Images.h"

namespace {

using qvtest::ImageSpec;
using qvutils::UtilsEntry;

// Checks the entries of the global Utils table through images built in memory: describe turns an
// ImageParams into a UtilsImageBuf, and the copy and dump entries then work on that buffer. Call
// counts and planned failures are shared by the whole process, so the fixture resets them on both
// sides of a test; the exact counts expected further down depend on it. Refusals are judged by a
// non-zero result and, for copy, also by a destination that keeps its fill bytes.
class UtilsTableTest : public ::testing::Test {
protected:
    void SetUp() override { qvutils::resetControl(); }
    void TearDown() override { qvutils::resetControl(); }

    // Each use adds one to the Describe call count. The check is an EXPECT because an ASSERT
    // cannot return from a function that yields a value.
    UtilsImageBuf describe(ImageParams& image) {
        UtilsImageBuf buf;
        std::memset(&buf, 0, sizeof(buf));
        EXPECT_EQ(Utils->image->describe(&image, nullptr, &buf, kUtilsDescribeAll), 0);
        return buf;
    }
    qvtest::ImageStore mStore;
};

TEST_F(UtilsTableTest, DescribeTakesWhatTheEngineReads) {
    // Stride and scanline differ from width and height, so a describe that mixed them up would
    // show.
    ImageParams image = mStore.make({qvtest::kFormatNV21, 640, 480, 704, 496});
    image.fd[0] = 11;
    image.fd[1] = 12;
    const UtilsImageBuf b = describe(image);
    EXPECT_EQ(b.format, 17);
    EXPECT_EQ(b.width, 640);
    EXPECT_EQ(b.height, 480);
    EXPECT_EQ(b.stride, 704);
    EXPECT_EQ(b.sliceHeight, 496);
    EXPECT_EQ(b.plane[0], image.plane[0]);
    EXPECT_EQ(b.plane[1], image.plane[1]);
    EXPECT_EQ(b.fd[0], 11);
    EXPECT_EQ(b.fd[1], 12);
}

TEST_F(UtilsTableTest, DescribeRefusesWhatItCannotDescribe) {
    ImageParams image = mStore.make({qvtest::kFormatNV21, 64, 48});
    UtilsImageBuf buf{};
    EXPECT_NE(Utils->image->describe(nullptr, nullptr, &buf, kUtilsDescribeAll), 0);
    EXPECT_NE(Utils->image->describe(&image, nullptr, nullptr, kUtilsDescribeAll), 0);
    // Cleared only after the two null-argument checks, so those fail for their own reason.
    image.plane[0] = nullptr;
    EXPECT_NE(Utils->image->describe(&image, nullptr, &buf, kUtilsDescribeAll), 0);
}

// A stride or scanline of 0 leaves the layout to ImageStore::make; the test reads the resulting
// values back from the image.
struct CopyCase {
    const char* name;
    uint32_t format;
    uint32_t width, height;
    uint32_t srcStride, srcScanline, dstStride, dstScanline;
};

class UtilsCopyTest : public UtilsTableTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(UtilsCopyTest, CopiesTheVisibleAreaOnly) {
    const CopyCase& c = GetParam();
    ImageParams src = mStore.make({c.format, c.width, c.height, c.srcStride, c.srcScanline}, 0x11);
    qvtest::ImageStore::fillGrid(src, 8);
    // Differs from the source's 0x11 fill, so source padding carried over would be noticed.
    const uint8_t pad = 0xA5;
    ImageParams dst = mStore.make({c.format, c.width, c.height, c.dstStride, c.dstScanline}, pad);
    UtilsImageBuf s = describe(src);
    UtilsImageBuf d = describe(dst);
    ASSERT_EQ(Utils->image->copy(&d, &s), 0);
    EXPECT_EQ(qvtest::visibleBytes(dst), qvtest::visibleBytes(src));
    // Every byte outside the visible area keeps the pad value.
    const size_t luma = size_t(dst.stride) * dst.scanline;
    size_t changedOutside = 0;
    // Walks luma and chroma as one block from plane[0], which relies on chroma following luma
    // directly. With a destination stride of 80 and 50 lines, luma is 4000 bytes and the walk
    // covers 6000; byte 4064 is chroma row 0, column 64, just outside a 64-wide image.
    for (size_t i = 0; i < luma + luma / 2; ++i) {
        const bool chroma = i >= luma;
        const size_t off = chroma ? i - luma : i;
        // Chroma has half the rows, rounded up, but full-width rows of two-byte pairs, hence the
        // width rounded up to even.
        const bool visible = off / dst.stride < (chroma ? (dst.height + 1) / 2 : dst.height) &&
                             off % dst.stride < ((dst.width + 1) & ~1u);
        if (!visible && dst.plane[0][i] != pad) ++changedOutside;
    }
    EXPECT_EQ(changedOutside, 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, UtilsCopyTest,
                         ::testing::Values(CopyCase{"Nv21Packed", 17, 64, 48, 0, 0, 0, 0},
                                           CopyCase{"Nv21BothPadded", 17, 64, 48, 96, 56, 80, 50},
                                           CopyCase{"Nv12SrcPadded", 35, 62, 46, 128, 64, 0, 0},
                                           CopyCase{"Nv12DstPadded", 35, 1920, 1080, 0, 0, 2048, 1088}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UtilsTableTest, CopyRefusesMismatchesAndWritesNothing) {
    ImageParams src = mStore.make({qvtest::kFormatNV21, 64, 48}, 0x11);
    struct Bad {
        const char* what;
        ImageSpec dst;
    } cases[] = {
        {"format", {qvtest::kFormatYUV420, 64, 48}},
        {"width", {qvtest::kFormatNV21, 62, 48}},
        {"height", {qvtest::kFormatNV21, 64, 50}},
    };
    // Each destination differs from the source in one property only, so each refusal has a single
    // cause.
    for (const Bad& c : cases) {
        ImageParams dst = mStore.make(c.dst, 0xA5);
        UtilsImageBuf s = describe(src);
        UtilsImageBuf d = describe(dst);
        EXPECT_NE(Utils->image->copy(&d, &s), 0) << c.what;
        const size_t bytes = qvtest::imageBytes(c.dst);
        EXPECT_TRUE(std::all_of(dst.plane[0], dst.plane[0] + bytes, [](uint8_t b) { return b == 0xA5; })) << c.what;
    }
    // P010 is not a format the copy knows.
    ImageParams p010a = mStore.make({qvtest::kFormatP010, 64, 48});
    // Both sides share format and size, so a mismatch cannot be what refuses this copy.
    ImageParams p010b = mStore.make({qvtest::kFormatP010, 64, 48});
    UtilsImageBuf a = describe(p010a);
    UtilsImageBuf b = describe(p010b);
    EXPECT_NE(Utils->image->copy(&b, &a), 0);
    // A stride below the row, or a missing chroma plane.
    ImageParams dst = mStore.make({qvtest::kFormatNV21, 64, 48});
    UtilsImageBuf s = describe(src);
    UtilsImageBuf d = describe(dst);
    // 32 bytes cannot hold a 64-pixel row.
    d.stride = 32;
    d.uvStride = 32;
    EXPECT_NE(Utils->image->copy(&d, &s), 0);
    // Described afresh before each damaged field, so no earlier damage causes the next refusal.
    d = describe(dst);
    d.plane[1] = nullptr;
    EXPECT_NE(Utils->image->copy(&d, &s), 0);
    // A plane with fewer rows than the visible area, on either side.
    d = describe(dst);
    d.sliceHeight = 40;
    EXPECT_NE(Utils->image->copy(&d, &s), 0);
    d = describe(dst);
    // 48 luma rows need 24 chroma rows; 20 is too few.
    d.uvSliceHeight = 20;
    EXPECT_NE(Utils->image->copy(&d, &s), 0);
    d = describe(dst);
    UtilsImageBuf shortSrc = s;
    // One row short of 48, the closest failing value. The change is made on a copy so that s stays
    // valid.
    shortSrc.sliceHeight = 47;
    EXPECT_NE(Utils->image->copy(&d, &shortSrc), 0);
    const size_t bytes = qvtest::imageBytes({qvtest::kFormatNV21, 64, 48});
    // 0xEE is the fill expected from make when none is given; one check covers all the refused
    // copies into dst.
    EXPECT_TRUE(std::all_of(dst.plane[0], dst.plane[0] + bytes, [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(UtilsTableTest, FailureControlCountsFromTheNextCall) {
    ImageParams src = mStore.make({qvtest::kFormatNV21, 16, 16});
    ImageParams dst = mStore.make({qvtest::kFormatNV21, 16, 16});
    UtilsImageBuf s = describe(src);
    UtilsImageBuf d = describe(dst);
    // Fails two calls starting with the second: of four copies, the first and last succeed. Failed
    // calls are counted too, hence 4 below.
    qvutils::failCalls(UtilsEntry::Copy, 2, 2);
    EXPECT_EQ(Utils->image->copy(&d, &s), 0);
    EXPECT_NE(Utils->image->copy(&d, &s), 0);
    EXPECT_NE(Utils->image->copy(&d, &s), 0);
    EXPECT_EQ(Utils->image->copy(&d, &s), 0);
    EXPECT_EQ(qvutils::callCount(UtilsEntry::Copy), 4u);
    EXPECT_EQ(qvutils::callCount(UtilsEntry::Describe), 2u);

    // Compared with the number found here, so users already present do not matter. Two setUps and
    // one tearDown leave one more; the last tearDown balances it.
    const int users = qvutils::activeUsers();
    Utils->setUp();
    Utils->setUp();
    Utils->tearDown();
    EXPECT_EQ(qvutils::activeUsers(), users + 1);
    EXPECT_EQ(qvutils::callCount(UtilsEntry::SetUp), 2u);
    Utils->tearDown();
}

TEST_F(UtilsTableTest, DumpsLandUnderTheRootFolder) {
    const qvtest::TempFolder root("utils-dump");
    ASSERT_TRUE(root.made());
    const std::string oldRoot = qvplat::sysRoot();
    qvplat::setSysRoot(root.path());

    // The 48x20 layout around a 32x16 image lets the final comparison show that padding is left
    // out of the dump.
    ImageParams image = mStore.make({qvtest::kFormatYUV420, 32, 16, 48, 20});
    qvtest::ImageStore::fillGrid(image, 4);
    UtilsImageBuf b = describe(image);
    EXPECT_EQ(Utils->image->dumpImage(&b, "TAG", 12), 0);
    const char text[] = "WOI 1,2,3,4\n";
    // The length leaves out the terminating null, giving 12 bytes.
    EXPECT_EQ(Utils->image->dumpText(text, sizeof(text) - 1, "TAG", 12, "procInfo.txt"), 0);
    // A later dump of the same file replaces it.
    EXPECT_EQ(Utils->image->dumpText(text, 4, "TAG", 12, "procInfo.txt"), 0);
    // A file name is a name, not a path.
    EXPECT_NE(Utils->image->dumpText(text, 4, "TAG", 12, "../escape.txt"), 0);
    // Counts from the next call despite the earlier text dumps. Frame 13 has no file yet, so its
    // absence proves the failed dump wrote none.
    qvutils::failCalls(UtilsEntry::DumpText, 1);
    EXPECT_NE(Utils->image->dumpText(text, 4, "TAG", 13, "procInfo.txt"), 0);
    // Restored before the later ASSERTs, which could otherwise leave the test with the root still
    // changed. The files stay readable through root.path().
    qvplat::setSysRoot(oldRoot);

    const std::string dir = root.path() + kUtilsDumpDir;
    std::ifstream t(dir + "/TAG_12_procInfo.txt");
    // Only the second dump's four bytes remain, so it neither appended nor left the longer text's
    // tail.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>()), "WOI ");
    EXPECT_FALSE(std::ifstream(dir + "/TAG_13_procInfo.txt").good());
    // The image's file name has a part the test does not know in advance, so the folder is listed
    // to find it.
    FILE* ls = popen(("ls '" + dir + "'").c_str(), "r");
    ASSERT_NE(ls, nullptr);
    char name[256] = {};
    std::string imageName;
    while (fgets(name, sizeof(name), ls) != nullptr) {
        std::string n(name);
        // fgets keeps the newline, which substr drops.
        if (n.find(".nv12") != std::string::npos) imageName = n.substr(0, n.size() - 1);
    }
    pclose(ls);
    ASSERT_FALSE(imageName.empty());
    EXPECT_EQ(imageName.rfind("TAG_12_", 0), 0u);
    EXPECT_NE(imageName.find("_32x16.nv12"), std::string::npos);
    std::ifstream img(dir + "/" + imageName, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(img)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, qvtest::visibleBytes(image));
}

}  // namespace

// The host's buffer utilities: the dumps (visible rows of the planes they
// are given, under the root folder, and the name used) and the copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "qvalgo2/PluginUtils.h"
#include "qvplat/SysPath.h"
#include "qvtest/Images.h"

namespace {

class PluginUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRoot.made());
        qvplat::setSysRoot(mRoot.path());
    }
    void TearDown() override { qvplat::setSysRoot(""); }

    // Describes the image without copying pixels. The plane count is the caller's choice while all
    // three addresses are taken over, so a test can state a count that disagrees with the
    // addresses.
    static qvalgo2::QvImageBuffer bufferOf(const ImageParams& image, uint32_t planes) {
        qvalgo2::QvImageBuffer b;
        b.format = image.format;
        b.width = image.width;
        b.height = image.height;
        b.stride = image.stride;
        b.scanline = image.scanline;
        b.planeCount = planes;
        for (int p = 0; p < 3; ++p) b.plane[p] = image.plane[p];
        return b;
    }
    // A file that cannot be opened reads as an empty vector, so a missing dump shows up as a
    // failed comparison.
    std::vector<uint8_t> fileBytes(const std::string& devicePath) {
        std::ifstream f(qvplat::sysPath(devicePath.c_str()), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    qvtest::TempFolder mRoot{"qv_pluginutils"};
    qvtest::ImageStore mStore;
};

// The image has two bytes of padding in each row and four spare rows, which must not reach the
// file. The visible part is 62 * 30 luma bytes and 62 * 15 chroma bytes, 2790 in all.
TEST_F(PluginUtilsTest, WritesTheVisibleRowsOfEachPlane) {
    ImageParams image = mStore.make({qvtest::kFormatYUV420, 62, 30, 64, 34});
    qvtest::ImageStore::fillGrid(image, 8);
    qvalgo2::QvImageBuffer b = bufferOf(image, 2);
    std::string name;
    EXPECT_EQ(qvalgo2::PluginUtils::dumpToFile("frame_1", &b, &name), 0);
    // The ending is chosen by format: .nv12 here, .nv21 for the NV21 images below.
    EXPECT_EQ(name, "/data/vendor/camera/dump/frame_1.nv12");
    EXPECT_EQ(fileBytes(name), qvtest::visibleBytes(image));
}

TEST_F(PluginUtilsTest, PlaneCountBoundsWhatIsRead) {
    ImageParams image = mStore.make({qvtest::kFormatNV21, 16, 8});
    std::string name;
    // The chroma address is still set, but a count of 1 limits the dump to the 128 luma bytes.
    qvalgo2::QvImageBuffer lumaOnly = bufferOf(image, 1);
    EXPECT_EQ(qvalgo2::PluginUtils::dumpToFile("luma", &lumaOnly, &name), 0);
    EXPECT_EQ(fileBytes(name).size(), 16u * 8u);

    // No planes: nothing is read, yet the name is given back.
    qvalgo2::QvImageBuffer none = bufferOf(image, 0);
    // The addresses have to be cleared too: a zero count with addresses present is accepted and
    // written as 4:2:0, as the next test shows.
    none.plane[0] = none.plane[1] = nullptr;
    EXPECT_NE(qvalgo2::PluginUtils::dumpToFile("none", &none, &name), 0);
    EXPECT_EQ(name, "/data/vendor/camera/dump/none.nv21");
    EXPECT_FALSE(std::filesystem::exists(qvplat::sysPath(name.c_str())));
}

// The offline bases describe an input by its format and first two plane
// addresses, with no plane count.
TEST_F(PluginUtilsTest, DescriptionWithoutPlaneCountIsWrittenAs420) {
    // Without a count, both planes must still be found. The visible area is 600 luma and 300
    // chroma bytes, while the stride of 48 and the 24 rows leave padding to skip.
    for (uint32_t format : {qvtest::kFormatNV21, qvtest::kFormatYUV420}) {
        SCOPED_TRACE(format);
        ImageParams image = mStore.make({format, 30, 20, 48, 24});
        qvtest::ImageStore::fillGrid(image, 4);
        qvalgo2::QvImageBuffer b = bufferOf(image, 0);
        std::string name;
        ASSERT_EQ(qvalgo2::PluginUtils::dumpToFile("input", &b, &name), 0);
        EXPECT_EQ(fileBytes(name), qvtest::visibleBytes(image));
    }
}

// A flexible 4:2:0 description names each chroma of the pairs as a plane of
// its own, one byte apart: the pairs are written once, and the last chroma
// row (the block's end here) is not read past.
TEST_F(PluginUtilsTest, InterleavedThirdPlaneIsWrittenOnce) {
    for (int vFirst : {0, 1}) {
        SCOPED_TRACE(vFirst);
        ImageParams image = mStore.make({qvtest::kFormatNV21, 32, 16});
        qvtest::ImageStore::fillGrid(image, 4);
        qvalgo2::QvImageBuffer b = bufferOf(image, 3);
        b.plane[1] = image.plane[1] + (vFirst ? 1 : 0);
        b.plane[2] = image.plane[1] + (vFirst ? 0 : 1);
        std::string name;
        ASSERT_EQ(qvalgo2::PluginUtils::dumpToFile("flex", &b, &name), 0);
        EXPECT_EQ(fileBytes(name), qvtest::visibleBytes(image));
        std::filesystem::create_directories(mRoot.path() + "/data/vendor/camera/beauty");
        ASSERT_EQ(qvalgo2::PluginUtils::qvDumpBuffer(&b, "/data/vendor/camera/beauty/flex.yuv"), 0);
        EXPECT_EQ(fileBytes("/data/vendor/camera/beauty/flex.yuv"), qvtest::visibleBytes(image));
    }
}

TEST_F(PluginUtilsTest, RefusesANameThatLeavesTheFolder) {
    ImageParams image = mStore.make({qvtest::kFormatNV21, 16, 8});
    qvalgo2::QvImageBuffer b = bufferOf(image, 2);
    EXPECT_NE(qvalgo2::PluginUtils::dumpToFile("../escape", &b, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(mRoot.path() + "/data/vendor/camera/escape.nv21"));
}

}  // namespace

namespace {

class PluginCopyTest : public PluginUtilsTest {
protected:
    // With a plane count of 1 the chroma address is cleared as well, so the copy has to work out
    // where the chroma lies from the luma address, stride and scanline.
    static qvalgo2::QvImageBuffer semiPlanar(const ImageParams& image, uint32_t planes = 2) {
        qvalgo2::QvImageBuffer b = bufferOf(image, planes);
        if (planes < 2) b.plane[1] = nullptr;
        return b;
    }
};

TEST_F(PluginCopyTest, CopiesTheVisibleAreaBetweenStrides) {
    struct Case {
        uint32_t width, height, srcStride, srcScan, dstStride, dstScan, srcPlanes;
    };
    // The cases are a tight image, an odd size whose strides differ, and a source that names just
    // its luma plane. The last one must still deliver its chroma, because the whole visible area
    // is compared.
    for (const Case& c : {Case{64, 32, 64, 32, 64, 32, 2}, Case{61, 33, 96, 40, 62, 34, 2},
                          Case{62, 30, 70, 36, 64, 30, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ImageParams src = mStore.make({qvtest::kFormatNV21, c.width, c.height, c.srcStride, c.srcScan}, 0x33);
        qvtest::ImageStore::fillGrid(src, 4);
        ImageParams dst = mStore.make({qvtest::kFormatNV21, c.width, c.height, c.dstStride, c.dstScan}, 0xC7);
        const size_t bytes = qvtest::imageBytes({qvtest::kFormatNV21, c.width, c.height, c.dstStride, c.dstScan});
        // The snapshot must be taken before the copy; it is the reference for the padding check
        // below.
        std::vector<uint8_t> before(dst.plane[0], dst.plane[0] + bytes);
        qvalgo2::QvImageBuffer s = semiPlanar(src, c.srcPlanes);
        qvalgo2::QvImageBuffer d = semiPlanar(dst);
        ASSERT_EQ(qvalgo2::PluginUtils::qvCopyBuffer(&d, &s), 0);
        EXPECT_EQ(qvtest::visibleBytes(dst), qvtest::visibleBytes(src));
        // Row padding of the destination stays as it was.
        for (uint32_t y = 0; y < c.height; ++y) {
            // Checks the luma rows. In the 61 wide case with stride 62, this is the one byte at x
            // = 61 of each row; in the tight case the loop has nothing to visit.
            for (uint32_t x = c.width; x < c.dstStride; ++x) {
                const size_t at = size_t(y) * c.dstStride + x;
                ASSERT_EQ(dst.plane[0][at], before[at]) << y << "," << x;
            }
        }
    }
}

// Each case starts from a valid pair and spoils one thing, so a refusal can be traced to that
// change. The destination is compared afterwards because a refused copy must not have started
// writing.
TEST_F(PluginCopyTest, RefusesWhatItCannotCopyAndWritesNothing) {
    ImageParams src = mStore.make({qvtest::kFormatNV21, 32, 16}, 0x33);
    ImageParams dst = mStore.make({qvtest::kFormatNV21, 32, 16}, 0xC7);
    ImageParams small = mStore.make({qvtest::kFormatNV21, 30, 16}, 0xC7);
    const std::vector<uint8_t> untouched = qvtest::visibleBytes(dst);
    struct Case {
        const char* what;
        std::function<void(qvalgo2::QvImageBuffer&, qvalgo2::QvImageBuffer&)> spoil;
    };
    // The stride of 16 is below the width of 32, so rows would overlap. The empty case sets both
    // heights to 0: the sizes still match, and the refusal has to come from the emptiness itself.
    const Case cases[] = {
        {"sizes differ", [&](qvalgo2::QvImageBuffer& d, qvalgo2::QvImageBuffer&) { d = semiPlanar(small); }},
        {"no source luma", [](qvalgo2::QvImageBuffer&, qvalgo2::QvImageBuffer& s) { s.plane[0] = nullptr; s.plane[1] = nullptr; }},
        {"narrow stride", [](qvalgo2::QvImageBuffer&, qvalgo2::QvImageBuffer& s) { s.stride = 16; }},
        {"empty image", [](qvalgo2::QvImageBuffer& d, qvalgo2::QvImageBuffer& s) { d.height = s.height = 0; }},
    };
    // Both descriptions are rebuilt for every case, so the damage of one does not carry over to
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvalgo2::QvImageBuffer s = semiPlanar(src);
        qvalgo2::QvImageBuffer d = semiPlanar(dst);
        c.spoil(d, s);
        EXPECT_NE(qvalgo2::PluginUtils::qvCopyBuffer(&d, &s), 0);
        EXPECT_EQ(qvtest::visibleBytes(dst), untouched);
    }
    qvalgo2::QvImageBuffer d = semiPlanar(dst);
    EXPECT_NE(qvalgo2::PluginUtils::qvCopyBuffer(&d, nullptr), 0);
}

TEST_F(PluginUtilsTest, DumpBufferWritesTheVisibleRowsToTheGivenPath) {
    ImageParams image = mStore.make({qvtest::kFormatNV21, 30, 20, 48, 24});
    qvtest::ImageStore::fillGrid(image, 4);
    qvalgo2::QvImageBuffer b = bufferOf(image, 2);
    std::filesystem::create_directories(mRoot.path() + "/data/vendor/camera/beauty");
    EXPECT_EQ(qvalgo2::PluginUtils::qvDumpBuffer(&b, "/data/vendor/camera/beauty/IMG_1_in.yuv"), 0);
    EXPECT_EQ(fileBytes("/data/vendor/camera/beauty/IMG_1_in.yuv"), qvtest::visibleBytes(image));
    // The folder is the caller's to make.
    EXPECT_NE(qvalgo2::PluginUtils::qvDumpBuffer(&b, "/data/vendor/camera/none/IMG_2.yuv"), 0);
    EXPECT_NE(qvalgo2::PluginUtils::qvDumpBuffer(nullptr, "/data/vendor/camera/beauty/IMG_3.yuv"), 0);
    qvalgo2::QvImageBuffer none = bufferOf(image, 0);
    none.plane[0] = none.plane[1] = nullptr;
    EXPECT_NE(qvalgo2::PluginUtils::qvDumpBuffer(&none, "/data/vendor/camera/beauty/IMG_4.yuv"), 0);
    EXPECT_FALSE(std::filesystem::exists(mRoot.path() + "/data/vendor/camera/beauty/IMG_4.yuv"));
}

}  // namespace

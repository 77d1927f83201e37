// The host's buffer dump: visible rows of the planes it is given, under the
// root folder, and the name it used.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvalgo2/PluginUtils.h"
#include "qvplat/SysPath.h"
#include "qvtest/Images.h"

namespace {

class PluginUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_pluginutils_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        qvplat::setSysRoot(mRoot);
    }
    void TearDown() override {
        qvplat::setSysRoot("");
        std::filesystem::remove_all(mRoot);
    }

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
    std::vector<uint8_t> fileBytes(const std::string& devicePath) {
        std::ifstream f(qvplat::sysPath(devicePath.c_str()), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    std::string mRoot;
    qvtest::ImageStore mStore;
};

TEST_F(PluginUtilsTest, WritesTheVisibleRowsOfEachPlane) {
    ImageParams image = mStore.make({qvtest::kFormatYUV420, 62, 30, 64, 34});
    qvtest::ImageStore::fillGrid(image, 8);
    qvalgo2::QvImageBuffer b = bufferOf(image, 2);
    std::string name;
    EXPECT_EQ(qvalgo2::PluginUtils::dumpToFile("frame_1", &b, &name), 0);
    EXPECT_EQ(name, "/data/vendor/camera/dump/frame_1.nv12");
    EXPECT_EQ(fileBytes(name), qvtest::visibleBytes(image));
}

TEST_F(PluginUtilsTest, PlaneCountBoundsWhatIsRead) {
    ImageParams image = mStore.make({qvtest::kFormatNV21, 16, 8});
    std::string name;
    qvalgo2::QvImageBuffer lumaOnly = bufferOf(image, 1);
    EXPECT_EQ(qvalgo2::PluginUtils::dumpToFile("luma", &lumaOnly, &name), 0);
    EXPECT_EQ(fileBytes(name).size(), 16u * 8u);

    // No planes: nothing is read, yet the name is given back.
    qvalgo2::QvImageBuffer none = bufferOf(image, 0);
    EXPECT_NE(qvalgo2::PluginUtils::dumpToFile("none", &none, &name), 0);
    EXPECT_EQ(name, "/data/vendor/camera/dump/none.nv21");
    EXPECT_FALSE(std::filesystem::exists(qvplat::sysPath(name.c_str())));
}

TEST_F(PluginUtilsTest, RefusesANameThatLeavesTheFolder) {
    ImageParams image = mStore.make({qvtest::kFormatNV21, 16, 8});
    qvalgo2::QvImageBuffer b = bufferOf(image, 2);
    EXPECT_NE(qvalgo2::PluginUtils::dumpToFile("../escape", &b, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(mRoot + "/data/vendor/camera/escape.nv21"));
}

}  // namespace

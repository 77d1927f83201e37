// Preview dumps: the switch is on when the process's first frame finds the
// property set (this program sets it before any test), and stays on.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "BeautyFrameSupport.h"
#include "TempFolder.h"
#include "qvplat/SysPath.h"

using namespace beautytest;
using engine::Call;

namespace {

// Device path as the node writes it. The fixture prefixes it with its temporary root when looking
// for files.
constexpr const char* kDumpDevDir = "/data/vendor/camera/SkinbeautifierPreviewDump";

// Latches the switch on: the first frame of the process reads it, and a
// refused one reads it too.
class DumpSwitchOn : public ::testing::Environment {
public:
    // The order matters: the property has to be there when the refused call reads it. Clearing the
    // store afterwards hands the tests an empty one, so the dumps they find come from the latched
    // value, not from the property.
    void SetUp() override {
        property_set("persist.vendor.camera.qvpreviewbeauty.dump", "1");
        SkinBeautifierPreviewPluginProvider provider;
        std::unique_ptr<SkinBeautifierPreviewPlugin> node(
            static_cast<SkinBeautifierPreviewPlugin*>(provider.create()));
        node->processBuffer(nullptr, nullptr, nullptr, nullptr);
        property_clear_all();
    }
};

// Registered during static initialization, so its SetUp runs before the first test. GoogleTest
// takes ownership of the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DumpSwitchOn);

class DumpTest : public BeautyTest {
protected:
    void SetUp() override {
        BeautyTest::SetUp();
        ASSERT_TRUE(mRoot.made());
        qvplat::setSysRoot(mRoot.path());
        // As on a device, the camera's data folder is there.
        std::filesystem::create_directories(mRoot.path() + "/data/vendor/camera");
    }
    void TearDown() override {
        qvplat::setSysRoot("");
        BeautyTest::TearDown();
    }

    std::vector<std::string> dumpFiles() const {
        std::vector<std::string> names;
        const std::string dir = mRoot.path() + kDumpDevDir;
        if (!std::filesystem::exists(dir)) return names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<uint8_t> fileBytes(const std::string& name) const {
        std::ifstream f(mRoot.path() + kDumpDevDir + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    qvtest::TempFolder mRoot{"qv_beauty_dumps"};
};

TEST_F(DumpTest, EachRunDumpsItsInputAndOutputUnderTheTimeOfDay) {
    auto node = makeNode(kFront, 0x8001);
    // Stamps taken on both sides of the run bracket the one in the file names. They are compared
    // as text, which relies on equal length and the largest unit first.
    const std::string before = localStamp();
    Frame frame(1920, 1080, frontBeauty());
    ASSERT_EQ(runFrame(*node, frame), 0);
    const std::string after = localStamp();
    ASSERT_TRUE(frame.processed());

    auto files = dumpFiles();
    ASSERT_EQ(files.size(), 2u);
    const std::regex pattern("IMG_([0-9]{14})_SkinBeautifier_(input|output)_1920x1080\\.yuv");
    // The matches keep iterators into the strings of files, so that vector must stay unchanged
    // while they are in use.
    std::smatch m[2];
    ASSERT_TRUE(std::regex_match(files[0], m[0], pattern)) << files[0];
    ASSERT_TRUE(std::regex_match(files[1], m[1], pattern)) << files[1];
    EXPECT_EQ(m[0][2], "input");
    EXPECT_EQ(m[1][2], "output");
    for (const auto& match : m) {
        EXPECT_GE(match[1].str(), before);
        EXPECT_LE(match[1].str(), after);
    }
    EXPECT_EQ(fileBytes(files[0]), frame.inputBytes());
    EXPECT_EQ(fileBytes(files[1]), frame.outputBytes());
}

TEST_F(DumpTest, AFailedRunDumpsTheOutputBeforeTheCopy) {
    auto node = makeNode(kFront, 0x8001);
    engine::scriptResults(Call::RunPreviewImage, {3});
    Frame frame(64, 48, frontBeauty());
    // The output's bytes before the run. The frame ends up holding the copy, so a dump equal to
    // these bytes must have been written before it.
    const std::vector<uint8_t> before = frame.outputBytes();
    ASSERT_EQ(runFrame(*node, frame), 0);
    EXPECT_TRUE(frame.copied());
    auto files = dumpFiles();
    ASSERT_EQ(files.size(), 2u);
    ASSERT_NE(files[1].find("SkinBeautifier_output_64x48"), std::string::npos);
    EXPECT_EQ(fileBytes(files[1]), before);
}

TEST_F(DumpTest, NoDumpWhileTheEngineDoesNotRun) {
    // A nonzero result stands for a failed thread creation, so the rear engine stays unstarted and
    // the frame is copied although the dump switch is on.
    gSkinBeautifierThreadCreate = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return 11; };
    auto node = makeNode(kRear, 0x8001);
    Frame frame(64, 48, rearBeauty(64, 48));
    ASSERT_EQ(runFrame(*node, frame), 0);
    gSkinBeautifierThreadCreate = pthread_create;
    EXPECT_TRUE(frame.copied());
    EXPECT_TRUE(dumpFiles().empty());
}

TEST_F(DumpTest, AnExistingFolderIsUsedAsItIs) {
    std::filesystem::create_directory(mRoot.path() + kDumpDevDir);
    auto node = makeNode(kFront, 0x8001);
    Frame frame(64, 48, frontBeauty());
    ASSERT_EQ(runFrame(*node, frame), 0);
    EXPECT_EQ(dumpFiles().size(), 2u);
}

}  // namespace

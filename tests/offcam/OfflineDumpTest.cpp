// Buffer dumps of the offline base through a test node: the switch, the
// names and their counters, and the delayed output buffers of a frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OffcamTestSupport.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineDump.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/SysPath.h"
#include "qvtest/Images.h"

namespace {

// A node with the least behaviour a dump needs: initialization does nothing and it is enabled for
// every request, so the tests can call the base's dump methods directly. The flag given at
// construction can only force dumping on; when false, the base's own switch decides.
class DumpNode : public OfflineCamBase {
public:
    // The instance name becomes the bracketed start of every dump name and log line, so the
    // expected strings below repeat the default literally. A longer name is how a test drives a
    // dump name over its length limit.
    explicit DumpNode(bool on, const std::string& instance = "Y2YSplitInstance0") : mOn(on) {
        mNodeInstance = instance;
    }
    void onInitialization() override {}
    bool needEnable(QvaParams&) override { return true; }
    // Off: the switch the deliverable read at load (unset in this test).
    bool needDump() override { return mOn || OfflineCamBase::needDump(); }

    // Returns a copy taken under the lock, so a test can compare the names while it no longer
    // holds the mutex that recording threads need.
    std::vector<std::string> inputDumpNames() {
        std::lock_guard<std::mutex> guard(mInputDumpNamesLock);
        return mInputDumpNames;
    }

private:
    bool mOn;
};

class DumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRoot.made());
        qvplat::setSysRoot(mRoot.path());
        // The counters outlive a test and their values appear in the file names. From zero, the
        // first dump gets idx[1], which the expected names rely on.
        offcam::inputDumpCounter().store(0);
        offcam::outputDumpCounter().store(0);
        qvdebug::LogCapture::instance().reset();
    }
    void TearDown() override {
        {
            // The map is static, so an entry left behind would replace the outputs of a later test
            // that uses the same frame number. The inner scope drops the exclusive lock before the
            // root is reset.
            std::unique_lock<std::shared_mutex> guard(OfflineCamBase::mDelayOutPutBufferMutex);
            OfflineCamBase::mDelayOutPutBufferInfo.clear();
        }
        qvplat::setSysRoot("");
    }

    // The scanline is set equal to the height. word16 serves as a mark that tells images apart:
    // output names end in it, where input names end in the stride.
    ImageParams image(uint32_t width, uint32_t height, uint32_t stride, uint32_t word16 = 0) {
        ImageParams i = mStore.make({qvtest::kFormatYUV420, width, height, stride, height});
        i.word16 = word16;
        return i;
    }
    std::set<std::string> dumpFiles() const {
        std::set<std::string> names;
        const std::filesystem::path dir = mRoot.path() + "/data/vendor/camera/dump";
        // Iterating over a directory that does not exist would throw, so a test in which nothing
        // was written gets an empty set here. The set also makes the result independent of the
        // order of the directory entries.
        if (!std::filesystem::exists(dir)) return names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    qvtest::TempFolder mRoot = offcamtest::makeSettingsRoot(nullptr, "qv_dump");
    qvtest::ImageStore mStore;
};

constexpr const char* kDumpDir = "/data/vendor/camera/dump/";

TEST_F(DumpTest, SwitchOffDumpsNothing) {
    DumpNode node(false);
    PortImages inputs;
    inputs[0].push_back(image(64, 32, 64));
    node.dumpInputBuffer(3, inputs, 0, 0);
    PortImages outputs;
    outputs[0].push_back(image(64, 32, 64, 5));
    {
        std::unique_lock<std::shared_mutex> guard(OfflineCamBase::mDelayOutPutBufferMutex);
        // Frame 3 has a delayed buffer marked 9. Had the dump run, it would have replaced the
        // output marked 5, so the unchanged mark shows that the switch also holds back the
        // substitution.
        OfflineCamBase::mDelayOutPutBufferInfo[3] = {image(32, 16, 32, 9)};
    }
    node.dumpOutputBuffer(3, outputs);
    EXPECT_TRUE(node.inputDumpNames().empty());
    EXPECT_EQ(offcam::inputDumpCounter().load(), 0u);
    EXPECT_EQ(offcam::outputDumpCounter().load(), 0u);
    EXPECT_EQ(outputs[0].front().word16, 5u);
    EXPECT_TRUE(dumpFiles().empty());
}

TEST_F(DumpTest, InputNamesCarryPortIndexCounterAndSize) {
    DumpNode node(true);
    PortImages inputs;
    inputs[0].push_back(image(64, 32, 80));
    inputs[0].push_back(image(48, 16, 64));
    inputs[2].push_back(image(32, 8, 32));
    node.dumpInputBuffer(17, inputs, 0, 0);
    node.dumpInputBuffer(17, inputs, 0, 1);
    node.dumpInputBuffer(17, inputs, 2, 0);
    // Decided: a missing port or image dumps nothing.
    node.dumpInputBuffer(17, inputs, 1, 0);
    // Port 1 was never filled and port 2 holds one image, so index 1 lies past its end. The list
    // of exactly three names below covers both calls.
    node.dumpInputBuffer(17, inputs, 2, 1);
    const std::vector<std::string> expected = {
        std::string(kDumpDir) + "[Y2YSplitInstance0]_frame[17]_input[0][0]_idx[1]_64x32_80.nv12",
        std::string(kDumpDir) + "[Y2YSplitInstance0]_frame[17]_input[0][1]_idx[2]_48x16_64.nv12",
        std::string(kDumpDir) + "[Y2YSplitInstance0]_frame[17]_input[2][0]_idx[3]_32x8_32.nv12",
    };
    EXPECT_EQ(node.inputDumpNames(), expected);
    EXPECT_EQ(offcamtest::countLines('I', "[Y2YSplitInstance0] dump imangeName=" + expected[2]), 1u);
    // The input description carries no plane count: the host writes it as
    // the 4:2:0 image its two plane addresses give.
    for (size_t i = 0; i < expected.size(); ++i) {
        std::ifstream f(qvplat::sysPath(expected[i].c_str()), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        const ImageParams& in = i < 2 ? inputs[0][i] : inputs[2][0];
        EXPECT_EQ(bytes, qvtest::visibleBytes(in)) << expected[i];
    }
}

TEST_F(DumpTest, CounterWrapsAfter64) {
    DumpNode node(true);
    PortImages inputs;
    inputs[0].push_back(image(16, 8, 16));
    // Starting from zero, the dump at position i gets counter i + 1: position 63 gets 64, position
    // 64 wraps to 0 and position 65 gets 1. The counter thus runs through 65 values, 0 to 64.
    for (int i = 0; i < 66; ++i) node.dumpInputBuffer(1, inputs, 0, 0);
    const std::vector<std::string> names = node.inputDumpNames();
    ASSERT_EQ(names.size(), 66u);
    EXPECT_NE(names[63].find("_idx[64]_"), std::string::npos) << names[63];
    EXPECT_NE(names[64].find("_idx[0]_"), std::string::npos) << names[64];
    EXPECT_NE(names[65].find("_idx[1]_"), std::string::npos) << names[65];
}

TEST_F(DumpTest, OutputDumpUsesTheFramesDelayedBuffers) {
    DumpNode node(true);
    {
        std::unique_lock<std::shared_mutex> guard(OfflineCamBase::mDelayOutPutBufferMutex);
        OfflineCamBase::mDelayOutPutBufferInfo[6] = {image(16, 8, 16, 66)};
        // Frame 7 gets two images so that the test can tell the whole list being taken over from
        // only its first image; the entry of frame 6 shows that the lookup goes by frame number.
        OfflineCamBase::mDelayOutPutBufferInfo[7] = {image(32, 16, 32, 77), image(16, 8, 16, 78)};
    }
    PortImages late;
    late[1].push_back(image(64, 32, 64, 11));
    late[3].push_back(image(64, 32, 64, 12));
    node.dumpOutputBuffer(7, late);
    // The first port present, here port 1, takes over the frame's complete delayed list and grows
    // from one image to two, while port 3 keeps its own. Only the first image is written to disk,
    // as the single file of frame 7 shows.
    ASSERT_EQ(late[1].size(), 2u);
    EXPECT_EQ(late[1][0].word16, 77u);
    EXPECT_EQ(late[3][0].word16, 12u);

    PortImages own;
    own[0].push_back(image(64, 32, 64, 11));
    node.dumpOutputBuffer(8, own);
    EXPECT_EQ(own[0][0].word16, 11u);

    PortImages empty;
    // Indexing creates port 0 with an empty list, a different case from the map without ports
    // below. Neither may use up a counter value, so the count stays at 2.
    empty[0];
    node.dumpOutputBuffer(9, empty);
    PortImages none;
    node.dumpOutputBuffer(9, none);

    const std::set<std::string> expected = {
        "[Y2YSplitInstance0]_frame[7]_output_idx[1]_32x16_77.nv12",
        "[Y2YSplitInstance0]_frame[8]_output_idx[2]_64x32_11.nv12",
    };
    EXPECT_EQ(dumpFiles(), expected);
    EXPECT_EQ(offcam::outputDumpCounter().load(), 2u);
}

// A name cut to 127 characters could be another dump's: refused.
TEST_F(DumpTest, NamesThatWouldBeCutAreRefused) {
    PortImages inputs;
    inputs[0].push_back(image(64, 32, 64));
    // "[" instance "]_frame[17]_input[0][0]_idx[n]_64x32_64": 127 characters
    // with an instance of 87.
    DumpNode fits(true, std::string(87, 'F'));
    // The instance and its brackets take 89 characters, _frame[17] 10, _input[0][0] 12, _idx[1] 7
    // and _64x32_64 9, which adds up to 127.
    fits.dumpInputBuffer(17, inputs, 0, 0);
    EXPECT_EQ(fits.inputDumpNames().size(), 1u);

    const std::string instance(100, 'N');
    DumpNode node(true, instance);
    node.dumpInputBuffer(17, inputs, 0, 0);
    PortImages outputs;
    outputs[0].push_back(image(64, 32, 64, 5));
    node.dumpOutputBuffer(17, outputs);

    EXPECT_TRUE(node.inputDumpNames().empty());
    const std::string prefix = "[" + instance + "]";
    // Only the dump whose name fits is on disk.
    const std::set<std::string> files = dumpFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->rfind("[" + std::string(87, 'F') + "]_frame[17]_input[0][0]", 0), 0u);
    // With 100 characters the bracketed prefix is 102 long, so the input name is cut after _id and
    // the output name after _idx[1]_. The output line therefore also pins its counter value.
    const std::string inputCut = (prefix + "_frame[17]_input[0][0]_idx[2]_64x32_64").substr(0, 127);
    const std::string outputCut = (prefix + "_frame[17]_output_idx[1]_64x32_5").substr(0, 127);
    EXPECT_EQ(offcamtest::countLines('E', prefix + " dump " + inputCut + " failed, Error: name too long"), 1u);
    EXPECT_EQ(offcamtest::countLines('E', prefix + " dump " + outputCut + " failed, Error: name too long"), 1u);
}

// Decided: nodes dumping at once never share a counter value.
TEST_F(DumpTest, DumpsAtOnceGetTheirOwnNames) {
    DumpNode node(true);
    PortImages inputs;
    inputs[0].push_back(image(16, 8, 16));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread gets its own copy of the port images, and mutable lets it pass that copy as
        // a modifiable argument. What the threads share is the node with its name list, and the
        // global counter.
        threads.emplace_back([&node, inputs]() mutable {
            for (int i = 0; i < 16; ++i) node.dumpInputBuffer(1, inputs, 0, 0);
        });
    }
    for (std::thread& t : threads) t.join();
    const std::vector<std::string> names = node.inputDumpNames();
    // Four threads with 16 dumps each use the values 1 to 64, just below the wrap. With more than
    // 65 dumps a value would come round again and the uniqueness check could no longer hold.
    EXPECT_EQ(names.size(), 64u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 64u);
}

}  // namespace

// The offline ISP base's dumps (its names, the process-wide counters, the
// late buffers) and its simulation differences: the anchor-order replay, the
// empty AI-scene step and the order of the offline ISP steps. The dump switch
// is on from load.
#include <gtest/gtest.h>

#include <cutils/properties.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <string>
#include <vector>

#include "EisTestSupport.h"
#include "MetaRead.h"
#include "TempFolder.h"

namespace {

// Sets the dump property from a constructor, because a call in a test body or in SetUp would come
// after the static initialisers have already run.
struct EarlyProperties {
    EarlyProperties() { property_set("persist.vendor.camera.algoengine.chioffline.dump", "1"); }
};
// 101 is the first priority open to programs, so this object is built before the binary's globals
// of default priority. A static initialiser of that kind which reads the property finds "1". It
// follows that property_set runs before those globals exist.
__attribute__((init_priority(101))) EarlyProperties gEarlyProperties;

namespace fs = std::filesystem;
using eistest::EisNode;

class DumpNode : public EisNode {
public:
    using OfflineISPBase::mInputDumpNames;
};

// Gives a test a temporary device root, a node named "N" and access to the dump folder under that
// root. The name matters, since it starts the dump names that the tests spell out.
class IspDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRoot.made());
        qvplat::setSysRoot(mRoot.path());
        // Comes after setSysRoot, so that a path the node resolves while initialising already lies
        // under the temporary root. The log is cleared last, which keeps the lines of
        // initialisation out of the counts.
        eistest::initNode(mNode, mHost, "N", 0x8002);
        qvdebug::LogCapture::instance().reset();
    }
    void TearDown() override {
        {
            // The late buffers are static, shared by every node of the process. An entry left
            // behind would replace the output of the same frame number in a later test, so the map
            // is emptied under its exclusive lock.
            std::unique_lock<std::shared_mutex> guard(OfflineISPBase::mDelayOutPutBufferMutex);
            OfflineISPBase::mDelayOutPutBufferInfo.clear();
        }
        qvplat::setSysRoot("");
    }
    void put(const char* devicePath, const std::string& text) {
        const fs::path path = qvplat::sysPath(devicePath);
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed and flushed at the end of this statement, so code that
        // opens the file next sees the whole text.
        std::ofstream(path) << text;
    }
    // Names of the files written under the dump folder, without suffix.
    std::vector<std::string> dumped() {
        std::vector<std::string> names;
        const fs::path dir = qvplat::sysPath("/data/vendor/camera/dump");
        // directory_iterator throws on a missing folder, and the folder may not exist before
        // something is dumped. That case counts as no names.
        if (!fs::exists(dir)) return names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().stem().string());
        // The order of directory iteration is unspecified, so the names are sorted to make indexed
        // checks repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string lastInputName() {
        return mNode.mInputDumpNames.empty() ? std::string() : mNode.mInputDumpNames.back();
    }

    // Members are destroyed in reverse order, so the folder object and the host outlive the node
    // that was initialised with them.
    qvtest::TempFolder mRoot{"qv_isp_dump"};
    qvtest::FakeHost mHost;
    DumpNode mNode;
    qvtest::ImageStore mStore;
};

// One test: the input counter is the process's, so its sequence is read
// from the first input dump of the program on.
TEST_F(IspDumpTest, InputNamesAndTheProcessCounter) {
    PortImages inputs;
    ImageParams image;  // no plane memory: the host names the dump, writes nothing
    image.format = 35;
    image.width = 4000;
    image.height = 3000;
    image.stride = 4032;
    inputs[1] = {image, image, image};
    // These four calls take counter values 1 to 4, so the next one, for image 2, carries idx5.
    for (int i = 0; i < 4; ++i) mNode.dumpInputBuffer(17, inputs, 1, 0);
    mNode.dumpInputBuffer(17, inputs, 1, 2);
    EXPECT_EQ(lastInputName(), "/data/vendor/camera/dump/N_frame17_input_1_2_idx5_4000x3000_4032.nv12");
    EXPECT_EQ(offcamtest::countLines('I', "[N] dump imangeName=" + lastInputName()), 1u);

    // Nothing to dump: no name, no counter step.
    mNode.dumpInputBuffer(17, inputs, 2, 0);
    // The port holds images 0 to 2, so 3 is the first index past the end and -1 lies below the
    // range. The call before asks for port 2, which the map does not contain.
    mNode.dumpInputBuffer(17, inputs, 1, 3);
    mNode.dumpInputBuffer(17, inputs, 1, -1);
    EXPECT_EQ(mNode.mInputDumpNames.size(), 5u);

    // These 59 calls take the counter from 6 to 64. Had one of the three refused calls advanced
    // it, the last name would not end at idx64.
    for (int i = 6; i <= 64; ++i) mNode.dumpInputBuffer(18, inputs, 1, 0);
    EXPECT_EQ(lastInputName(), "/data/vendor/camera/dump/N_frame18_input_1_0_idx64_4000x3000_4032.nv12");
    // After 64 the counter starts again at 0, not at the 1 of the program's first dump. The new
    // frame number and image index have no part in that: the next call, alike in both, gets idx1.
    mNode.dumpInputBuffer(19, inputs, 1, 1);
    EXPECT_EQ(lastInputName(), "/data/vendor/camera/dump/N_frame19_input_1_1_idx0_4000x3000_4032.nv12");
    mNode.dumpInputBuffer(19, inputs, 1, 1);
    EXPECT_EQ(lastInputName(), "/data/vendor/camera/dump/N_frame19_input_1_1_idx1_4000x3000_4032.nv12");
}

TEST_F(IspDumpTest, OutputNamesCarryTheCounterNotTheFrame) {
    PortImages outputs;
    ImageParams out = mStore.make({qvtest::kFormatYUV420, 64, 48});
    out.word16 = 7;
    outputs[0].push_back(out);
    // A separate copy goes into each call, because dumpOutputBuffer may replace images in the map
    // it is given.
    PortImages first = outputs;
    PortImages second = outputs;
    mNode.dumpOutputBuffer(3, first);
    mNode.dumpOutputBuffer(4, second);
    const std::vector<std::string> names = dumped();
    ASSERT_EQ(names.size(), 2u);
    // Alike images of two frames: only the counter differs.
    const std::string a = names[0], b = names[1];
    ASSERT_EQ(a.rfind("N_output_idx", 0), 0u) << a;
    // "N_output_idx" is 12 characters long, so the search from 12 finds the underscore after the
    // counter's digits. For N_output_idx5_64x48_7 it stops at 13 and leaves "_64x48_7", whose last
    // number is word16.
    EXPECT_EQ(a.substr(a.find('_', 12)), "_64x48_7");
    EXPECT_EQ(b.substr(b.find('_', 12)), "_64x48_7");
    EXPECT_NE(a, b);

    PortImages empty;
    // operator[] creates port 0 with an empty list, which is a different case from the map without
    // ports below. Neither may add a file.
    empty[0];
    mNode.dumpOutputBuffer(5, empty);
    PortImages none;
    mNode.dumpOutputBuffer(5, none);
    EXPECT_EQ(dumped().size(), 2u);
}

TEST_F(IspDumpTest, ALateBufferFrameDumpsTheLateBuffer) {
    ImageParams late = mStore.make({qvtest::kFormatYUV420, 32, 16});
    late.word16 = 9;
    {
        // The guard ends with this block, before the dump call: a thread that owns a shared_mutex
        // must not lock it again.
        std::unique_lock<std::shared_mutex> guard(OfflineISPBase::mDelayOutPutBufferMutex);
        OfflineISPBase::mDelayOutPutBufferInfo[8].push_back(late);
        // A late buffer of another frame, 8x8 in size, which would show up in the name if the
        // lookup ignored the frame number.
        OfflineISPBase::mDelayOutPutBufferInfo[2].push_back(mStore.make({qvtest::kFormatYUV420, 8, 8}));
    }
    PortImages outputs;
    outputs[0].push_back(mStore.make({qvtest::kFormatYUV420, 64, 48}));
    mNode.dumpOutputBuffer(8, outputs);
    const std::vector<std::string> names = dumped();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("_32x16_9"), std::string::npos) << names[0];
    // The copy handed in now holds the late buffer.
    EXPECT_EQ(outputs[0].front().width, 32u);
}

// ---- anchor order ------------------------------------------------------------

struct AnchorCase {
    const char* name;
    const char* file;  // null: no file
    bool answer;
    // Expected content of the output variable afterwards; 42 is its starting value, so it means
    // the read left it untouched.
    int value;
};

void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

// The number may have leading blanks, a sign and trailing text: "  -7th" gives -7. Values beyond
// int are clamped, so 99999999999 becomes INT_MAX and still counts as read. The names double as
// test names, so they must be unique and use letters, digits and underscores.
const AnchorCase kAnchorCases[] = {
    {"index_3", "<Anchor><AnchorIndex>3</AnchorIndex></Anchor>", true, 3},
    {"any_root_sign_and_tail", "<r><AnchorIndex>  -7th</AnchorIndex></r>", true, -7},
    {"plus_sign", "<r><AnchorIndex>+12</AnchorIndex></r>", true, 12},
    {"too_large_clamps", "<r><AnchorIndex>99999999999</AnchorIndex></r>", true, INT_MAX},
    {"too_small_clamps", "<r><AnchorIndex>-99999999999</AnchorIndex></r>", true, INT_MIN},
    {"not_a_number", "<r><AnchorIndex>abc</AnchorIndex></r>", false, 42},
    {"empty_index", "<r><AnchorIndex></AnchorIndex></r>", false, 42},
    {"no_index", "<r><Anchor>3</Anchor></r>", false, 42},
    {"not_xml", "<r><AnchorIndex>3", false, 42},
    {"no_file", nullptr, false, 42},
};

class AnchorReadTest : public IspDumpTest, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(AnchorReadTest, ReadsTheIndex) {
    const AnchorCase& c = GetParam();
    char path[] = "/data/vendor/camera/simulation_anchor_data.xml";
    if (c.file != nullptr) put(path, c.file);
    int value = 42;
    EXPECT_EQ(mNode.simulationForanchorRead(&value, path), c.answer);
    EXPECT_EQ(value, c.value);
    // Missing and malformed files fail to load and log one warning. A file that loads but has no
    // usable index returns false silently. The row is recognised by its name, so renaming
    // "not_xml" needs a change here too.
    const bool loadFails = c.file == nullptr || std::strcmp(c.name, "not_xml") == 0;
    EXPECT_EQ(offcamtest::countLines('W', std::string("load ") + path + " failed"), loadFails ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, AnchorReadTest, ::testing::ValuesIn(kAnchorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the offline ISP steps -----------------------------------------------------

class StepNode : public EisNode {
public:
    // Records the step and then runs the real one, as the anchor override does. The other
    // overrides just record, so they touch neither files nor metadata.
    void simulationForASD(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t frame) override {
        steps += "ASD ";
        EisNode::simulationForASD(meta, dump, frame);
    }
    void simulationForFaceASD(std::shared_ptr<QvMetadata>&, bool, uint32_t) override {
        steps += "Face ";
    }
    void simulationForAstralMode(std::shared_ptr<QvMetadata>&, bool, uint32_t) override {
        steps += "Astral ";
    }
    bool simulationForellFaceRead(float*, float*, char*) override {
        steps += "ellFace ";
        return false;
    }
    bool simulationForanchorRead(int* value, char* path) override {
        steps += "anchor ";
        return EisNode::simulationForanchorRead(value, path);
    }
    // Lens shading is declared wanted, so its absence from the recorded steps shows that this
    // sequence does not call it, not that it was switched off.
    bool needLSCSimulation() override { return true; }
    void simulationForLSC(std::shared_ptr<QvMetadata>&, bool) override { steps += "LSC "; }
    std::string steps;
};

TEST_F(IspDumpTest, OfflineIspStepsRunInOrderWithoutLensShading) {
    StepNode node;
    eistest::initNode(node, mHost, "N", 0x8002);
    put("/data/vendor/camera/simulation_anchor_data.xml", "<x><AnchorIndex>3</AnchorIndex></x>");
    auto meta = offcamtest::makeMeta();
    node.simulationForOfflineISP(meta, false, 1);
    EXPECT_EQ(node.steps, "ASD Face Astral ellFace anchor ");
    std::vector<uint8_t> order;
    ASSERT_TRUE(qvmeta::readList(meta, "velora.aihighlight.anchorOrder", order));
    // The tag holds the int as four raw bytes. Comparing with the bytes of a local int keeps the
    // check independent of byte order.
    const int32_t three = 3;
    EXPECT_EQ(order, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&three),
                                          reinterpret_cast<const uint8_t*>(&three) + 4));

    // Dump mode: no replay, nothing read.
    node.steps.clear();
    // A fresh container, since the first one already has the tag. The file with index 3 is still
    // in place, so a replay would be noticed.
    auto other = offcamtest::makeMeta();
    node.simulationForOfflineISP(other, true, 1);
    EXPECT_EQ(node.steps, "ASD Face Astral ");
    EXPECT_EQ(other->find("velora.aihighlight.anchorOrder").count, 0u);

    // An empty index writes nothing.
    put("/data/vendor/camera/simulation_anchor_data.xml", "<x><AnchorIndex/></x>");
    node.simulationForAnchorMode(other, false, 1);
    EXPECT_EQ(other->find("velora.aihighlight.anchorOrder").count, 0u);
}

TEST_F(IspDumpTest, TheAiSceneFileIsNeitherReadNorWritten) {
    put("/data/vendor/camera/simulation_AIResult.xml",
        "<AIResult><first_result>5</first_result><first_confidence>0.5</first_confidence>"
        "<second_result>6</second_result><second_confidence>0.25</second_confidence></AIResult>");
    auto meta = offcamtest::makeMeta();
    const uint8_t before[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    meta->update(offcamtest::tagId("velora.ai.asd.algoSceneDetectedAIResult"), before, 16);
    // The length 9 is the eight characters of the name plus the terminating zero.
    meta->update(offcamtest::tagId("velora.snapshot.imageName"), reinterpret_cast<const uint8_t*>("IMG1.jpg"), 9);
    // Runs both directions, replay and then dump. The sixteen distinct bytes must survive the
    // first, and the second must not create the tmp_asd folder.
    mNode.simulationForASD(meta, false, 4);
    mNode.simulationForASD(meta, true, 4);
    std::vector<uint8_t> after;
    ASSERT_TRUE(qvmeta::readList(meta, "velora.ai.asd.algoSceneDetectedAIResult", after));
    EXPECT_EQ(after, std::vector<uint8_t>(before, before + 16));
    EXPECT_FALSE(fs::exists(qvplat::sysPath("/data/vendor/camera/tmp_asd")));
}

}  // namespace

// The split leaf's own decisions: which requests it takes, which formats it
// accepts, the settings it writes and its AI-scene simulation file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MetaRead.h"
#include "QvMetadata.h"
#include "SplitTestSupport.h"
#include "TempFolder.h"
#include "qvplat/SysPath.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace {

using namespace splittest;

// Drives a split node directly, without loading a library, and checks its decisions one by one. A
// table of modes and tags is turned into metadata by metaFor and put to needEnable and isEnabled;
// bare image descriptions go through validateRequest and processRequest; the settings writers are
// read back from the containers they fill. The Leaf fixture supplies the host and a cleared log,
// and each test initialises its node through it first, since the operation mode and process mode
// come from there. AsdSimulation adds a temporary system root for the scene file tests.
struct EnableCase {
    const char* name;
    uint32_t opMode;
    uint32_t processMode;
    std::vector<std::pair<const char*, std::vector<int32_t>>> ints;
    int quickView;  // -1: absent
    bool enabled;
};

std::shared_ptr<QvMetadata> metaFor(const EnableCase& c) {
    auto meta = std::make_shared<QvMetadata>(false);
    for (const auto& [tag, values] : c.ints) splittest::setInt(*meta, tag, values);
    // A value of 0 still writes the tag, while -1 leaves it out, so the table can tell a tag that
    // says no from a missing one.
    if (c.quickView >= 0) {
        splittest::setByte(*meta, "com.velora.ext.control.firstFrame.quickview.enable",
                           uint8_t(c.quickView));
    }
    return meta;
}

constexpr const char* kVideoCount = "velora.video.output.count";
constexpr const char* kThirdCount = "velora.third.request.count";
constexpr const char* kInW = "com.velora.ext.control.request.inputwidth";
constexpr const char* kInH = "com.velora.ext.control.request.inputheight";
// Holds height first, then width: {3000, 4000} equals an input 4000 wide and 3000 high. Swapping
// the two would turn the same-size row into a different size.
constexpr const char* kOutSize = "com.velora.sarn2.outputSize";
constexpr const char* kLivePhoto = "com.velora.sessionparams.enableMasterLivePhoto";
// In the table below 2 stands for the high temperature that enables the node; 1 or an absent tag
// does not.
constexpr const char* kHighTemp = "com.velora.camera.masterLivePhoto.highTempStatus";

class Leaf : public ::testing::Test {
protected:
    // The tests expect exact numbers of log lines, so lines left by an earlier test would break
    // the counts.
    void SetUp() override { qvdebug::LogCapture::instance().reset(); }

    void init(SplitNode& node, const std::string& name, uint32_t opMode = 0x8001,
              uint32_t processMode = 0) {
        CreateInfo ci = qvtest::makeCreateInfo(name, opMode, processMode);
        ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
    }

    // Nodes keep working with this host's interface, so it must outlive them. Nodes local to a
    // test, or members of a derived fixture, are destroyed before it.
    qvtest::FakeHost host;
};

// The rows also fix which rule wins. Process mode 4 with live photo on is decided by temperature
// alone, over quick view and over the single video output. Otherwise quick view disables the node.
// The output count matters only in the video modes and the third-party count only in mode 0, as
// the snapshot row with both at 1 shows. A single third-party request needs a readable size that
// differs from the input; a missing, short or zero size disables.
TEST_F(Leaf, NeedEnableByModeRequestsSizesQuickViewAndLivePhoto) {
    const EnableCase cases[] = {
        {"video, one output", 0x8019, 0, {{kVideoCount, {1}}}, -1, false},
        {"video, two outputs", 0x8019, 0, {{kVideoCount, {2}}}, -1, true},
        {"video, count absent", 0x8019, 0, {}, -1, true},
        {"other video mode, one output", 0x8009, 0, {{kVideoCount, {1}}}, -1, false},
        {"snapshot mode", 0x8001, 0, {{kVideoCount, {1}}, {kThirdCount, {1}}}, -1, true},
        {"3rd, same size", 0, 0, {{kThirdCount, {1}}, {kInW, {4000}}, {kInH, {3000}}, {kOutSize, {3000, 4000}}}, -1, false},
        {"3rd, other width", 0, 0, {{kThirdCount, {1}}, {kInW, {4000}}, {kInH, {3000}}, {kOutSize, {3000, 1920}}}, -1, true},
        {"3rd, other height", 0, 0, {{kThirdCount, {1}}, {kInW, {4000}}, {kInH, {3000}}, {kOutSize, {2000, 4000}}}, -1, true},
        {"3rd, output size absent", 0, 0, {{kThirdCount, {1}}, {kInW, {4000}}, {kInH, {3000}}}, -1, false},
        {"3rd, output height 0", 0, 0, {{kThirdCount, {1}}, {kInW, {4000}}, {kInH, {3000}}, {kOutSize, {0, 1920}}}, -1, false},
        {"3rd, output size short", 0, 0, {{kThirdCount, {1}}, {kInW, {4000}}, {kInH, {3000}}, {kOutSize, {2000}}}, -1, false},
        {"3rd, input size absent", 0, 0, {{kThirdCount, {1}}, {kOutSize, {3000, 4000}}}, -1, false},
        {"3rd, input width 0", 0, 0, {{kThirdCount, {1}}, {kInW, {0}}, {kInH, {3000}}, {kOutSize, {3000, 1920}}}, -1, false},
        {"3rd, two requests", 0, 0, {{kThirdCount, {2}}}, -1, true},
        {"3rd, count absent", 0, 0, {}, -1, true},
        {"quick view", 0x8001, 0, {}, 1, false},
        {"quick view 0", 0x8001, 0, {}, 0, true},
        {"live photo, high temperature", 0x8001, 4, {{kLivePhoto, {1}}, {kHighTemp, {2}}}, 1, true},
        {"live photo, over the video rule", 0x8019, 4, {{kVideoCount, {1}}, {kLivePhoto, {1}}, {kHighTemp, {2}}}, -1, true},
        {"live photo, normal temperature", 0x8001, 4, {{kLivePhoto, {1}}, {kHighTemp, {1}}}, -1, false},
        {"live photo, temperature absent", 0x8001, 4, {{kLivePhoto, {1}}}, -1, false},
        {"live photo off", 0x8001, 4, {{kLivePhoto, {0}}, {kHighTemp, {1}}}, -1, true},
        {"live photo, other process mode", 0x8001, 1, {{kLivePhoto, {1}}, {kHighTemp, {1}}}, 1, false},
    };
    for (const auto& c : cases) {
        // A fresh node for each row, because the modes are handed over once, in initialize.
        SplitNode node;
        init(node, "Y2YSplitInstance0", c.opMode, c.processMode);
        QvaParams params = qvtest::makeParams(metaFor(c));
        EXPECT_EQ(node.needEnable(params), c.enabled) << c.name;
        // The public call must give the same answer as the hook, so nothing in between may
        // override the decision.
        EXPECT_EQ(node.isEnabled(params), c.enabled) << c.name;
    }
}

TEST_F(Leaf, NeedEnableWithoutMetadataReadsEveryTagAbsent) {
    const struct {
        uint32_t opMode;
        bool enabled;
    } cases[] = {{0, true}, {0x8019, true}, {0x8001, true}};
    // Process mode 4 is used throughout, yet the live photo rule does not apply because its tag
    // cannot be read. An absent count also differs from a count of 1, so all three modes enable
    // the node.
    for (const auto& c : cases) {
        SplitNode node;
        init(node, "Y2YSplitInstance0", c.opMode, 4);
        QvaParams params = qvtest::makeParams(nullptr);
        EXPECT_EQ(node.needEnable(params), c.enabled) << std::hex << c.opMode;
    }
}

TEST_F(Leaf, NeedEnableLogsItsDecision) {
    SplitNode node;
    init(node, "Y2YSplitInstance0", 0x8001, 4);
    auto meta = std::make_shared<QvMetadata>(false);
    // The value 3 is logged as 1, so the switch is not limited to the value 1.
    splittest::setInt(*meta, kLivePhoto, {3});
    splittest::setInt(*meta, kHighTemp, {2});
    QvaParams params = qvtest::makeParams(meta);
    ASSERT_TRUE(node.needEnable(params));
    EXPECT_EQ(countLines('I', "OfflineYuvSplit enable 1 isMasterLivePhotoCase 1 mProcessMode 4, isHighTemp 1"), 1u);
    EXPECT_EQ(countLines('I', "firstFrameQuickview is 0"), 1u);
}

// Carries no planes or metadata. It suits only paths that look at the format and stop before
// touching pixels.
ImageParams image(uint32_t format) {
    ImageParams i;
    i.format = format;
    i.width = 64;
    i.height = 48;
    return i;
}

TEST_F(Leaf, ValidateRequestTakesFlexibleYuvAndP010Only) {
    SplitNode node;
    init(node, "Y2YSplitInstance0");
    const struct {
        uint32_t in, out;
        // Formats here are Android's numbers: 35 is flexible YUV, 54 is P010 and 17 is NV21.
        // Either accepted format may go in with either coming out.
        int answer;
    } cases[] = {{35, 35, 0}, {35, 54, 0}, {54, 35, 0}, {54, 54, 0}, {17, 35, -1},
                 {35, 17, -1}, {17, 17, -1}, {34, 35, -1}, {35, 0, -1}};
    for (const auto& c : cases) {
        ProcessRequestInfo request;
        // The second image has a refused format on purpose. The accepted rows still answer 0, so
        // only the first image of a port is judged.
        request.inputs[0] = {image(c.in), image(17)};
        request.outputs[0] = {image(c.out), image(17)};
        EXPECT_EQ(node.validateRequest(&request), c.answer) << c.in << " -> " << c.out;
    }
    // The first port is the lowest one, whatever its number.
    ProcessRequestInfo request;
    // Ports 7 and 3 hold NV21 and would be refused if they were looked at. Ports 4 and 2 are the
    // lowest in use and decide the answer.
    request.inputs[4] = {image(54)};
    request.inputs[7] = {image(17)};
    request.outputs[2] = {image(35)};
    request.outputs[3] = {image(17)};
    EXPECT_EQ(node.validateRequest(&request), 0);
}

TEST_F(Leaf, ValidateRequestRefusesMissingOrEmptyPorts) {
    SplitNode node;
    init(node, "Y2YSplitInstance0");
    ProcessRequestInfo noInput;
    noInput.outputs[0] = {image(35)};
    ProcessRequestInfo noOutput;
    noOutput.inputs[0] = {image(35)};
    ProcessRequestInfo emptyInput = noOutput;
    // Clearing keeps port 0 in the map with no images, which is a different case from a port that
    // does not exist. Code that takes the first image without checking would read past the end
    // here.
    emptyInput.inputs[0].clear();
    emptyInput.outputs[0] = {image(35)};
    ProcessRequestInfo emptyOutput = noOutput;
    // The bare index expression is the point: operator[] inserts port 0 with an empty list.
    emptyOutput.outputs[0];
    for (ProcessRequestInfo* r : {&noInput, &noOutput, &emptyInput, &emptyOutput}) {
        EXPECT_EQ(node.validateRequest(r), -1);
    }
    EXPECT_EQ(node.validateRequest(static_cast<ProcessRequestInfo*>(nullptr)), -1);
}

TEST_F(Leaf, Nv21InputIsRelabelledInTheHostsRequest) {
    SplitNode node;
    init(node, "Y2YSplitInstance0");
    ProcessRequestInfo request;
    request.frameNum = 3;
    request.inputs[0] = {image(17), image(54), image(17)};
    request.inputs[1] = {image(17)};
    request.outputs[0] = {image(17)};
    request.outputs[1] = {image(35)};
    // The answer is not looked at, because the NV21 output on port 0 makes the request fail. The
    // inputs must be relabelled all the same, so that step does not depend on the request being
    // accepted.
    node.processRequest(&request);
    EXPECT_EQ(request.inputs[0][0].format, 35u);
    EXPECT_EQ(request.inputs[0][1].format, 54u);
    // Every image of every input port is relabelled, not just the first, and P010 in between keeps
    // its format.
    EXPECT_EQ(request.inputs[0][2].format, 35u);
    EXPECT_EQ(request.inputs[1][0].format, 35u);
    EXPECT_EQ(request.outputs[0][0].format, 17u);  // outputs untouched
    EXPECT_EQ(request.outputs[1][0].format, 35u);
}

TEST_F(Leaf, Nv21OutputIsRefused) {
    SplitNode node;
    init(node, "Y2YSplitInstance0");
    ProcessRequestInfo request;
    request.frameNum = 4;
    request.inputs[0] = {image(35)};
    request.outputs[0] = {image(17)};
    // processRequest turns the validation's -1 into 1, so callers cannot compare the two answers
    // directly.
    EXPECT_EQ(node.processRequest(&request), 1);
    EXPECT_EQ(countLines('E', nodePrefix("Y2YSplitInstance0", static_cast<OfflineCamBase*>(&node)) +
                                  " validateRequest failed!"),
              1u);
}

TEST_F(Leaf, SessionSettingsNameTheNodeAndItsMode) {
    SplitNode node;
    init(node, "Y2YSplitInstance1", 0x9004);
    auto filled = std::make_shared<QvMetadata>(false);
    // The container needs some entry first: the settings are written only into metadata that
    // already holds something, as the empty one below shows.
    splittest::setInt(*filled, kVideoCount, {1});
    node.updateSessionSettings(filled);
    std::string name;
    ASSERT_TRUE(qvmeta::readString(filled, "com.velora.sarn2.chiOfflinePluginName", name));
    EXPECT_EQ(name, "Y2YSplitInstance1");
    int32_t mode = 0;
    ASSERT_TRUE(qvmeta::readValue(filled, "velora.operationmode.value", mode));
    EXPECT_EQ(mode, 0x9004);

    auto empty = std::make_shared<QvMetadata>(false);
    node.updateSessionSettings(empty);
    EXPECT_TRUE(empty->isEmpty());
    // No result to check: the call only has to return on a null container.
    node.updateSessionSettings(nullptr);

    auto pre = std::make_shared<QvMetadata>(false);
    splittest::setInt(*pre, kVideoCount, {1});
    node.updateOfflineOpMode(pre);
    ASSERT_TRUE(qvmeta::readValue(pre, "velora.operationmode.value", mode));
    EXPECT_EQ(mode, 0x9004);
    // This path writes the mode alone. The node's name is left to updateSessionSettings.
    EXPECT_FALSE(qvmeta::readString(pre, "com.velora.sarn2.chiOfflinePluginName", name));
    auto emptyPre = std::make_shared<QvMetadata>(false);
    node.updateOfflineOpMode(emptyPre);
    EXPECT_TRUE(emptyPre->isEmpty());
    std::shared_ptr<QvMetadata> none;
    node.updateOfflineOpMode(none);
}

// The AI-scene simulation under a root folder of its own.
class AsdSimulation : public Leaf {
protected:
    void SetUp() override {
        Leaf::SetUp();
        ASSERT_TRUE(root.made());
        // Stops at data/vendor, so each test decides whether camera is a folder, a file or
        // missing.
        std::filesystem::create_directories(root.path() + "/data/vendor");
        qvplat::setSysRoot(root.path());
        init(node, "SplitTestInstance0");
    }
    void TearDown() override {
        // The root applies to the whole process and would otherwise send later tests into this
        // fixture's folder.
        qvplat::setSysRoot("");
    }

    static std::shared_ptr<QvMetadata> withScene(const AiSceneClsResult& scene) {
        auto meta = std::make_shared<QvMetadata>(false);
        uint8_t bytes[sizeof(scene)];
        // The tag holds the struct's raw bytes, so reader and writer must agree on its exact
        // layout.
        std::memcpy(bytes, &scene, sizeof(scene));
        meta->update(splittest::tagId("velora.ai.asd.algoSceneDetectedAIResult"), bytes, sizeof(bytes));
        return meta;
    }

    qvtest::TempFolder root{"qv_split_asd"};
    SplitNode node;
};

bool sameScene(const AiSceneClsResult& a, const AiSceneClsResult& b) {
    // Compares bytes, in line with how the record travels, so a field that is added later is
    // covered without a change here.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST_F(AsdSimulation, DumpMakesTheRequestFolderAndDumpsTheScene) {
    std::filesystem::create_directories(root.path() + "/data/vendor/camera");
    AiSceneClsResult scene;
    scene.first_result = 7;
    scene.first_confidence = 0.75f;
    scene.second_result = 3;
    scene.second_confidence = 0.125f;
    auto meta = withScene(scene);
    // True asks for a dump and false for reading back; the number ends up in the folder name. Only
    // camera exists beforehand, so the node has to make both tmp_asd and RequestID[17].
    node.simulationForASD(meta, true, 17);
    EXPECT_TRUE(std::filesystem::is_directory(root.path() + "/data/vendor/camera/tmp_asd/RequestID[17]"));
    ASSERT_EQ(node.asdDumps.size(), 1u);
    // The path is the one without the temporary root, which is applied only when the file system
    // is reached.
    EXPECT_EQ(node.asdDumps[0].path, "/data/vendor/camera/tmp_asd/RequestID[17]/simulation_AIResult.xml");
    EXPECT_TRUE(sameScene(node.asdDumps[0].result, scene));

    // Without the tag: zeros, and the folder that is already there is used.
    auto none = std::make_shared<QvMetadata>(false);
    node.simulationForASD(none, true, 17);
    ASSERT_EQ(node.asdDumps.size(), 2u);
    // A missing tag is logged as an error but does not stop the dump; a zeroed record is written
    // in its place.
    EXPECT_TRUE(sameScene(node.asdDumps[1].result, AiSceneClsResult()));
    EXPECT_EQ(countLines('E', "can not found tag \"velora.ai.asd.algoSceneDetectedAIResult\""), 1u);
}

TEST_F(AsdSimulation, FolderFailuresEndTheDump) {
    auto meta = withScene(AiSceneClsResult());
    // The camera folder is a file: tmp_asd cannot be made.
    std::ofstream(root.path() + "/data/vendor/camera") << "x";
    node.simulationForASD(meta, true, 5);
    EXPECT_EQ(countLines('E', "/data/vendor/camera/tmp_asd create fail"), 1u);

    // tmp_asd is a file: the request folder cannot be made.
    std::filesystem::remove(root.path() + "/data/vendor/camera");
    std::filesystem::create_directories(root.path() + "/data/vendor/camera");
    std::ofstream(root.path() + "/data/vendor/camera/tmp_asd") << "x";
    // The same request number again, but now the first level exists as a file, so the failure
    // moves one level down and the message names the request folder.
    node.simulationForASD(meta, true, 5);
    EXPECT_EQ(countLines('E', "filePath:/data/vendor/camera/tmp_asd/RequestID[5] create fail"), 1u);
    // Checked once for both attempts: neither may go on to the dump after its folder failed.
    EXPECT_TRUE(node.asdDumps.empty());
}

TEST_F(AsdSimulation, ReadBackWritesTheSceneWhenTheFileReads) {
    AiSceneClsResult scene;
    scene.first_result = 11;
    scene.second_confidence = 0.5f;
    node.asdReadValue = scene;

    auto meta = std::make_shared<QvMetadata>(false);
    node.simulationForASD(meta, false, 9);
    // Reading uses one fixed file directly under camera, not the per-request folder that the dump
    // writes to. A dumped file is therefore not picked up from where it was written.
    EXPECT_EQ(node.asdReadPath, "/data/vendor/camera/simulation_AIResult.xml");
    AiSceneClsResult got;
    EXPECT_FALSE(qvmeta::readRecord(meta, "velora.ai.asd.algoSceneDetectedAIResult", got));

    node.asdReadAnswer = true;
    node.simulationForASD(meta, false, 9);
    ASSERT_TRUE(qvmeta::readRecord(meta, "velora.ai.asd.algoSceneDetectedAIResult", got));
    EXPECT_TRUE(sameScene(got, scene));
    EXPECT_TRUE(node.asdDumps.empty());
}

}  // namespace

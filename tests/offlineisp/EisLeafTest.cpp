// The stabilisation leaf: its session modes, the enable decision, the
// requests it takes and the session metadata it writes.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "EisTestSupport.h"
#include "MetaRead.h"
#include "cameraopt/AlgoControllerAdapter.h"

namespace {

using eistest::EisNode;
using offcamtest::countLines;
using offcamtest::setInt;

constexpr uint32_t kCamera = 0;

// One row of the decision table. An empty optional leaves its tag unwritten, which differs from
// writing 0. `flag` goes to the controller adapter, and `nullMeta` passes no metadata at all, so
// the tag columns are then ignored.
struct EnableCase {
    const char* name;
    bool staticMeta;
    int32_t capability;  // < 0: tag absent
    uint32_t opMode;
    std::optional<int32_t> master;
    std::optional<int32_t> highTemp;
    int flag;
    std::optional<int32_t> liveShot;
    std::optional<int32_t> request;
    bool nullMeta;
    bool enabled;
    bool readsLiveTags;  // the "livephotoEnable" line
};

// Makes gtest print the row's name instead of the raw bytes of the struct.
void PrintTo(const EnableCase& c, std::ostream* os) { *os << c.name; }

// Read from top to bottom, the rows give the order of the rules. Without the capability the answer
// is no, even for master live photo. Master live photo then forces yes, also against flag 2. Flag
// 2 comes next and forces no. Of the rest, mode 0x8003 is enabled without looking at the live
// tags, while 0x8001, 0x8002 and 0x8005 follow the request tag: in "live_photo_mode_no_request"
// liveShot is 1 and request 0, and the answer is no.
const EnableCase kEnableCases[] = {
    {"no_static_metadata", false, 1, 0x8002, 1, {}, 0, {}, 1, false, false, false},
    {"capability_absent_master", true, -1, 0x8002, 1, {}, 0, {}, 1, false, false, false},
    {"capability_0_master", true, 0, 0x8002, 1, {}, 0, {}, 1, false, false, false},
    {"master_beats_bypass", true, 1, 0x8002, 1, 2, 2, {}, {}, false, true, false},
    {"master_whatever_temperature", true, 1, 0x8002, 1, 0, 2, {}, {}, false, true, false},
    {"bypass_flag", true, 1, 0x8002, 0, {}, 2, 1, 1, false, false, false},
    {"other_mode_without_tags", true, 1, 0x8003, {}, {}, 0, 0, 0, false, true, false},
    {"live_photo_mode_no_request", true, 1, 0x8002, {}, {}, 0, 1, 0, false, false, true},
    {"live_photo_mode_request", true, 1, 0x8002, {}, {}, 0, 0, 1, false, true, true},
    {"live_photo_mode_8001", true, 1, 0x8001, {}, {}, 1, {}, 1, false, true, true},
    {"live_photo_mode_8005_absent", true, 1, 0x8005, {}, {}, 0, {}, {}, false, false, true},
    {"null_frame_metadata", true, 1, 0x8002, {}, {}, 0, {}, {}, true, false, true},
};

class EisEnableTest : public ::testing::TestWithParam<EnableCase> {
protected:
    // The flag and the static metadata belong to the process, not to the node, so a row must not
    // leave them behind for the next test.
    void TearDown() override {
        cameraopt::AlgoControllerAdapter::setFlag(0);
        StaticMetadataWraper::getInstance().clear();
    }
};

TEST_P(EisEnableTest, DecidesInTheLeafOrder) {
    const EnableCase& c = GetParam();
    // Has to come before initNode, because the node settles its capability during initialize.
    eistest::setCapability(kCamera, c.staticMeta, c.capability);
    cameraopt::AlgoControllerAdapter::setFlag(c.flag);
    qvtest::FakeHost host;
    EisNode node;
    eistest::initNode(node, host, "Y2YEisInstance0", c.opMode);

    std::shared_ptr<QvMetadata> meta;
    if (!c.nullMeta) {
        meta = offcamtest::makeMeta();
        if (c.master) setInt(*meta, "com.velora.sessionparams.enableMasterLivePhoto", *c.master);
        if (c.highTemp) setInt(*meta, "com.velora.camera.masterLivePhoto.highTempStatus", *c.highTemp);
        if (c.liveShot) setInt(*meta, "com.velora.liveshot.enabled", *c.liveShot);
        if (c.request) setInt(*meta, "com.velora.ext.control.request.livephoto", *c.request);
    }
    // Drops the lines logged by initialize, so the count below covers isEnabled alone.
    qvdebug::LogCapture::instance().reset();
    EXPECT_EQ(node.isEnabled(qvtest::makeParams(meta)), c.enabled);

    size_t liveLines = 0;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        // rfind with position 0 matches only at the start of the text, so this is a prefix test.
        // It shows whether the decision got as far as the live tags or ended at an earlier rule.
        liveLines += line.text.rfind("livephotoEnable is ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(liveLines, c.readsLiveTags ? 1u : 0u);
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, EisEnableTest, ::testing::ValuesIn(kEnableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Walks one node through three decisions by changing the flag and the metadata between calls,
// which shows that both are read anew for each decision.
TEST(EisEnableLines, NameTheDecision) {
    eistest::setCapability(kCamera, true, 1);
    cameraopt::AlgoControllerAdapter::setFlag(2);
    qvtest::FakeHost host;
    EisNode node;
    qvdebug::LogCapture::instance().reset();
    eistest::initNode(node, host, "Y2YEisInstance0", 0x8002);
    EXPECT_EQ(countLines('I', "isLiveshotEISSupported: 1"), 1u);

    auto meta = offcamtest::makeMeta();
    // High temperature without master live photo does not force anything, so flag 2 still bypasses
    // the node.
    setInt(*meta, "com.velora.camera.masterLivePhoto.highTempStatus", 2);
    EXPECT_FALSE(node.isEnabled(qvtest::makeParams(meta)));
    EXPECT_EQ(countLines('I', "isMasterPhotoCase 0, isHighTemp 1"), 1u);
    EXPECT_EQ(countLines('I', "force bypass eis"), 1u);
    // The same metadata with this one tag added turns the answer round while the flag is still 2.
    setInt(*meta, "com.velora.sessionparams.enableMasterLivePhoto", 1);
    EXPECT_TRUE(node.isEnabled(qvtest::makeParams(meta)));
    EXPECT_EQ(countLines('I', "MasterLivePhotoCase, force enbale eis"), 1u);

    // With the flag left at 2 the bypass would end the decision before the live tags are read, and
    // the line checked below would not appear.
    cameraopt::AlgoControllerAdapter::setFlag(0);
    meta = offcamtest::makeMeta();
    setInt(*meta, "com.velora.liveshot.enabled", 7);
    EXPECT_FALSE(node.isEnabled(qvtest::makeParams(meta)));
    char line[96];
    // The message carries the node's address, so the expected text has to be built at run time.
    // The tag value 7 is logged as 1, and the absent request tag as 0.
    std::snprintf(line, sizeof(line), "livephotoEnable is 1, livephotoRequest is 0, addr: %p",
                  static_cast<void*>(&node));
    EXPECT_EQ(countLines('I', line), 1u);
    StaticMetadataWraper::getInstance().clear();
}

// Checks what initialize derives and stores. Process mode goes in as 0 and is kept as 6. The
// plug-in name goes into the node's own session settings, so the container the host passed in must
// still lack it afterwards.
TEST(EisSession, ModesCapabilityAndPluginName) {
    // The capability is given to camera 5 here, the id set in the create info below, so the lookup
    // has to use that id.
    eistest::setCapability(5, true, 1);
    qvtest::FakeHost host;
    EisNode node;
    CreateInfo info = qvtest::makeCreateInfo("Y2YEisInstance0", 0x8002, 0);
    info.logicalCameraId = 5;
    setInt(*info.sessionMetadata, "velora.app.module", 1);
    ASSERT_EQ(node.initialize(&info, host.nodeInterface()), 0);
    EXPECT_EQ(node.mCreateParams.processMode, 6u);
    EXPECT_EQ(node.mCreateParams.modeType, 22u);
    EXPECT_TRUE(node.isLiveshotEISSupported);

    std::string name;
    EXPECT_TRUE(qvmeta::readString(node.m_pSessionSettings, "com.velora.sarn2.chiOfflinePluginName", name));
    EXPECT_EQ(name, "Y2YEisInstance0");
    EXPECT_EQ(node.m_pSessionSettings->find("velora.operationmode.value").count, 0u);
    // The host's container stays as the host made it.
    EXPECT_EQ(info.sessionMetadata->find("com.velora.sarn2.chiOfflinePluginName").count, 0u);
    StaticMetadataWraper::getInstance().clear();
}

// An empty `out` with `outputPort` true is a port without images. With `outputPort` false the port
// itself is missing, and `out` is not used.
struct FormatCase {
    const char* name;
    std::optional<uint32_t> in;   // empty: port without image
    std::optional<uint32_t> out;
    bool outputPort;
    int answer;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Formats 34 and 35 are accepted here. Format 54, which the split leaf takes, is refused as an
// output.
const FormatCase kFormatCases[] = {
    {"yuv_to_blob", 35, 34, true, 0},
    {"blob_to_yuv", 34, 35, true, 0},
    {"yuv_to_yuv", 35, 35, true, 0},
    {"yuv_to_p010", 35, 54, true, -1},
    {"nv21_to_yuv", 17, 35, true, -1},
    {"empty_input_port", {}, 34, true, -1},
    {"empty_output_port", 35, {}, true, -1},
    {"no_output_port", 35, 34, false, -1},
};

class EisValidateTest : public ::testing::TestWithParam<FormatCase> {};

// The node is not initialised, so the answer has to come from the request alone.
TEST_P(EisValidateTest, TakesBlobAndFlexibleYuv) {
    const FormatCase& c = GetParam();
    EisNode node;
    ProcessRequestInfo req;
    // Creates the input port even when the row puts no image in it.
    req.inputs[0];
    // The comma operator keeps both steps under the one `if`: the image is added first, then its
    // format is set.
    if (c.in) req.inputs[0].push_back(ImageParams{}), req.inputs[0][0].format = *c.in;
    if (c.outputPort) {
        req.outputs[0];
        if (c.out) req.outputs[0].push_back(ImageParams{}), req.outputs[0][0].format = *c.out;
    }
    EXPECT_EQ(node.validateRequest(&req), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Table, EisValidateTest, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The V2 request carries its images in one `buffers` map instead of separate inputs and outputs.
// The image here has memory and metadata, so the answer 1 is not caused by an incomplete request.
TEST(EisInPlace, EveryRequestIsRefused) {
    eistest::setCapability(kCamera, true, 1);
    qvtest::FakeHost host;
    EisNode node;
    eistest::initNode(node, host, "Y2YEisInstance0", 0x8002);
    qvtest::ImageStore store;
    ProcessRequestInfoV2 req;
    req.frameNum = 3;
    ImageParams image = store.make({qvtest::kFormatYUV420, 64, 48});
    image.pMetadata = offcamtest::oneInputMeta();
    req.buffers[0].push_back(image);
    req.metadata = image.pMetadata;
    EXPECT_EQ(node.processRequest(&req), 1);
    StaticMetadataWraper::getInstance().clear();
}

}  // namespace

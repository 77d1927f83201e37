// The offline ISP base's input preparation and metadata differences: the
// host's private results of inputs, the per-frame output metadata, the wide
// camera's raw depth, the live-photo crop, the AI-camera guard, the output
// metadata update and the planner text in the EXIF record.
#include <gtest/gtest.h>

#include <cutils/properties.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "EisTestSupport.h"
#include "MetaRead.h"
#include "QvExifIntf.h"
#include "QvTags.h"
#include "adapter/QcomPostProcInfo.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineGainMap.h"

namespace {

using eistest::EisNode;
using offcamtest::countLines;
using offcamtest::loggingFunctions;
using offcamtest::nodePrefix;
using offcamtest::setInt;

// The settings of the whole program: the wide camera has its own raw depth.
const auto* const gSettings = ::testing::AddGlobalTestEnvironment(new offcamtest::SettingsRoot(
    R"({"manualRawBPP": 10, "manualRawWideBPP": 12})", "qv_isp_prepare"));

// Isolates the process-wide state these tests touch: the captured log, the log level, the static
// metadata and the committed EXIF records. Its image store outlives the nodes, which are locals of
// the test bodies.
class IspTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvdebug::LogCapture::instance().reset();
        qvdebug::LogCapture::instance().setCatchAnswer(1);  // quiet
        // The level is a global, so the old one is kept for TearDown. Debug level is needed
        // because some tests expect 'D' lines.
        mLevel = qvdebug::gQvCamLogLevel;
        qvdebug::gQvCamLogLevel = qvdebug::kLevelDebug;
    }
    void TearDown() override {
        qvdebug::gQvCamLogLevel = mLevel;
        qvdebug::LogCapture::instance().reset();
        // CropTest stores an active array for camera 0 here, which would otherwise reach the nodes
        // of later tests.
        StaticMetadataWraper::getInstance().clear();
        // The planner test expects exactly two records and picks them by index, so records of an
        // earlier test must not remain.
        QvExifMgr::clearCommittedRecords();
    }

    qvtest::FakeHost mHost;
    qvtest::ImageStore mStore;
    int mLevel = 0;
};

// ---- private results of inputs -------------------------------------------

enum class Record { None, Dead, FlagSet, MapHit, MapMiss };

struct PrivCase {
    const char* name;
    Record record;
    bool expectDefault;  // else the camera's entry, or null
    // Looked at before expectDefault when the expected pointer is chosen.
    bool expectNull;
    bool debugLine;
};

void PrintTo(const PrivCase& c, std::ostream* os) { *os << c.name; }

// An absent or dead record gives null without a debug line. A live record gives the line in any
// case, even when its flag suppresses the result. Without the flag the camera's own entry is used,
// and the default stands in when the camera has none.
const PrivCase kPrivCases[] = {
    {"no_record", Record::None, false, true, false},
    {"record_gone", Record::Dead, false, true, false},
    {"no_private_result_flag", Record::FlagSet, false, true, true},
    {"camera_entry", Record::MapHit, false, false, true},
    {"camera_missing_default", Record::MapMiss, true, false, true},
};

class PrivateResultTest : public IspTest, public ::testing::WithParamInterface<PrivCase> {};

TEST_P(PrivateResultTest, ComesFromTheHostRecord) {
    const PrivCase& c = GetParam();
    EisNode node;
    eistest::initNode(node, mHost, "Y2YEisInstance0", 0x8002);

    // Just the addresses of these two ints matter: they are distinct pointers that show which
    // source the result came from.
    int cameraEntry = 0;
    int defaultEntry = 0;
    auto record = std::make_shared<adapter::QcomPostProcInfo>();
    record->defaultPrivResult = &defaultEntry;
    // The image below is of camera 3, so an entry under 4 is a miss and leaves the default.
    // FlagSet keeps the entry under 3, which proves that the flag overrides a result that is
    // present.
    record->privResults[c.record == Record::MapMiss ? 4 : 3] = &cameraEntry;
    if (c.record == Record::FlagSet) record->flags = 0x01;

    ImageParams image = mStore.make({qvtest::kFormatYUV420, 64, 48});
    image.cameraId = 3;
    image.pMetadata = offcamtest::oneInputMeta();
    if (c.record != Record::None) image.postProcInfo = record;
    // Must follow the assignment to the image: the image then refers to a record that has ceased
    // to exist, unlike the None case, where it never had one.
    if (c.record == Record::Dead) record.reset();

    PortImages inputs;
    inputs[0].push_back(image);
    PostProcProcessParams params;
    params.frameNum = 7;
    std::shared_ptr<QvMetadata> inputMeta;
    QvExifMgr::QvExifIntf exif("offlineISP");
    node.prepareInput(inputs, params, inputMeta, nullptr, 0, 7, exif);

    ASSERT_EQ(params.inputs.count(0), 1u);
    ASSERT_EQ(params.inputs[0].size(), 1u);
    void* expected = c.expectNull ? nullptr : c.expectDefault ? &defaultEntry : &cameraEntry;
    EXPECT_EQ(params.inputs[0][0].privPhyResult, expected);
    EXPECT_EQ(params.inputs[0][0].reserved72, 0u);
    // The container is handed out through the reference argument and must be the image's own, not
    // a copy.
    EXPECT_EQ(inputMeta, image.pMetadata);

    // Each line once, under the operation's name.
    const std::vector<std::string> once{"prepareInput"};
    char line[320];
    std::snprintf(line, sizeof(line), "%s frame:7 ref Input[0][0] tuningBuffer:%p",
                  nodePrefix("Y2YEisInstance0", &node).c_str(), static_cast<void*>(record.get()));
    // loggingFunctions yields the name of the function behind each matching line, so comparing
    // with a one-element list checks the count and the origin together.
    EXPECT_EQ(loggingFunctions('D', line), c.debugLine ? once : std::vector<std::string>{});
    std::snprintf(line, sizeof(line),
                  "%s frame:7 Input[0][0] 64x48, fmt=35, phHandle=%p, fd=%d, bufType=0, cameraId=3, pMetadata=%p, privPhyResult=%p, processCameraId=3",
                  nodePrefix("Y2YEisInstance0", &node).c_str(), image.phHandle, image.fd[0],
                  static_cast<void*>(image.pMetadata.get()), expected);
    EXPECT_EQ(loggingFunctions('I', line), once) << line;
    EXPECT_EQ(loggingFunctions('I', "[Y2YEisInstance0] update multiframe input num:-1"), once);
    // The input count is not handed to the pipeline as a tag of its own here.
    EXPECT_EQ(image.pMetadata->find("com.qti.chi.OfflineCamera.NumHWInputFrames").count, 0u);

    // With None the image never received the record, and with Dead it is already gone, so neither
    // has a lifetime to check.
    if (c.record != Record::None && c.record != Record::Dead) {
        // The library reads the pointer during the process call: the node
        // keeps the host's record alive until then.
        std::weak_ptr<adapter::QcomPostProcInfo> watch = record;
        // Drops the test's own references: this pointer, the image's and the one in the input map.
        // The record can then survive just through what prepareInput kept; otherwise privPhyResult
        // would point into freed data.
        record.reset();
        image.postProcInfo.reset();
        inputs.clear();
        EXPECT_FALSE(watch.expired());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PrivateResultTest, ::testing::ValuesIn(kPrivCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- outputs ---------------------------------------------------------------

TEST_F(IspTest, OutputsCarryTheirImagesMetadataAndTheFirstIsKeptPerFrame) {
    EisNode node;
    eistest::initNode(node, mHost, "Y2YEisInstance0", 0x8002);
    PortImages outputs;
    ImageParams first = mStore.make({qvtest::kFormatYUV420, 64, 48});
    // pBuffer is set by hand here and for the second image. It is what separates them from
    // noBuffer below, which has a handle and metadata but no pBuffer.
    first.pBuffer = first.phHandle = first.plane[0];
    first.fd[0] = 9;
    first.bufType = 2;
    first.pMetadata = offcamtest::makeMeta(1);
    ImageParams second = mStore.make({qvtest::kFormatImplDefined, 32, 24});
    second.pBuffer = second.phHandle = second.plane[0];
    second.pMetadata = offcamtest::makeMeta(2);
    second.pPhyCamMetadata = offcamtest::makeMeta(3);  // the physical camera's wins
    ImageParams noBuffer = mStore.make({qvtest::kFormatYUV420, 16, 16});
    noBuffer.phHandle = noBuffer.plane[0];
    noBuffer.pMetadata = offcamtest::makeMeta(4);
    outputs[1].push_back(first);
    outputs[2].push_back(second);
    outputs[5].push_back(noBuffer);
    // operator[] inserts the port with an empty list, so the map has four ports while three
    // descriptions are expected.
    outputs[6];  // a port without images is not described

    PostProcProcessParams params;
    params.frameNum = 11;
    // Placed in advance to show that prepareOutput replaces an entry of the same frame instead of
    // keeping it.
    node.mOutputMeta[11] = offcamtest::makeMeta(9);  // an earlier entry of the frame
    node.prepareOutput(outputs, params);

    ASSERT_EQ(params.outputs.size(), 3u);
    const PostProcBufferParams& a = params.outputs.at(1);
    EXPECT_EQ(a.pMetadata, first.pMetadata);
    EXPECT_EQ(a.phHandle, first.phHandle);
    EXPECT_EQ(a.fd, 9);
    EXPECT_EQ(a.bufType, 2u);
    EXPECT_EQ(a.port, 1u);
    EXPECT_EQ(a.privPhyResult, nullptr);
    EXPECT_EQ(a.cameraId, 0u);
    EXPECT_EQ(a.bpp, 0u);
    EXPECT_EQ(params.outputs.at(2).pMetadata, second.pPhyCamMetadata);
    EXPECT_EQ(params.outputs.at(2).format, qvtest::kFormatImplDefined);
    const PostProcBufferParams& c = params.outputs.at(5);
    // An image without pBuffer is still described, with its size, but its metadata and handle are
    // withheld although the image has both.
    EXPECT_EQ(c.pMetadata, nullptr);
    EXPECT_EQ(c.phHandle, nullptr);
    EXPECT_EQ(c.width, 16u);
    ASSERT_EQ(node.mOutputMeta.count(11), 1u);
    // The entry kept for the frame is that of port 1, neither the old one nor the metadata of
    // ports 2 or 5. updateOutputMetadata later looks it up by frame number.
    EXPECT_EQ(node.mOutputMeta[11], first.pMetadata);

    char line[128];
    // "(nil)" is how glibc prints a null pointer with %p, so the expected text depends on that
    // library.
    std::snprintf(line, sizeof(line), "%s frame:11 output:1 QvMeta:%p privPhyResult:(nil)",
                  nodePrefix("Y2YEisInstance0", &node).c_str(),
                  static_cast<void*>(first.pMetadata.get()));
    EXPECT_EQ(countLines('I', line), 1u);
    std::snprintf(line, sizeof(line), "%s frame:11 output:1 64x48, fmt=35, phHandle=%p, fd=9, bufType=2",
                  nodePrefix("Y2YEisInstance0", &node).c_str(), first.phHandle);
    EXPECT_EQ(countLines('I', line), 1u);
}

// ---- bits per pixel --------------------------------------------------------

TEST_F(IspTest, TheWideCameraHasItsOwnManualRawDepth) {
    // Same format and instance, differing in the framework camera: camera 1 gets manualRawWideBPP,
    // 12, and camera 2 gets manualRawBPP, 10, both from the settings at the top.
    for (uint32_t camera : {1u, 2u}) {
        EisNode node;
        eistest::initNode(node, mHost, "BayerRaw2YuvInstance0", 0x900D, camera);
        EXPECT_EQ(node.getBpp(qvtest::kFormatYUV420, offcamtest::makeMeta(), false),
                  camera == 1 ? 12 : 10)
            << "framework camera " << camera;
    }
    // Clears the lines of the loop above, since the scan below goes through everything that was
    // caught.
    qvdebug::LogCapture::instance().reset();
    EisNode other;
    eistest::initNode(other, mHost, "Y2YEisInstance0", 0x8002, 1);
    // The format's depth equals the wide camera's setting, both 12, so the number alone does not
    // tell them apart. The scan for "bpp:" adds that no such line was logged.
    EXPECT_EQ(other.getBpp(38, offcamtest::makeMeta(), false), 12);  // the format's own
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        EXPECT_EQ(line.text.find("bpp:"), std::string::npos) << line.text;
    }
}

// ---- crop region -----------------------------------------------------------

struct CropCase {
    const char* name;
    uint32_t opMode;
    bool multiCamera;
    bool snapshotCrop;
    // Empty means the tag is not written at all, while 0 writes it as off. Both are logged as
    // enableLivePhoto:0.
    std::optional<int32_t> liveShot;
    float zoom;
    // Left, top, width and height, in the order of the Android crop region.
    int32_t crop[4];
};

void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

// With several cameras the snapshot crop is used unless the mode is 0x8002 and live photo is on;
// then, or without a snapshot crop, the whole 4000x3000 applies. With a single camera the zoom
// gives a centred region: 4000/2 = 2000 wide and 3000/2 = 1500 high, so left is (4000-2000)/2 =
// 1000 and top is (3000-1500)/2 = 750.
const CropCase kCropCases[] = {
    {"live_photo_whole_reference", 0x8002, true, true, 1, 2.0f, {0, 0, 4000, 3000}},
    {"live_photo_other_mode_keeps_snapshot", 0x8001, true, true, 1, 2.0f, {100, 200, 2000, 1500}},
    {"no_live_photo_keeps_snapshot", 0x8002, true, true, 0, 2.0f, {100, 200, 2000, 1500}},
    {"live_photo_single_camera_zoom", 0x8002, false, true, 1, 2.0f, {1000, 750, 2000, 1500}},
    {"multi_camera_without_snapshot", 0x8001, true, false, {}, 2.0f, {0, 0, 4000, 3000}},
};

class CropTest : public IspTest, public ::testing::WithParamInterface<CropCase> {};

TEST_P(CropTest, WritesTheCropOfTheFrame) {
    const CropCase& c = GetParam();
    auto staticMeta = offcamtest::makeMeta();
    const int32_t active[4] = {0, 0, 4000, 3000};
    staticMeta->update(ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, active, 4);
    // Stored under id 0 although the node is made for framework camera 2, so the reference size
    // must be found through camera 0, while the log line below names camera 2.
    StaticMetadataWraper::getInstance().setStaticMetadata(0, staticMeta);
    EisNode node;
    eistest::initNode(node, mHost, "Y2YEisInstance0", c.opMode, 2);

    auto request = offcamtest::makeMeta();
    // The zoom ratio is put into the request's metadata and not into the image's, yet the
    // resulting crop is read from the image.
    request->update(ANDROID_CONTROL_ZOOM_RATIO, &c.zoom, 1);
    auto image = offcamtest::makeMeta();
    if (c.multiCamera) setInt(*image, "com.qti.chi.multicamerainfo.MultiCameraIds", 0);
    if (c.snapshotCrop) {
        const int32_t snap[4] = {100, 200, 2000, 1500};
        image->update(offcamtest::tagId("velora.snapshot.cropRegion"), snap, 4);
    }
    if (c.liveShot) setInt(*image, "com.velora.liveshot.enabled", *c.liveShot);
    node.updateInputMatadata(request, image, 1920, 1080, 0);

    int32_t crop[4] = {};
    ASSERT_TRUE(qvmeta::readArray(image, ANDROID_SCALER_CROP_REGION, crop, 4));
    EXPECT_EQ(std::vector<int32_t>(crop, crop + 4), std::vector<int32_t>(c.crop, c.crop + 4));
    // The zoom ratio is read for every frame, first.
    EXPECT_EQ(countLines('I', "get zoomratio: 2.000000"), 1u);
    char line[96];
    std::snprintf(line, sizeof(line), "opMode:%d zoomRatio:2.000000 camId:2 enableLivePhoto:%d",
                  static_cast<int>(c.opMode), c.liveShot.value_or(0));
    // This line belongs to the multi-camera path, so the single-camera row must not log it.
    EXPECT_EQ(countLines('I', line), c.multiCamera ? 1u : 0u);
    // The shared crop step logs the region as this updater's line.
    EXPECT_EQ(offcamtest::loggingPlaces('I', "cropRegion="),
              std::vector<std::string>{
                  "plugins/offlineisp/base/OfflineISPBaseMeta.cpp updateInputMatadata"});
    std::string name;
    // The plugin name must reach both containers, the image's and the request's.
    EXPECT_TRUE(qvmeta::readString(image, "com.velora.sarn2.chiOfflinePluginName", name));
    EXPECT_TRUE(qvmeta::readString(request, "com.velora.sarn2.chiOfflinePluginName", name));
    EXPECT_EQ(image->find("velora.operationmode.value").count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, CropTest, ::testing::ValuesIn(kCropCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- AI camera --------------------------------------------------------------

TEST_F(IspTest, AiCameraSkipsANullOrEmptyContainer) {
    EisNode node;
    eistest::initNode(node, mHost, "Y2YEisInstance0", 0x8002);
    const std::string warning = nodePrefix("Y2YEisInstance0", &node) + " Input metadata is NULL!";
    // Clears what initialisation logged, so the two warnings counted are those of the null and the
    // empty container.
    qvdebug::LogCapture::instance().reset();
    node.updateMetaForAICam(nullptr, "test", 0);
    auto empty = std::make_shared<QvMetadata>(false);
    node.updateMetaForAICam(empty, "test", 0);
    EXPECT_EQ(countLines('W', warning), 2u);
    // The guard has to act before the first write: a tag added to the empty container would make
    // it non-empty.
    EXPECT_TRUE(empty->isEmpty());
    auto meta = offcamtest::makeMeta();
    node.updateMetaForAICam(meta, "test", 0);
    // The count stays at two for a usable container, which receives the AI-camera tag instead.
    EXPECT_EQ(countLines('W', warning), 2u);
    EXPECT_EQ(meta->find("com.velora.AICamera.enable").count, 1u);
}

// ---- output metadata update ---------------------------------------------------

class StepNode : public EisNode {
public:
    // Switches the lens-shading step on, so it appears first in the recorded sequence whenever the
    // steps run.
    bool needLSCSimulation() override { return true; }
    void simulationForLSC(std::shared_ptr<QvMetadata>& meta, bool dump) override {
        record("LSC", meta, dump);
    }
    void simulationForASD(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t) override {
        record("ASD", meta, dump);
    }
    void simulationForFaceASD(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t) override {
        record("Face", meta, dump);
    }
    void simulationForAstralMode(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t) override {
        record("Astral", meta, dump);
    }
    void record(const char* step, const std::shared_ptr<QvMetadata>& meta, bool dump) {
        // Appends the step with "+" for a dump and "-" for a replay, separated by blanks, so a
        // full dump reads "LSC+ ASD+ Face+ Astral+".
        steps += std::string(steps.empty() ? "" : " ") + step + (dump ? "+" : "-");
        seen = meta;
        // The update holds the output-metadata lock all along.
        heldLock = !mOutputMetaLock.try_lock();
        if (!heldLock) mOutputMetaLock.unlock();
    }
    std::string steps;
    std::shared_ptr<QvMetadata> seen;
    bool heldLock = false;
};

struct OutputCase {
    const char* name;
    const char* readback;
    bool entry;
    bool nullEntry;
    const char* steps;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// Readback "2" runs the steps as a dump, "1" as a replay and "0" not at all. A frame without an
// entry and one with a null entry end alike: no step, even in dump mode, and one error line.
const OutputCase kOutputCases[] = {
    {"dump", "2", true, false, "LSC+ ASD+ Face+ Astral+"},
    {"read_back", "1", true, false, "LSC- ASD- Face- Astral-"},
    {"off", "0", true, false, ""},
    {"never_recorded", "2", false, false, ""},
    {"recorded_null", "2", true, true, ""},
};

class OutputMetaTest : public IspTest, public ::testing::WithParamInterface<OutputCase> {
protected:
    void TearDown() override {
        property_set("persist.vendor.camlog.readback", "0");
        // Follows property_set here and in the test body, so that the readback setting is taken
        // afresh from the new text. Without it, this suite's last value could carry over into
        // other tests.
        offcam::readbackProperty().resetForTest();
        IspTest::TearDown();
    }
};

TEST_P(OutputMetaTest, ConsumesTheFramesEntry) {
    const OutputCase& c = GetParam();
    property_set("persist.vendor.camlog.readback", c.readback);
    offcam::readbackProperty().resetForTest();
    StepNode node;
    eistest::initNode(node, mHost, "Y2YEisInstance0", 0x8002);
    auto meta = offcamtest::makeMeta();
    // Assigning nullptr still creates the key, which makes "recorded_null" a different state from
    // "never_recorded".
    if (c.entry) node.mOutputMeta[5] = c.nullEntry ? nullptr : meta;
    node.mOutputMeta[6] = offcamtest::makeMeta();  // another frame's

    PostProcProcessParams params;
    params.frameNum = 5;
    node.updateOutputMetadata(params);
    EXPECT_EQ(node.steps, c.steps);
    if (!node.steps.empty()) {
        EXPECT_EQ(node.seen, meta);
        EXPECT_TRUE(node.heldLock);
    }
    // The entry goes in every case, also when readback is off or the pointer is null, so the map
    // does not grow with the frames. For a frame never recorded, the lookup must not leave an
    // empty entry behind.
    EXPECT_EQ(node.mOutputMeta.count(5), 0u);
    EXPECT_EQ(node.mOutputMeta.count(6), 1u);
    const bool failed = !c.entry || c.nullEntry;
    EXPECT_EQ(countLines('E', nodePrefix("Y2YEisInstance0", &node) +
                                  " frame:5 output:0 update failed, due to NULL QvMeta"),
              failed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, OutputMetaTest, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- gain-map planner text -------------------------------------------------

TEST_F(IspTest, PlannerTextGoesIntoTheExifRecordWithoutItsWrapper) {
    EisNode node;
    eistest::initNode(node, mHost, "Y2YEisInstanceGainmap0", 0x8002);
    // Backing memory for the 16x8 image, one 16-bit sample per pixel, hence the stride of 32
    // bytes. The images just point into it, so it is declared outside the lambda and lives to the
    // end of the test.
    std::vector<uint16_t> pixels(16 * 8, 2730);
    auto makeImages = [&](bool aec) {
        std::vector<ImageParams> images(1);
        ImageParams& image = images[0];
        image.format = 38;
        image.width = 16;
        image.height = 8;
        image.stride = 32;
        image.scanline = 8;
        image.planeCount = 1;
        image.plane[0] = reinterpret_cast<uint8_t*>(pixels.data());
        image.pMetadata = offcamtest::makeMeta();
        if (aec) {
            offcam::AECFrameControl record;
            // The record is stored byte for byte, so the fields not set below must hold a defined
            // value, zero.
            std::memset(&record, 0, sizeof(record));
            record.luxIndex = 300.0f;
            record.adrcGain = 1.5f;
            record.predGain = 3.0f;
            // The structure travels as a byte array, so the count is its size in bytes.
            image.pMetadata->updateRaw(
                offcamtest::tagId("com.qti.stats.internal.perFrame.frameControl.AECFrameControl"),
                TYPE_BYTE, &record, sizeof(record));
        }
        return images;
    };

    {
        auto images = makeImages(true);
        // One EXIF object per image, committed before the next is made. The record with AEC data
        // is therefore the first in the committed list and the one without it the second.
        QvExifMgr::QvExifIntf exif("offlineISP");
        node.updateMetaForGainMap(images, nullptr, exif);
        exif.commit(1);
    }
    {
        auto images = makeImages(false);
        QvExifMgr::QvExifIntf exif("offlineISP");
        node.updateMetaForGainMap(images, nullptr, exif);
        exif.commit(2);
    }
    const auto records = QvExifMgr::committedRecords();
    ASSERT_EQ(records.size(), 2u);
    const QvExifMgr::ExifValue* text = records[0].find("gainmap");
    ASSERT_NE(text, nullptr);
    // std::get throws if the value is not held as a string, so a wrong type fails the test here.
    const std::string& value = std::get<std::string>(*text);
    // rfind with position 0 matches at the start or not at all, which makes it a prefix test. The
    // adrcGain of 1.5 appears with two decimals, as 1.50.
    EXPECT_EQ(value.rfind("Pre(adrc=1.50);", 0), 0u) << value;
    EXPECT_EQ(value.find("gainmap{"), std::string::npos) << value;
    EXPECT_NE(value.find("Final(dg="), std::string::npos) << value;
    // Ending in ';' shows that the closing part of the wrapper is gone too, not just the opening
    // "gainmap{".
    EXPECT_EQ(value.back(), ';') << value;
    // Without the frame's AEC record there is no text.
    EXPECT_EQ(records[1].find("gainmap"), nullptr);
    // No AE compensation step anywhere: a warning in this base.
    EXPECT_EQ(countLines('W', "[Y2YEisInstanceGainmap0] can't find AE Comp step, cam=0"), 2u);
    // Two warnings, one for each updateMetaForGainMap call, and none at error level: a missing AE
    // compensation step does not stop the first image from getting its text.
    EXPECT_EQ(countLines('E', "[Y2YEisInstanceGainmap0] can't find AE Comp step, cam=0"), 0u);
}

}  // namespace

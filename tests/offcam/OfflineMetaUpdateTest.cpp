// Input metadata updaters on the shared code: crop, AI camera, plug-in name,
// stream format record and colour-filter pattern.
#include <gtest/gtest.h>

#include <ostream>

#include <cutils/properties.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "OfflineTestSupport.h"
#include "StaticMetadataWraper.h"
#include "offcamplugin/base/OfflineMetaUpdate.h"
#include "qvplat/PropertyStore.h"

namespace {

using offtest::get;
using offtest::makeMeta;
using offtest::set;

// CropTest registers static metadata under this id. NullRequestMetadataReadsAsNoZoom passes 99
// instead, for which nothing is registered.
constexpr uint32_t kCamera = 7;

const offcam::NodeRef kNode{"TestInstance0", nullptr, 0x8001};

// The last two values are a width and a height, not a right and bottom edge: {1000, 750, 2000,
// 1500} ends at x 3000 and y 2250.
struct Rect {
    int32_t x, y, w, h;
};

// One row holds the inputs first and the expected output last, from refW on. An empty optional
// means the tag is not written at all, which is a different case from writing 0.
struct CropCase {
    const char* name;
    std::optional<Rect> activeArray;  // static metadata of the camera; none: no static metadata
    bool shortActiveArray;            // the active array holds two values only
    int width, height;                // the image's
    std::optional<float> zoom;        // request
    std::optional<int32_t> disableZoomCrop;  // request
    bool multiCamera;
    std::optional<Rect> snapshotCrop;
    bool dsac;
    bool updateCrop;
    int32_t refW, refH;
    Rect crop;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr Rect kSensor{0, 0, 4000, 3000};

// Zoom 2 on 4000 x 3000 gives 2000 x 1500 at ((4000 - 2000) / 2, (3000 - 1500) / 2) = (1000, 750).
// Zoom 3 truncates 1333.3 to 1333. Zoom below 1, NaN and infinity keep the full area, while 1e30
// shrinks it to nothing at the centre. A multi-camera image uses the snapshot crop and ignores the
// zoom; negative parts become 0. With dsac that crop becomes a centred 3636 x 2727: (4000 - 3636)
// / 2 = 182 and (3000 - 2727) / 2 = 136. A zero width is left as it is.
const CropCase kCropCases[] = {
    {"zoom_2", kSensor, false, 1920, 1080, 2.0f, {}, false, {}, false, true, 4000, 3000, {1000, 750, 2000, 1500}},
    {"zoom_below_1", kSensor, false, 1920, 1080, 0.6f, {}, false, {}, false, true, 4000, 3000, {0, 0, 4000, 3000}},
    {"zoom_3_truncates", kSensor, false, 1920, 1080, 3.0f, {}, false, {}, false, true, 4000, 3000, {1333, 1000, 1333, 1000}},
    {"no_zoom", kSensor, false, 1920, 1080, {}, {}, false, {}, false, true, 4000, 3000, {0, 0, 4000, 3000}},
    {"zoom_nan", kSensor, false, 1920, 1080, kNaN, {}, false, {}, false, true, 4000, 3000, {0, 0, 4000, 3000}},
    {"zoom_inf", kSensor, false, 1920, 1080, kInf, {}, false, {}, false, true, 4000, 3000, {0, 0, 4000, 3000}},
    {"zoom_huge", kSensor, false, 1920, 1080, 1e30f, {}, false, {}, false, true, 4000, 3000, {2000, 1500, 0, 0}},
    {"multicam_snapshot", kSensor, false, 1920, 1080, 2.0f, {}, true, Rect{100, 50, 2000, 1500}, false, true, 4000, 3000, {100, 50, 2000, 1500}},
    {"multicam_snapshot_dsac", kSensor, false, 1920, 1080, {}, {}, true, Rect{100, 50, 2000, 1500}, true, true, 4000, 3000, {182, 136, 3636, 2727}},
    {"multicam_without_snapshot", kSensor, false, 1920, 1080, 2.0f, {}, true, {}, false, true, 4000, 3000, {0, 0, 4000, 3000}},
    {"snapshot_width_0_dsac", kSensor, false, 1920, 1080, {}, {}, true, Rect{100, 50, 0, 1500}, true, true, 4000, 3000, {100, 50, 0, 1500}},
    {"snapshot_negative", kSensor, false, 1920, 1080, {}, {}, true, Rect{-5, 10, 2000, -1}, false, true, 4000, 3000, {0, 10, 2000, 0}},
    {"zoom_dsac", kSensor, false, 1920, 1080, 2.0f, {}, false, {}, true, true, 4000, 3000, {1000, 750, 2000, 1500}},
    {"hook_off", kSensor, false, 1920, 1080, 2.0f, {}, false, {}, false, false, 4000, 3000, {0, 0, 4000, 3000}},
    {"hook_off_dsac", kSensor, false, 1920, 1080, 2.0f, {}, true, Rect{100, 50, 2000, 1500}, true, false, 4000, 3000, {0, 0, 4000, 3000}},
    {"no_static_meta", {}, false, 1920, 1080, 2.0f, {}, false, {}, false, true, 1920, 1080, {480, 270, 960, 540}},
    {"short_active_array", kSensor, true, 1920, 1080, 2.0f, {}, false, {}, false, true, 1920, 1080, {480, 270, 960, 540}},
    {"disable_zoom_crop_copied", kSensor, false, 1920, 1080, {}, 1, false, {}, false, true, 4000, 3000, {0, 0, 4000, 3000}},
};

// The static metadata sits in a singleton. Without the clear, no_static_meta could find the sensor
// that an earlier case registered under kCamera.
class CropTest : public ::testing::TestWithParam<CropCase> {
protected:
    void TearDown() override { StaticMetadataWraper::getInstance().clear(); }
};

TEST_P(CropTest, WritesReferenceAndCropRegion) {
    const CropCase& c = GetParam();
    if (c.activeArray) {
        auto staticMeta = std::make_shared<QvMetadata>(false);
        const Rect& a = *c.activeArray;
        // Two values in place of four make the active array unusable. The reference then falls
        // back to the image size, so zoom 2 on 1920 x 1080 gives 960 x 540 at (480, 270).
        if (c.shortActiveArray) {
            const int32_t two[2] = {a.w, a.h};
            staticMeta->updateRaw(ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, TYPE_INT32, two, 2);
        } else {
            set<int32_t>(*staticMeta, ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, {a.x, a.y, a.w, a.h});
        }
        StaticMetadataWraper::getInstance().setStaticMetadata(kCamera, staticMeta);
    }
    auto request = makeMeta();
    // Zoom and DisableZoomCrop go into the request container; the tags about cameras, snapshot
    // crop and dsac go into the image container, which also receives the results.
    if (c.zoom) set<float>(*request, ANDROID_CONTROL_ZOOM_RATIO, {*c.zoom});
    if (c.disableZoomCrop) {
        set<int32_t>(*request, "org.quic.camera2.ref.cropsize.DisableZoomCrop", {*c.disableZoomCrop});
    }
    // makeMeta() and not a bare QvMetadata, since the updater answers false for an empty image
    // container.
    auto image = makeMeta();
    // The presence of this tag with two camera ids is what makes the image a multi-camera one
    // here.
    if (c.multiCamera) set<int32_t>(*image, "com.qti.chi.multicamerainfo.MultiCameraIds", {0, 2});
    if (c.snapshotCrop) {
        const Rect& s = *c.snapshotCrop;
        set<int32_t>(*image, "velora.snapshot.cropRegion", {s.x, s.y, s.w, s.h});
    }
    // Written only when on, so the other cases also show that a missing tag counts as off.
    if (c.dsac) set<uint8_t>(*image, "velora.bokeh.dsacenable", {1});

    ASSERT_TRUE(offcam::updateInputCropMeta(kNode, request, image, c.width, c.height, kCamera,
                                            c.updateCrop));

    EXPECT_EQ(get<int32_t>(*image, ANDROID_SCALER_CROP_REGION),
              (std::vector<int32_t>{c.crop.x, c.crop.y, c.crop.w, c.crop.h}));
    EXPECT_EQ(get<int32_t>(*image, "org.quic.camera2.ref.cropsize.RefCropSize"),
              (std::vector<int32_t>{c.refW, c.refH}));
    // The value is copied from the request to the image. Where the request has none, the empty
    // vector checks that no tag appears in the image either.
    EXPECT_EQ(get<int32_t>(*image, "org.quic.camera2.ref.cropsize.DisableZoomCrop"),
              c.disableZoomCrop ? std::vector<int32_t>{*c.disableZoomCrop} : std::vector<int32_t>{});
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CropTest, ::testing::ValuesIn(kCropCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty image container and a null one both give false, and the empty one must stay empty: no
// partial crop data is written.
TEST(CropMetaTest, MissingImageMetadataWritesNothing) {
    auto request = makeMeta();
    auto empty = std::make_shared<QvMetadata>(false);
    EXPECT_FALSE(offcam::updateInputCropMeta(kNode, request, empty, 100, 100, kCamera, true));
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(offcam::updateInputCropMeta(kNode, request, nullptr, 100, 100, kCamera, true));
}

// Camera 99 has no static metadata, so the reference is the image size, and without a request
// there is no zoom. The crop is therefore the full 640 x 480.
TEST(CropMetaTest, NullRequestMetadataReadsAsNoZoom) {
    auto image = makeMeta();
    ASSERT_TRUE(offcam::updateInputCropMeta(kNode, nullptr, image, 640, 480, 99, true));
    EXPECT_EQ(get<int32_t>(*image, ANDROID_SCALER_CROP_REGION), (std::vector<int32_t>{0, 0, 640, 480}));
}

struct AiCase {
    const char* name;
    uint32_t flag;
    const char* property;  // null: unset
    uint8_t appModule;
    uint8_t enable;
};

void PrintTo(const AiCase& c, std::ostream* os) { *os << c.name; }

// The app module is decided first: 182, 186, 188 and 205 give 0 whatever flag or property say.
// Next comes the property, unless it is unset or -1, cut to its low byte: 258 is 0x102 and gives
// 2. Last comes bit 0 of the flag, so flag 2 gives 0.
const AiCase kAiCases[] = {
    {"flag_on", 1, nullptr, 0, 1},
    {"flag_off", 0, nullptr, 0, 0},
    {"flag_bit_0_only", 2, nullptr, 0, 0},
    {"module_186_switches_off", 1, nullptr, 186, 0},
    {"module_182", 1, nullptr, 182, 0},
    {"module_188", 1, nullptr, 188, 0},
    {"module_205", 1, nullptr, 205, 0},
    {"property_on_beats_flag", 0, "1", 12, 1},
    {"property_off_beats_flag", 1, "0", 12, 0},
    {"property_minus_1_keeps_flag", 1, "-1", 0, 1},
    {"property_low_byte", 0, "258", 0, 2},
    {"module_beats_property", 0, "1", 188, 0},
};

// The property is read once and then kept, so clearing the store is not enough. The kept value has
// to be dropped as well, before and after each test, or one case would decide the next.
class AiCameraTest : public ::testing::TestWithParam<AiCase> {
protected:
    void SetUp() override {
        property_clear_all();
        offcam::aiCameraProperty().resetForTest();
    }
    void TearDown() override {
        property_clear_all();
        offcam::aiCameraProperty().resetForTest();
    }
};

TEST_P(AiCameraTest, WritesTheSwitchByte) {
    const AiCase& c = GetParam();
    // Set before the update call, since the first read is the one that counts.
    if (c.property) property_set("persist.vendor.algoengine.postproc.aicam", c.property);
    auto meta = makeMeta();
    offcam::updateMetaForAICam(kNode, c.flag, meta, "test", c.appModule);
    EXPECT_EQ(get<uint8_t>(*meta, "com.velora.AICamera.enable"), std::vector<uint8_t>{c.enable});
}

INSTANTIATE_TEST_SUITE_P(Cases, AiCameraTest, ::testing::ValuesIn(kAiCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Flag and module are 0, so the answer 1 can only come from the property. The second call still
// gives 1 after the store has changed to 0. The test takes no parameter, which is why it is a
// TEST_F and must not call GetParam().
TEST_F(AiCameraTest, PropertyIsReadOnceAndKept) {
    property_set("persist.vendor.algoengine.postproc.aicam", "1");
    EXPECT_EQ(offcam::aiCameraEnable(0, 0), 1);
    property_set("persist.vendor.algoengine.postproc.aicam", "0");
    EXPECT_EQ(offcam::aiCameraEnable(0, 0), 1);
}

TEST(PluginNameTest, WritesTheNameIntoNonEmptyContainersOnly) {
    auto meta = makeMeta();
    offcam::updatePluginName(kNode, meta);
    const std::vector<uint8_t> name = get<uint8_t>(*meta, "com.velora.sarn2.chiOfflinePluginName");
    ASSERT_FALSE(name.empty());
    // The comparison reads up to a terminating zero, so the stored bytes have to include one.
    EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "TestInstance0");

    auto empty = std::make_shared<QvMetadata>(false);
    offcam::updatePluginName(kNode, empty);
    EXPECT_TRUE(empty->isEmpty());
    // There is nothing to compare for a null container; the test passes if the call returns.
    offcam::updatePluginName(kNode, nullptr);
}

// The record is 100 bytes long. The value goes into 32-bit word 0 and 44 into word 3, at byte
// offset 3 * 4 = 12. The whole record is compared, so a stray byte anywhere else fails too.
TEST(StreamFormatInfoTest, RecordCarriesTheValueAnd44) {
    auto meta = makeMeta();
    offcam::updateStreamFormatInfo(kNode, meta, 0x1234);
    const std::vector<uint8_t> bytes = get<uint8_t>(*meta, "org.quic.camera2.streamconfigs.StreamFormatInfo");
    ASSERT_EQ(bytes.size(), 100u);
    std::vector<uint8_t> expected(100, 0);
    const int32_t word0 = 0x1234;
    const int32_t word3 = 44;
    std::memcpy(expected.data(), &word0, 4);
    std::memcpy(expected.data() + 12, &word3, 4);
    EXPECT_EQ(bytes, expected);
}

// A short form of a policy entry for the table; the test copies it into offcam::SensorPolicyEntry
// before it writes the bytes.
struct Entry {
    uint32_t cameraId;
    uint32_t sensorMode;
};

// The five bytes e, m, s, q and l go unchanged into the tags written at the top of the test.
// Without remosaicType no sensor mode record is written, and without hasPolicy no policy record.
struct CfaCase {
    const char* name;
    uint8_t e, m, s, q, l;
    std::optional<uint32_t> remosaicType;  // sensor mode record present
    uint32_t quadCfa;
    // The test copies this many bytes out of a SensorModeInfo, so the number must not exceed the
    // size of that struct. 40 cuts the record in half.
    size_t modeRecordBytes;                // 80 for a whole record
    std::optional<int32_t> fwkCameraId;
    bool hasPolicy;
    uint32_t master;
    std::vector<Entry> entries;
    // Kept apart from entries.size() so that a record can claim more entries than it holds.
    uint32_t declaredEntries;  // the record's count
    const char* instance;
    bool answer;
};

void PrintTo(const CfaCase& c, std::ostream* os) { *os << c.name; }

const char* const kPlain = "Y2YSplitInstance0";
const char* const kEmbeder = "FormatConvertorInstancePreRawEmbeder";

// With e 0 the mode record decides: remosaic type 2 is enough, otherwise bit 0 of quadCfa counts,
// so 3 gives true and 2 false. With e 1 the record is looked at for q 1, or for m 2 with s 0.
// Without a mode record the policy entry of the framework camera decides: mode 6 gives true, and
// {3, 2} before {3, 5} gives false because the first match counts. With l 1 the embeder node looks
// up the master camera instead, here 2; another node does not.
const CfaCase kCfaCases[] = {
    {"not_examined_e1_m1", 1, 1, 0, 0, 0, 2u, 0, 80, {}, false, 0, {}, 0, kPlain, false},
    {"e0_remosaic_type_2", 0, 0, 0, 0, 0, 2u, 0, 80, {}, false, 0, {}, 0, kPlain, true},
    {"e0_quad_cfa_bit", 0, 0, 0, 0, 0, 1u, 3, 80, {}, false, 0, {}, 0, kPlain, true},
    {"e0_plain_mode", 0, 0, 0, 0, 0, 1u, 2, 80, {}, false, 0, {}, 0, kPlain, false},
    {"e1_q1", 1, 0, 0, 1, 0, 2u, 0, 80, {}, false, 0, {}, 0, kPlain, true},
    {"e1_m2_s0", 1, 2, 0, 0, 0, 2u, 0, 80, {}, false, 0, {}, 0, kPlain, true},
    {"e1_m2_s1", 1, 2, 1, 0, 0, 2u, 0, 80, {}, false, 0, {}, 0, kPlain, false},
    {"short_mode_record", 0, 0, 0, 0, 0, 2u, 0, 40, {}, false, 0, {}, 0, kPlain, false},
    {"policy_of_fwk_camera", 0, 0, 0, 0, 0, {}, 0, 0, 3, true, 0, {{1, 5}, {3, 6}}, 2, kPlain, true},
    {"policy_first_entry_counts", 0, 0, 0, 0, 0, {}, 0, 0, 3, true, 0, {{3, 2}, {3, 5}}, 2, kPlain, false},
    {"policy_count_past_data", 0, 0, 0, 0, 0, {}, 0, 0, 3, true, 0, {{1, 5}}, 40, kPlain, false},
    {"policy_without_fwk_id", 0, 0, 0, 0, 0, {}, 0, 0, {}, true, 0, {{3, 5}}, 1, kPlain, false},
    {"embeder_legend_master", 1, 1, 0, 0, 1, {}, 0, 0, {}, true, 2, {{2, 6}}, 1, kEmbeder, true},
    {"legend_other_node", 1, 1, 0, 0, 1, {}, 0, 0, {}, true, 2, {{2, 6}}, 1, kPlain, false},
};

class CfaTest : public ::testing::TestWithParam<CfaCase> {};

TEST_P(CfaTest, AnswersThePattern) {
    const CfaCase& c = GetParam();
    auto meta = makeMeta();
    // The five tags are written even when their value is 0, so these cases cover zero values and
    // not missing tags.
    set<uint8_t>(*meta, "velora.remosaic.enabled", {c.e});
    set<uint8_t>(*meta, "velora.remosaic.mode", {c.m});
    set<uint8_t>(*meta, "velora.superResolution.enabled", {c.s});
    set<uint8_t>(*meta, "com.velora.dng.isQuadRawRemosaic", {c.q});
    set<uint8_t>(*meta, "com.velora.sessionparams.legendMode", {c.l});
    if (c.remosaicType) {
        offcam::SensorModeInfo mode;
        mode.remosaicType = *c.remosaicType;
        mode.quadCfa = c.quadCfa;
        std::vector<uint8_t> bytes(c.modeRecordBytes);
        // Copies only the first modeRecordBytes bytes, which is how the short record of 40 bytes
        // comes about.
        std::memcpy(bytes.data(), &mode, bytes.size());
        meta->update(offtest::tagId("org.codeaurora.qcamera3.sensor_meta_data.sensor_mode_info"),
                     bytes.data(), bytes.size());
    }
    if (c.fwkCameraId) set<int32_t>(*meta, "velora.snapshot.fwkCameraId", {*c.fwkCameraId});
    if (c.hasPolicy) {
        offcam::SensorPolicyResult header;
        header.masterFrameworkId = c.master;
        // The count comes from the table while the buffer is sized by the real entries. In
        // policy_count_past_data the header says 40 with one entry behind it, so the reader has to
        // stop at the end of the data.
        header.entryCount = c.declaredEntries;
        std::vector<uint8_t> bytes(sizeof(header) + c.entries.size() * sizeof(offcam::SensorPolicyEntry));
        std::memcpy(bytes.data(), &header, sizeof(header));
        for (size_t i = 0; i < c.entries.size(); ++i) {
            offcam::SensorPolicyEntry e;
            e.cameraId = c.entries[i].cameraId;
            e.sensorMode = c.entries[i].sensorMode;
            // Entries follow the header back to back, entry i at sizeof(header) + i * sizeof(e).
            std::memcpy(bytes.data() + sizeof(header) + i * sizeof(e), &e, sizeof(e));
        }
        meta->update(offtest::tagId("com.velora.camera.sensorpolicy.mcxFrameresult"), bytes.data(),
                     bytes.size());
    }
    const offcam::NodeRef node{c.instance, nullptr, 0};
    EXPECT_EQ(offcam::cfaPattern(node, meta), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, CfaTest, ::testing::ValuesIn(kCfaCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

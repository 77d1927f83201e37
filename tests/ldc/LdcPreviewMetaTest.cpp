// The lens correction's metadata readers: present, absent, mistyped and short
// tags, the client-name text, and the active array's road through the static
// registry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LdcPreviewMeta.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "StaticMetadataWraper.h"
#include "qvdebug/LogCapture.h"
#include "qvdebug/QvDebug.h"

namespace {

using Meta = std::shared_ptr<QvMetadata>;

// Runs each metadata reader of LdcPreviewMeta on a small container and checks what it wrote and
// what it logged. A table row says how to fill the metadata, what the out-values hold beforehand,
// and what values and messages must come back. The test turns the row's Op into one reader call
// and then compares all out-values, so a write to the wrong one is caught as well. For the active
// array, SetUp also fills the process-wide static registry, which TearDown empties again.
uint32_t tagId(const char* name) {
    uint32_t id = 0;
    EXPECT_EQ(QvMetadata::getTagFromName(name, &id), 0) << name;
    return id;
}

// The type is passed explicitly through updateRaw, so a row can store a tag with a type its reader
// does not accept. The size counts elements, not bytes.
void putI32(QvMetadata& m, uint32_t id, std::vector<int32_t> v) {
    ASSERT_EQ(m.updateRaw(id, TYPE_INT32, v.data(), v.size()), 0);
}
void putI32(QvMetadata& m, const char* name, std::vector<int32_t> v) {
    putI32(m, tagId(name), std::move(v));
}
// Here the size is a number of bytes and no terminator is added. That lets rows store text that
// ends without a NUL or goes on after one.
void putBytes(QvMetadata& m, uint32_t id, const void* data, size_t n) {
    ASSERT_EQ(m.updateRaw(id, TYPE_BYTE, data, n), 0);
}
void putBytes(QvMetadata& m, const char* name, const void* data, size_t n) {
    putBytes(m, tagId(name), data, n);
}
// Text with its terminating NUL.
void putText(QvMetadata& m, const char* name, const char* text) {
    putBytes(m, name, text, strlen(text) + 1);
}

constexpr const char* kClient = "com.velora.sessionparams.clientName";
constexpr const char* kRole = "velora.smoothTransition.masterCameraRole";
constexpr const char* kPhysId = "velora.smoothTransition.physicalCameraId";
constexpr const char* kFwkId = "velora.snapshot.fwkCameraId";

// ActiveArray and ActiveArraySat call the same reader; they differ in its last argument, 0 or 1,
// which picks the tag that the camera id is read from.
enum class Op {
    ThirdParty,
    ThirdParty2,
    MasterRole,
    LdcLevel,
    LdcEnable,
    DistortionMode,
    ActiveArray,
    ActiveArraySat,
    CropRegion,
    SatUwCrop,
};

// Every out-value a reader may write, preset so a write shows.
struct Out {
    // No row expects 77 as a value that was read, so finding it afterwards means the reader left
    // the value alone. The 9 for the role and the negative rectangle below work the same way.
    int value = 77;
    CameraRoleType role = static_cast<CameraRoleType>(9);
    bool isSAT = false;
    ldcRect rect{-1, -2, -3, -4};
};

bool operator==(const ldcRect& a, const ldcRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

struct Row {
    const char* name;
    Op op;
    std::function<void(QvMetadata&)> fill;  // null: the reader gets a null pointer
    // Differs from kDefault in role_absent_keeps_both, where isSAT starts as true to show that a
    // missing tag does not clear it.
    Out preset;
    // Holds all four out-values, including those the reader has no access to.
    Out expected;
    std::vector<std::string> messages;  // "I text" / "W text" of the reader's group
};

// gtest finds this by the parameter's type when it describes a row; without it the row would be
// printed as raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

// Starts from the presets and changes one field, so the expectation also says that the role, isSAT
// and the rectangle stay as they were.
Out value(int v) {
    Out o;
    o.value = v;
    return o;
}
// Takes isSAT explicitly because the reader sets it to true whenever it finds the tag, even for
// role 0: role_zero expects role(0, true).
Out role(int r, bool sat) {
    Out o;
    o.role = static_cast<CameraRoleType>(r);
    o.isSAT = sat;
    return o;
}
Out rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    Out o;
    o.rect = {x, y, w, h};
    return o;
}
// Gives a container that exists but is empty. A null fill function gives a null pointer instead,
// and the readers have to answer both with "not found".
auto none = [](QvMetadata&) {};

// As the expected value it means that nothing was written. GetThirdParty_2 is the exception among
// the readers: without a usable tag it leaves 0, so its rows expect value(0).
const Out kDefault{};

// The two arrays differ in all four numbers, so the rectangle that comes back tells which camera
// was looked up.
const ldcRect kArray0{0, 0, 4000, 3000};
const ldcRect kArray2{8, 4, 4032, 3024};

const std::vector<Row>& rows() {
    // Each row lists its name, reader, fill function, preset, expected out-values and messages. An
    // empty message list is a check too: crop_copied_unchanged expects the crop reader to stay
    // silent on success. Client names are compared whole and with letter case, so both
    // com.android.camera2 and com.android.cam give 1, and the empty text gives 1 as well. Byte
    // counts leave the terminator out where the row is about its absence: 18 bytes are exactly
    // com.android.camera.
    static const std::vector<Row> r = {
        // GetThirdParty
        {"third_party_present", Op::ThirdParty,
         [](QvMetadata& m) { putI32(m, "velora.thirdparty.isThirdParty", {1}); }, kDefault, value(1),
         {"I isThirdParty = 1"}},
        {"third_party_absent", Op::ThirdParty, none, kDefault, kDefault,
         {"W isThirdParty not found!"}},

        // GetThirdParty_2: the out-value starts at 0 whatever the caller preset.
        {"client_own_app", Op::ThirdParty2, [](QvMetadata& m) { putText(m, kClient, "com.android.camera"); },
         kDefault, value(0), {"I clientName = com.android.camera"}},
        {"client_extends_own_app", Op::ThirdParty2,
         [](QvMetadata& m) { putText(m, kClient, "com.android.camera2"); }, kDefault, value(1),
         {"I clientName = com.android.camera2"}},
        {"client_letter_case", Op::ThirdParty2,
         [](QvMetadata& m) { putText(m, kClient, "com.Android.camera"); }, kDefault, value(1),
         {"I clientName = com.Android.camera"}},
        {"client_prefix_of_own_app", Op::ThirdParty2,
         [](QvMetadata& m) { putText(m, kClient, "com.android.cam"); }, kDefault, value(1),
         {"I clientName = com.android.cam"}},
        {"client_empty_text", Op::ThirdParty2, [](QvMetadata& m) { putText(m, kClient, ""); }, kDefault,
         value(1), {"I clientName = "}},
        // No terminator inside the entry: the text ends with the entry.
        {"client_unterminated", Op::ThirdParty2,
         [](QvMetadata& m) { putBytes(m, kClient, "com.android.camera", 18); }, kDefault, value(0),
         {"I clientName = com.android.camera"}},
        {"client_unterminated_other", Op::ThirdParty2,
         [](QvMetadata& m) { putBytes(m, kClient, "com.other.app", 13); }, kDefault, value(1),
         {"I clientName = com.other.app"}},
        // The text ends at the first NUL even when bytes follow.
        {"client_inner_nul", Op::ThirdParty2,
         [](QvMetadata& m) { putBytes(m, kClient, "com.android.camera\0xyz", 22); }, kDefault,
         value(0), {"I clientName = com.android.camera"}},
        {"client_absent", Op::ThirdParty2, none, kDefault, value(0), {"W clientName not found!"}},
        {"client_wrong_type", Op::ThirdParty2,
         [](QvMetadata& m) { putI32(m, kClient, {0x2e6d6f63}); }, kDefault, value(0),
         {"W clientName not found!"}},
        {"client_null_meta", Op::ThirdParty2, nullptr, kDefault, value(0), {"W clientName not found!"}},

        // GetMasterRole never clears isSAT.
        {"role_one", Op::MasterRole, [](QvMetadata& m) { putI32(m, kRole, {1}); }, kDefault,
         role(1, true), {"I MasterRole = 1"}},
        {"role_zero", Op::MasterRole, [](QvMetadata& m) { putI32(m, kRole, {0}); }, kDefault,
         role(0, true), {"I MasterRole = 0"}},
        {"role_absent_keeps_both", Op::MasterRole, none, role(9, true), role(9, true),
         {"W MasterRole not found!"}},
        {"role_wrong_type", Op::MasterRole,
         [](QvMetadata& m) {
             // The byte holds a valid role number, so it is the entry's type that makes the reader
             // refuse it. Role and isSAT both keep their presets.
             uint8_t b = 1;
             putBytes(m, kRole, &b, 1);
         },
         kDefault, kDefault, {"W MasterRole not found!"}},
        {"role_null_meta", Op::MasterRole, nullptr, kDefault, kDefault, {"W MasterRole not found!"}},

        {"level_present", Op::LdcLevel,
         [](QvMetadata& m) { putI32(m, "velora.distortion.ultraWideDistortionLevel", {2}); }, kDefault,
         value(2), {"I LdcLevel = 2"}},
        {"level_absent", Op::LdcLevel, none, kDefault, kDefault, {"W LdcLevel not found!"}},
        {"enable_present", Op::LdcEnable,
         [](QvMetadata& m) { putI32(m, "velora.distortion.ultraWideDistortionEnable", {1}); }, kDefault,
         value(1), {"I LdcEnable = 1"}},
        {"enable_absent", Op::LdcEnable, none, kDefault, kDefault, {"W LdcEnable not found!"}},

        // One byte, widened.
        {"mode_off", Op::DistortionMode,
         [](QvMetadata& m) {
             // 0 is a real answer here and has to replace the preset 77; a reader that took 0 for
             // "absent" would leave 77.
             uint8_t b = 0;
             putBytes(m, ANDROID_DISTORTION_CORRECTION_MODE, &b, 1);
         },
         kDefault, value(0), {"I DISTORTION MODE = 0"}},
        {"mode_high_quality", Op::DistortionMode,
         [](QvMetadata& m) {
             uint8_t b = 2;
             putBytes(m, ANDROID_DISTORTION_CORRECTION_MODE, &b, 1);
         },
         kDefault, value(2), {"I DISTORTION MODE = 2"}},
        {"mode_high_byte", Op::DistortionMode,
         [](QvMetadata& m) {
             // Above 127 on purpose: widened as a signed byte, 200 would come out as -56.
             uint8_t b = 200;
             putBytes(m, ANDROID_DISTORTION_CORRECTION_MODE, &b, 1);
         },
         kDefault, value(200), {"I DISTORTION MODE = 200"}},
        {"mode_absent", Op::DistortionMode, none, kDefault, kDefault,
         {"W ANDROID_DISTORTION_CORRECTION_MODE not found!"}},
        {"mode_wrong_type", Op::DistortionMode,
         [](QvMetadata& m) { putI32(m, ANDROID_DISTORTION_CORRECTION_MODE, {2}); }, kDefault, kDefault,
         {"W ANDROID_DISTORTION_CORRECTION_MODE not found!"}},

        // Crop rectangles are copied as they are.
        {"crop_copied_unchanged", Op::CropRegion,
         [](QvMetadata& m) { putI32(m, "velora.snapshot.cropRegion", {10, 20, -5, 0}); }, kDefault,
         rect(10, 20, -5, 0), {}},
        {"crop_short", Op::CropRegion,
         [](QvMetadata& m) { putI32(m, "velora.snapshot.cropRegion", {10, 20, 30}); }, kDefault,
         kDefault, {"W velora.snapshot.cropRegion not found!"}},
        {"crop_absent", Op::CropRegion, none, kDefault, kDefault,
         {"W velora.snapshot.cropRegion not found!"}},
        {"uw_crop_present", Op::SatUwCrop,
         [](QvMetadata& m) { putI32(m, "velora.smoothTransition.UWDisplayCrop", {1, 2, 3, 4}); },
         kDefault, rect(1, 2, 3, 4), {}},
        {"uw_crop_absent", Op::SatUwCrop, nullptr, kDefault, kDefault,
         {"W velora.smoothTransition.UWDisplayCrop not found!"}},

        // Active array: camera 0 and 2 have one, 5 has static metadata without
        // it, 6 has none, 7 has a short one.
        {"array_fwk", Op::ActiveArray, [](QvMetadata& m) { putI32(m, kFwkId, {0}); }, kDefault,
         rect(0, 0, 4000, 3000), {"I camera id = 0"}},
        {"array_fwk_despite_physical", Op::ActiveArray,
         [](QvMetadata& m) {
             // Both ids are present and name different cameras. With last argument 0 the reader
             // must take fwkCameraId, so camera 0's array comes back and not camera 2's.
             putI32(m, kFwkId, {0});
             putI32(m, kPhysId, {2});
         },
         kDefault, rect(0, 0, 4000, 3000), {"I camera id = 0"}},
        {"array_physical", Op::ActiveArraySat,
         [](QvMetadata& m) {
             // The same two tags as in the row above, but last argument 1 takes physicalCameraId
             // and leads to camera 2. If that tag is missing there is no fallback to fwkCameraId,
             // as array_sat_without_physical shows.
             putI32(m, kFwkId, {0});
             putI32(m, kPhysId, {2});
         },
         kDefault, rect(8, 4, 4032, 3024), {"I camera id = 2"}},
        // These must not reach the static registry: no id, no lookup.
        {"array_sat_without_physical", Op::ActiveArraySat,
         [](QvMetadata& m) { putI32(m, kFwkId, {0}); }, kDefault, kDefault,
         {"W physicalCameraId not found!"}},
        {"array_without_fwk", Op::ActiveArray, [](QvMetadata& m) { putI32(m, kPhysId, {0}); },
         kDefault, kDefault, {"W fwkCameraId not found!"}},
        {"array_null_meta", Op::ActiveArray, nullptr, kDefault, kDefault, {"W fwkCameraId not found!"}},
        // Through the registry without an answer.
        {"array_static_without_tag", Op::ActiveArray, [](QvMetadata& m) { putI32(m, kFwkId, {5}); },
         kDefault, kDefault,
         {"I camera id = 5", "W ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE not found!"}},
        {"array_no_static_meta", Op::ActiveArraySat, [](QvMetadata& m) { putI32(m, kPhysId, {6}); },
         kDefault, kDefault,
         {"I camera id = 6", "W ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE not found!"}},
        {"array_static_short", Op::ActiveArray, [](QvMetadata& m) { putI32(m, kFwkId, {7}); },
         kDefault, kDefault,
         {"I camera id = 7", "W ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE not found!"}},
    };
    return r;
}

class LdcPreviewMetaTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        qvdebug::LogCapture::instance().reset();
        // An empty list leaves the tag out altogether, which makes a camera that is registered but
        // has no active array.
        auto cam = [](std::vector<int32_t> array) {
            auto m = std::make_shared<QvMetadata>();
            if (!array.empty()) putI32(*m, ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, array);
            return m;
        };
        auto& registry = StaticMetadataWraper::getInstance();
        // The registry is a singleton, so entries left by an earlier test would otherwise answer
        // lookups here, for example for camera 6, which must stay unregistered.
        registry.clear();
        registry.setStaticMetadata(0, cam({kArray0.x, kArray0.y, kArray0.width, kArray0.height}));
        registry.setStaticMetadata(2, cam({kArray2.x, kArray2.y, kArray2.width, kArray2.height}));
        registry.setStaticMetadata(5, cam({}));
        // Three numbers where the rectangle needs four. The reader must report the tag as not
        // found and not write the three it has.
        registry.setStaticMetadata(7, cam({0, 0, 4000}));
    }
    // Keeps these cameras from being seen by later tests in the same process.
    void TearDown() override { StaticMetadataWraper::getInstance().clear(); }

    // The reader's own lines (its group), as "<level letter> <text>".
    static std::vector<std::string> readerMessages() {
        std::vector<std::string> out;
        for (const auto& c : qvdebug::LogCapture::instance().catches()) {
            // Lines of other groups are skipped, so what the registry or the container may log
            // under another group does not disturb the comparison. The order of the lines is kept.
            if (c.group == qvdebug::kGroupPlugin) out.push_back(std::string(1, c.level) + " " + c.text);
        }
        return out;
    }
};

TEST_P(LdcPreviewMetaTest, ReadsOrLeavesTheOutValue) {
    const Row& row = GetParam();
    Meta meta;
    // An empty std::function converts to false, which leaves meta as a null pointer for the rows
    // about missing metadata.
    if (row.fill) {
        meta = std::make_shared<QvMetadata>();
        row.fill(*meta);
    }
    qvalgo2::LdcPreviewMeta reader;
    // The reader writes into a copy, because the row is const.
    Out out = row.preset;
    switch (row.op) {
        case Op::ThirdParty: reader.GetThirdParty(meta, &out.value); break;
        case Op::ThirdParty2: reader.GetThirdParty_2(meta, &out.value); break;
        case Op::MasterRole: reader.GetMasterRole(meta, &out.role, &out.isSAT); break;
        case Op::LdcLevel: reader.GetLdcLevel(meta, &out.value); break;
        case Op::LdcEnable: reader.GetLdcEnable(meta, &out.value); break;
        case Op::DistortionMode: reader.GetDistortionCorrectionMode(meta, &out.value); break;
        case Op::ActiveArray: reader.GetActiveArraySize(meta, &out.rect, 0); break;
        case Op::ActiveArraySat: reader.GetActiveArraySize(meta, &out.rect, 1); break;
        case Op::CropRegion: reader.GetCropRegion(meta, &out.rect); break;
        case Op::SatUwCrop: reader.GetSATUWCrop(meta, &out.rect); break;
    }
    // All four out-values are compared, whichever reader ran.
    EXPECT_EQ(out.value, row.expected.value);
    EXPECT_EQ(out.role, row.expected.role);
    EXPECT_EQ(out.isSAT, row.expected.isSAT);
    // A plain EXPECT_TRUE with the numbers streamed, since the operator== above is in the unnamed
    // namespace, where gtest's own templates would not find it for ldcRect.
    EXPECT_TRUE(out.rect == row.expected.rect)
        << out.rect.x << "," << out.rect.y << "," << out.rect.width << "," << out.rect.height;
    // Text, level, order and number of lines must all match. array_static_without_tag, for one,
    // needs the camera id line first and then the warning, which shows that the id was read before
    // the lookup failed.
    EXPECT_EQ(readerMessages(), row.messages);
}

INSTANTIATE_TEST_SUITE_P(Readers, LdcPreviewMetaTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // Names the test after its row, so a failing case can be found in the
                             // table and run alone with a filter.
                             return std::string(info.param.name);
                         });

}  // namespace

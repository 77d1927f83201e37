// The one tag registry of the host. Vendor ids are grouped by name family:
// 0x8000xxxx "com.velora.", 0x8001xxxx "velora.", 0x8002xxxx "velora.beauty.",
// 0x8003xxxx "com.qti.", 0x8004xxxx "org.", 0x8005xxxx "qvtest." (read only by
// stand-ins of outside libraries, never by a plug-in). A count of 0 means the
// tag has no fixed element count (lists, strings, records whose size is the
// sender's).
#include "QvTags.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// Short names that keep the rows of the table below on one line. The type matters beyond
// documentation: QvMetadata's typed update() calls refuse data whose type differs from it.
constexpr uint8_t B = TYPE_BYTE;
constexpr uint8_t I32 = TYPE_INT32;
constexpr uint8_t F = TYPE_FLOAT;
constexpr uint8_t I64 = TYPE_INT64;
constexpr uint8_t R = TYPE_RATIONAL;

// Each row gives name, id, type and element count. Names and ids must both be unique, since each
// is a lookup key of its own. Callers receive pointers to these rows, and the test overrides
// identify a hidden tag by its row's address, so the rows must stay where they are for the whole
// run. The count is information for readers of the table: QvMetadata::set() does not compare it
// with what is stored.
const QvTagInfo kTags[] = {
    // Android tags.
    {"android.control.aeCompensationStep", ANDROID_CONTROL_AE_COMPENSATION_STEP, R, 1},
    {"android.control.postRawSensitivityBoost", ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST, I32, 1},
    {"android.control.zoomRatio", ANDROID_CONTROL_ZOOM_RATIO, F, 1},
    {"android.flash.mode", ANDROID_FLASH_MODE, B, 1},
    {"android.jpeg.orientation", ANDROID_JPEG_ORIENTATION, I32, 1},
    {"android.scaler.cropRegion", ANDROID_SCALER_CROP_REGION, I32, 4},
    {"android.sensor.sensitivity", ANDROID_SENSOR_SENSITIVITY, I32, 1},
    {"android.sensor.timestamp", ANDROID_SENSOR_TIMESTAMP, I64, 1},
    {"android.sensor.dynamicWhiteLevel", ANDROID_SENSOR_DYNAMIC_WHITE_LEVEL, I32, 1},
    {"android.sensor.info.activeArraySize", ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, I32, 4},
    // 17 x 13 grid points x 4 channels.
    {"android.statistics.lensShadingMap", ANDROID_STATISTICS_LENS_SHADING_MAP, F, 884},
    {"android.distortionCorrection.mode", ANDROID_DISTORTION_CORRECTION_MODE, B, 1},

    // com.velora.*
    {"com.velora.AICamera.enable", 0x80000000, B, 1},
    {"com.velora.algo.tieModeControl", 0x80000001, I32, 1},
    {"com.velora.camera.asd.smartScene", 0x80000002, I32, 0},  // at least 3 read
    {"com.velora.camera.masterLivePhoto.highTempStatus", 0x80000003, I32, 1},
    {"com.velora.camera.metadataStatus", 0x80000004, I32, 1},
    {"com.velora.camera.sdk.enabled", 0x80000005, B, 1},
    {"com.velora.camera.sensorpolicy.mcxFrameresult", 0x80000006, B, 0},  // 32 + 32 per entry
    {"com.velora.dng.isQuadRawRemosaic", 0x80000007, B, 1},
    {"com.velora.dng.sensorTimeStamps", 0x80000008, I64, 1},
    {"com.velora.ext.control.firstFrame.quickview.enable", 0x80000009, B, 1},
    {"com.velora.ext.control.policy.sensorMode", 0x8000000A, I32, 1},
    {"com.velora.ext.control.request.inputheight", 0x8000000B, I32, 1},
    {"com.velora.ext.control.request.inputwidth", 0x8000000C, I32, 1},
    {"com.velora.ext.control.request.livephoto", 0x8000000D, I32, 1},
    {"com.velora.liveshot.enabled", 0x8000000E, I32, 1},
    {"com.velora.longexposure.mode", 0x8000000F, B, 1},
    {"com.velora.sarn2.anchorOutputOrder", 0x80000010, I32, 0},  // ends at -1
    {"com.velora.sarn2.chiOfflinePluginName", 0x80000011, B, 0},  // text
    {"com.velora.sarn2.outputSize", 0x80000012, I32, 2},         // height, width
    {"com.velora.sessionparams.clientName", 0x80000013, B, 0},   // text
    {"com.velora.sessionparams.enableMasterLivePhoto", 0x80000014, I32, 1},
    {"com.velora.sessionparams.legendMode", 0x80000015, B, 1},
    {"com.velora.sessionparams.stylizationType", 0x80000016, B, 1},
    {"com.velora.sessionparams.thirdPartyYUVSnapshot", 0x80000017, B, 1},
    {"com.velora.ultraHDR.evInfo", 0x80000018, B, 0},  // at least 113 bytes read
    {"com.velora.ultraHDR.linearFrame", 0x80000019, B, 1},
    {"com.velora.ultraHDR.residualGain", 0x8000001A, F, 1},

    // velora.*
    {"velora.ai.asd.FaceAverageBrightness", 0x80010000, F, 1},
    {"velora.ai.asd.SmartAE", 0x80010001, B, 0},  // at least 1128 bytes read
    {"velora.ai.asd.algoSceneDetectedAIResult", 0x80010002, B, 16},
    {"velora.aihighlight.anchorOrder", 0x80010003, B, 4},
    {"velora.app.module", 0x80010004, I32, 1},
    {"velora.bokeh.dsacenable", 0x80010005, B, 1},
    {"velora.burst.curReqIndex", 0x80010006, I32, 1},
    {"velora.camera.livePhoto.preProcess.partialMeta", 0x80010007, I32, 1},
    {"velora.capabilities.videoStabilization.isLivePhotoEISSupported", 0x80010008, I32, 1},
    {"velora.capturefusion.isSetWAndTFusion", 0x80010009, B, 1},
    {"velora.device.orientation", 0x8001000A, I32, 1},
    {"velora.distortion.ultraWideDistortionEnable", 0x8001000B, I32, 1},
    {"velora.distortion.ultraWideDistortionLevel", 0x8001000C, I32, 1},
    {"velora.exif.sensor.formattedISO", 0x8001000D, I32, 1},
    {"velora.fd.qvfdjyfacealignbeautyparam", 0x8001000E, B, 7768},
    {"velora.fd.qvfdpreviewbeautyparam", 0x8001000F, B, 372},
    {"velora.fd.qvfdrawsnapshotparam", 0x80010010, B, 0},  // at least 624 bytes read
    {"velora.flash.mode", 0x80010011, I32, 1},
    {"velora.hdr.raw.enabled", 0x80010012, B, 1},
    {"velora.multiframe.inputNum", 0x80010013, I32, 1},
    {"velora.operationmode.value", 0x80010014, I32, 1},
    {"velora.remosaic.enabled", 0x80010015, B, 1},
    {"velora.remosaic.mode", 0x80010016, B, 1},
    {"velora.sarn.supernight.mode", 0x80010017, I32, 1},
    {"velora.sat.aceSceneResult.FaceLumaTargetTag", 0x80010018, B, 4},  // a float's bytes
    {"velora.smoothTransition.UWDisplayCrop", 0x80010019, I32, 4},
    {"velora.smoothTransition.masterCameraRole", 0x8001001A, I32, 1},
    {"velora.smoothTransition.physicalCameraId", 0x8001001B, I32, 1},
    {"velora.snapshot.cropRegion", 0x8001001C, I32, 4},
    {"velora.snapshot.fwkCameraId", 0x8001001D, I32, 1},
    {"velora.snapshot.imageName", 0x8001001E, B, 0},  // text
    {"velora.superResolution.enabled", 0x8001001F, B, 1},
    {"velora.third.request.count", 0x80010020, I32, 1},
    {"velora.thirdparty.isThirdParty", 0x80010021, I32, 1},
    {"velora.video.output.count", 0x80010022, I32, 1},

    // velora.beauty.*: the beautifier's settings.
    {"velora.beauty.beautyMode", 0x80020000, I32, 1},
    {"velora.beauty.skinSmoothRatio", 0x80020001, I32, 1},
    {"velora.beauty.whitenRatio", 0x80020002, I32, 1},
    {"velora.beauty.stereoPerceptionRatio", 0x80020003, I32, 1},
    {"velora.beauty.eyeBrowDyeRatio", 0x80020004, I32, 1},
    {"velora.beauty.slimFaceRatio", 0x80020005, I32, 1},
    {"velora.beauty.headNarrowRatio", 0x80020006, I32, 1},
    {"velora.beauty.hairPuffyRatio", 0x80020007, I32, 1},
    {"velora.beauty.enlargeEyeRatio", 0x80020008, I32, 1},
    {"velora.beauty.noseRatio", 0x80020009, I32, 1},
    {"velora.beauty.noseTipRatio", 0x8002000A, I32, 1},
    {"velora.beauty.templeRatio", 0x8002000B, I32, 1},
    {"velora.beauty.cheekBoneRatio", 0x8002000C, I32, 1},
    {"velora.beauty.jawRatio", 0x8002000D, I32, 1},
    {"velora.beauty.chinRatio", 0x8002000E, I32, 1},
    {"velora.beauty.lipsRatio", 0x8002000F, I32, 1},
    {"velora.beauty.hairlineRatio", 0x80020010, I32, 1},
    {"velora.beauty.teethWhitenRatio", 0x80020011, I32, 1},
    {"velora.beauty.makeupGender", 0x80020012, B, 1},
    {"velora.beauty.removeNevus", 0x80020013, B, 1},
    {"velora.beauty.aiBeauty", 0x80020014, B, 1},
    {"velora.beauty.aiSceneDetected", 0x80020015, I32, 1},

    // com.qti.*
    {"com.qti.chi.OfflineCamera.NumHWInputFrames", 0x80030000, B, 4},  // an int32's bytes
    {"com.qti.chi.multicamerainfo.MultiCameraIds", 0x80030001, I32, 0},
    {"com.qti.chi.statsaec.frameLuma", 0x80030002, F, 1},
    {"com.qti.chi.statsaec.frameLumaTarget", 0x80030003, F, 1},
    {"com.qti.chi.statsaec.previewDRCGain", 0x80030004, F, 1},
    {"com.qti.sensorbps.gain", 0x80030005, F, 1},
    {"com.qti.stats.internal.perFrame.frameControl.AECFrameControl", 0x80030006, B, 312},

    // org.*
    {"org.codeaurora.qcamera3.sensor_meta_data.sensor_mode_info", 0x80040000, B, 0},  // at least 80 bytes read
    {"org.quic.camera.debugdata.DebugDataAll", 0x80040001, B, 16},
    {"org.quic.camera.debugdata.DebugDataTuningMetaArray", 0x80040002, B, 104},
    {"org.quic.camera2.ref.cropsize.DisableZoomCrop", 0x80040003, I32, 1},
    {"org.quic.camera2.ref.cropsize.RefCropSize", 0x80040004, B, 8},  // two int32's bytes
    {"org.quic.camera2.streamconfigs.StreamFormatInfo", 0x80040005, B, 100},

    // qvtest.*: what the metadata helper stand-in answers.
    {"qvtest.metahelper.aec", 0x80050000, F, 4},  // lux index, exposure time, ratio dividend, divisor
    {"qvtest.metahelper.awb", 0x80050001, I32, 1},  // colour temperature
};

// Two hash indexes over kTags, one by name and one by id. They own neither strings nor rows: the
// keys view the names in the table and the values point at its rows, which is sound because the
// table lives as long as the program. Nothing changes them after construction, so lookups can read
// them from several threads without a lock.
struct BuiltIn {
    std::unordered_map<std::string_view, const QvTagInfo*> byName;
    std::unordered_map<uint32_t, const QvTagInfo*> byId;

    BuiltIn() {
        // Room for twice the number of rows is set aside up front, so filling the maps causes no
        // rehash.
        byName.reserve(sizeof(kTags) / sizeof(kTags[0]) * 2);
        byId.reserve(sizeof(kTags) / sizeof(kTags[0]) * 2);
        for (const QvTagInfo& t : kTags) {
            // emplace() keeps the first row for a repeated key. A second row with a used id would
            // still be found by its name, but a lookup by that id would return the earlier row.
            byName.emplace(t.name, &t);
            byId.emplace(t.id, &t);
        }
    }
};

const BuiltIn& builtIn() {
    // Built on first use, so a lookup made while another source file's globals are being
    // initialised still finds a full table. The language makes concurrent first calls wait for one
    // construction.
    static const BuiltIn table;
    return table;
}

// A tag added by a test, which has to own its name because the caller's string may not last.
// info.name points into name, so an ExtraTag must not be copied or moved: a short string keeps its
// characters inside the object, and the pointer would be left behind. That is why the map holds it
// through a unique_ptr.
struct ExtraTag {
    std::string name;
    QvTagInfo info;
};

// Test overrides. Lookups take the lock only while an override exists.
struct Overrides {
    std::mutex lock;
    // The number of added and hidden tags together. Lookups read it without the lock; 0 sends them
    // straight to the built-in maps.
    std::atomic<int> active{0};
    // The transparent comparator lets find() take a string_view without building a std::string for
    // each lookup.
    std::map<std::string, std::unique_ptr<ExtraTag>, std::less<>> extra;
    std::unordered_set<const QvTagInfo*> hidden;

    // Must run with the lock held after each change to extra or hidden. One added and two hidden
    // tags give 3. If the call were left out after the first override, active would stay at 0 and
    // lookups would go on ignoring it.
    void refresh() { active.store(static_cast<int>(extra.size() + hidden.size())); }
};

Overrides& overrides() {
    // Deliberately never deleted, so lookups made by other objects' destructors during exit still
    // have a valid lock and maps.
    static Overrides* o = new Overrides;
    return *o;
}

// The name must not be null, since a string_view cannot be built from null; the public functions
// check this beforehand.
const QvTagInfo* findBuiltInByName(const char* name) {
    const auto& map = builtIn().byName;
    auto it = map.find(std::string_view(name));
    return it == map.end() ? nullptr : it->second;
}

const QvTagInfo* findBuiltInById(uint32_t id) {
    const auto& map = builtIn().byId;
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

// Caller holds the overrides lock.
const QvTagInfo* findOverriddenByName(Overrides& o, const char* name) {
    const QvTagInfo* t = findBuiltInByName(name);
    if (t != nullptr) {
        // A hidden built-in ends the search with null instead of going on to the added tags. No
        // added tag can carry its name anyway, as registration refuses built-in names even while
        // they are hidden.
        return o.hidden.count(t) ? nullptr : t;
    }
    auto it = o.extra.find(std::string_view(name));
    return it == o.extra.end() ? nullptr : &it->second->info;
}

const QvTagInfo* findOverriddenById(Overrides& o, uint32_t id) {
    const QvTagInfo* t = findBuiltInById(id);
    if (t != nullptr) {
        return o.hidden.count(t) ? nullptr : t;
    }
    // Added tags are keyed by name only, so an id needs a walk through them. Registration keeps
    // their ids distinct, so there is at most one match.
    for (const auto& e : o.extra) {
        if (e.second->info.id == id) return &e.second->info;
    }
    return nullptr;
}

// Uses the public lookup, so tags added by tests report their type and hidden ones count as
// unknown, for which the result is -1. It takes the overrides lock while an override exists, so it
// must not be reached from code that already holds that lock.
int queryTagType(uint32_t tag) {
    const QvTagInfo* t = qvFindTagInfoById(tag);
    return t != nullptr ? t->type : -1;
}

// Buffers built with add_camera_metadata_entry take their types from here.
const bool kTypeQueryInstalled = (set_camera_metadata_tag_type_query(&queryTagType), true);

}  // namespace

// The result for a built-in tag stays valid for the whole run. For a tag added by a test it points
// into the ExtraTag and ends when that tag is unregistered or the overrides are reset, since the
// lock is released on return.
const QvTagInfo* qvFindTagInfo(const char* name) {
    if (name == nullptr) return nullptr;
    Overrides& o = overrides();
    // Acquire pairs with the store in refresh(), so a thread that sees a count other than zero
    // goes on to take the lock and reads the maps as they were left. An override counts for
    // lookups only once refresh() has stored the new number.
    if (o.active.load(std::memory_order_acquire) == 0) {
        return findBuiltInByName(name);
    }
    std::lock_guard<std::mutex> guard(o.lock);
    return findOverriddenByName(o, name);
}

const QvTagInfo* qvFindTagInfoById(uint32_t id) {
    Overrides& o = overrides();
    if (o.active.load(std::memory_order_acquire) == 0) {
        return findBuiltInById(id);
    }
    std::lock_guard<std::mutex> guard(o.lock);
    return findOverriddenById(o, id);
}

// Gives the built-in rows as they stand: tags hidden by a test are still listed and added ones are
// not. count may be null if the caller does not need the length.
const QvTagInfo* qvTagTable(size_t* count) {
    (void)kTypeQueryInstalled;
    if (count != nullptr) *count = sizeof(kTags) / sizeof(kTags[0]);
    return kTags;
}

// Adds a tag for a test and returns 0, or -1 if the name is null, the type is out of range, or the
// name or id is already taken. Check and insertion happen under one lock, so two threads cannot
// both claim the same name or id.
int qvRegisterTestTag(const char* name, uint32_t id, uint8_t type, uint32_t count) {
    if (name == nullptr || type >= NUM_TYPES) return -1;
    Overrides& o = overrides();
    std::lock_guard<std::mutex> guard(o.lock);
    // Catches clashes with visible built-ins and with tags added earlier. Hidden built-ins come
    // back as null from both calls, so they need the separate check below: after hiding
    // "android.flash.mode", registering that name again still gives -1.
    if (findOverriddenByName(o, name) != nullptr || findOverriddenById(o, id) != nullptr) {
        return -1;
    }
    // A hidden built-in keeps its name and id; it cannot be shadowed.
    if (findBuiltInByName(name) != nullptr || findBuiltInById(id) != nullptr) return -1;
    auto tag = std::make_unique<ExtraTag>();
    tag->name = name;
    tag->info = QvTagInfo{nullptr, id, type, count};
    // Set only once the string has its final content and address, because assigning to name later
    // could move its characters.
    tag->info.name = tag->name.c_str();
    // Moving the unique_ptr hands over the pointer only. The ExtraTag stays at its address, so
    // info.name remains valid inside the map, while the key is a copy of its own.
    o.extra.emplace(tag->name, std::move(tag));
    o.refresh();
    return 0;
}

// Works in two ways: an added tag is removed for good, while a built-in one is only hidden and its
// row stays in the table. An unknown name gives -1.
int qvUnregisterTestTag(const char* name) {
    if (name == nullptr) return -1;
    Overrides& o = overrides();
    std::lock_guard<std::mutex> guard(o.lock);
    auto it = o.extra.find(std::string_view(name));
    if (it != o.extra.end()) {
        o.extra.erase(it);
    } else {
        const QvTagInfo* t = findBuiltInByName(name);
        // insert() reports whether the row was new to the set, so hiding the same built-in twice
        // gives 0 and then -1. The null test comes first to keep a null pointer out of the set,
        // where it would raise the active count.
        if (t == nullptr || !o.hidden.insert(t).second) return -1;
    }
    o.refresh();
    return 0;
}

// The only way to bring a hidden built-in back. Pointers to added tags obtained earlier are
// invalid afterwards. The final refresh() returns active to 0, and with it lookups to the path
// without a lock.
void qvResetTestTags() {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> guard(o.lock);
    o.extra.clear();
    o.hidden.clear();
    o.refresh();
}

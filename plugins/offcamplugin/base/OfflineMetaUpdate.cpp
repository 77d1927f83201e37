#include "offcamplugin/base/OfflineMetaUpdate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "QvTags.h"
#include "StaticMetadataWraper.h"
#include "sdk/MetaRead.h"
#include "sdk/QvLog.h"

namespace offcam {

namespace {

constexpr const char* kDisableZoomCropTag = "org.quic.camera2.ref.cropsize.DisableZoomCrop";
constexpr const char* kRefCropSizeTag = "org.quic.camera2.ref.cropsize.RefCropSize";
constexpr const char* kMultiCameraIdsTag = "com.qti.chi.multicamerainfo.MultiCameraIds";
constexpr const char* kSnapshotCropTag = "velora.snapshot.cropRegion";
constexpr const char* kDsacTag = "velora.bokeh.dsacenable";
constexpr const char* kAiCameraTag = "com.velora.AICamera.enable";
constexpr const char* kPluginNameTag = "com.velora.sarn2.chiOfflinePluginName";
constexpr const char* kStreamFormatInfoTag = "org.quic.camera2.streamconfigs.StreamFormatInfo";
constexpr const char* kSensorModeInfoTag = "org.codeaurora.qcamera3.sensor_meta_data.sensor_mode_info";
constexpr const char* kSensorPolicyTag = "com.velora.camera.sensorpolicy.mcxFrameresult";

// A float made an unsigned integer by truncation; NaN and values below 0 give
// 0, values past the range its top.
uint32_t toU32(float v) {
    // Written as a negated test because a comparison with NaN is false, which sends NaN down this
    // path too.
    if (!(v > 0.0f)) return 0;
    // Converting a float outside the target range is undefined, so the top is cut off first. The
    // test is done in double because a float cannot hold 4294967295 exactly.
    if (static_cast<double>(v) >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

// Stops a negative from wrapping in the cast: -5 would otherwise become 4294967291.
uint32_t nonNegative(int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; }

// Size and offset of a crop centred in the reference at zoom z (z >= 1).
void centre(uint32_t ref, float z, uint32_t& offset, uint32_t& size) {
    // The limit to ref matters when a large ref is rounded up as a float; without it ref - size
    // could wrap below. For ref 4001 and z 2, size is 2000 (from 2000.5) and offset is 1000 (from
    // 1000.5).
    size = std::min(toU32(static_cast<float>(ref) / z), ref);
    offset = toU32(static_cast<float>(ref - size) * 0.5f);
}

// The result of the read is dropped, so a caller cannot tell a failed read from a stored value.
uint8_t firstByte(const std::shared_ptr<QvMetadata>& meta, const char* tag) {
    uint8_t v = 0;
    qvmeta::readValue(meta, tag, v);
    return v;
}

// The policy header and as many entries as both its count and the tag's data
// allow.
bool readSensorPolicy(const std::shared_ptr<QvMetadata>& meta, SensorPolicyResult& header,
                      std::vector<SensorPolicyEntry>& entries) {
    std::vector<uint8_t> bytes;
    // At least the 32 header bytes must be there; this also keeps the subtraction below from
    // wrapping. On failure header and entries are left as they were.
    if (!qvmeta::readList(meta, kSensorPolicyTag, bytes) || bytes.size() < sizeof(header)) {
        return false;
    }
    std::memcpy(&header, bytes.data(), sizeof(header));
    // With 100 bytes of data, (100 - 32) / 32 gives 2 whole entries. A header count of 5 is then
    // cut to 2, while a count of 1 stays 1.
    const size_t fit = (bytes.size() - sizeof(header)) / sizeof(SensorPolicyEntry);
    entries.resize(std::min<size_t>(header.entryCount, fit));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!entries.empty()) {
        std::memcpy(entries.data(), bytes.data() + sizeof(header),
                    entries.size() * sizeof(SensorPolicyEntry));
    }
    return true;
}

// Sensor mode 5 or 6 of the first entry of the camera; false without one.
bool policyQuadCfa(const std::vector<SensorPolicyEntry>& entries, uint32_t cameraId) {
    for (const SensorPolicyEntry& e : entries) {
        // The first entry with this id settles the answer; later entries with the same id are not
        // looked at.
        if (e.cameraId == cameraId) return e.sensorMode == 5 || e.sensorMode == 6;
    }
    return false;
}

}  // namespace

CropRegion computeCropRegion(const CropQuery& q) {
    const uint32_t refW = nonNegative(q.refWidth);
    const uint32_t refH = nonNegative(q.refHeight);
    // The full reference is the starting answer, and it stays when updateCrop is off or a
    // multi-camera frame has no snapshot crop. Zoom is not used for multi-camera frames.
    CropRegion crop{0, 0, refW, refH};
    if (q.updateCrop) {
        if (q.multiCamera) {
            if (q.hasSnapshotCrop) {
                crop = {nonNegative(q.snapshotCrop[0]), nonNegative(q.snapshotCrop[1]),
                        nonNegative(q.snapshotCrop[2]), nonNegative(q.snapshotCrop[3])};
            }
        } else {
            // A zoom below 1 would ask for a crop larger than the reference, so 0.6 is treated as
            // 1. At zoom 2 a 4000x3000 reference gives x 1000, y 750, width 2000, height 1500.
            const float z = std::isfinite(q.zoom) ? std::max(q.zoom, 1.0f) : 1.0f;
            centre(refW, z, crop.x, crop.width);
            centre(refH, z, crop.y, crop.height);
        }
    }
    // Recovers a zoom from the crop alone, taking width + 2x as the full width. A crop at x 1000
    // of width 2000 gives 4000 / 2000 = 2. An off-centre snapshot crop at x 500 of width 2000
    // gives 1.5, and in a 4000-wide reference becomes x 667, width 2666. The height follows the
    // same zoom, so the old y and height are not kept.
    if (q.dsac && crop.width != 0) {
        float z = (static_cast<float>(crop.width) + 2.0f * static_cast<float>(crop.x)) /
                  static_cast<float>(crop.width);
        if (!std::isfinite(z) || z < 1.0f) z = 1.0f;
        QVLOGD(qvdebug::kGroupOffline, "dsac-bokeh get zoomratio: %f.", static_cast<double>(z));
        centre(refW, z, crop.x, crop.width);
        centre(refH, z, crop.y, crop.height);
    }
    return crop;
}

void referenceSize(int cameraId, int width, int height, int32_t& refWidth, int32_t& refHeight) {
    // The image's own size goes in first, so it remains when the active array cannot be read.
    refWidth = width;
    refHeight = height;
    std::shared_ptr<QvMetadata> staticMeta =
        StaticMetadataWraper::getInstance().getStaticMetadata(static_cast<uint32_t>(cameraId));
    int32_t activeArray[4] = {};
    if (qvmeta::readArray(staticMeta, ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, activeArray, 4)) {
        // The Android tag holds left, top, width and height, so the size is in elements 2 and 3.
        refWidth = activeArray[2];
        refHeight = activeArray[3];
    }
}

bool beginInputCrop(const NodeRef& node, const std::shared_ptr<QvMetadata>& requestMeta,
                    const std::shared_ptr<QvMetadata>& imageMeta, int width, int height,
                    int cameraId, CropQuery& q) {
    if (imageMeta == nullptr || imageMeta->isEmpty()) {
        QVLOGW(qvdebug::kGroupOffline, "[%s][%p] Input metadata is NULL!", node.instance, node.node);
        return false;
    }
    QvMetadata& image = *imageMeta;

    int32_t disableZoomCrop = 0;
    // A request without the tag leaves the image's value alone, because the write only happens
    // after a successful read.
    if (qvmeta::readValue(requestMeta, kDisableZoomCropTag, disableZoomCrop) &&
        updateNamed(image, kDisableZoomCropTag, &disableZoomCrop, 1) != 0) {
        QVLOGW(qvdebug::kGroupOffline, "Cannot set DisableZoomCrop into metadata");
    }

    // Has to come before the RefCropSize write below and before finishInputCrop, which both use
    // this size.
    referenceSize(cameraId, width, height, q.refWidth, q.refHeight);
    const int32_t refSize[2] = {q.refWidth, q.refHeight};
    // The tag is written as 8 raw bytes, width first and then height, so the count passed to
    // updateNamed is in bytes and not in integers.
    uint8_t refBytes[sizeof(refSize)];
    std::memcpy(refBytes, refSize, sizeof(refSize));
    if (updateNamed(image, kRefCropSizeTag, refBytes, sizeof(refBytes)) != 0) {
        QVLOGW(qvdebug::kGroupOffline, "Cannot set RefCropSize");
    }
    return true;
}

CropRegion finishInputCrop(const std::shared_ptr<QvMetadata>& imageMeta, CropQuery& q,
                           qvsdk::LogPlace place) {
    uint8_t dsac = 0;
    q.dsac = qvmeta::readValue(imageMeta, kDsacTag, dsac) && dsac != 0;
    const CropRegion crop = computeCropRegion(q);
    const int32_t region[4] = {static_cast<int32_t>(crop.x), static_cast<int32_t>(crop.y),
                               static_cast<int32_t>(crop.width), static_cast<int32_t>(crop.height)};
    QvMetadata* image = imageMeta.get();
    if (image == nullptr || image->update(ANDROID_SCALER_CROP_REGION, region, 4) != 0) {
        QVLOGW_AT(place, qvdebug::kGroupOffline, "Cannot set CROP_REGION into metadata");
    } else {
        QVLOGI_AT(place, qvdebug::kGroupOffline, "cropRegion=(%u,%u,%u,%u),ref=%dx%d", crop.x,
                  crop.y, crop.width, crop.height, q.refWidth, q.refHeight);
    }
    return crop;
}

bool readMultiCameraCrop(const NodeRef& node, const std::shared_ptr<QvMetadata>& imageMeta,
                         CropQuery& q) {
    std::vector<int32_t> cameraIds;
    // Only the success of this read counts; the ids themselves are not used.
    q.multiCamera = qvmeta::readList(imageMeta, kMultiCameraIdsTag, cameraIds);
    if (!q.multiCamera) return false;
    q.hasSnapshotCrop = qvmeta::readArray(imageMeta, kSnapshotCropTag, q.snapshotCrop, 4);
    if (q.hasSnapshotCrop) {
        QVLOGI(qvdebug::kGroupOffline, "%s Android velora.snapshot.cropRegion (%u,%u,%u,%u)",
               node.instance, static_cast<unsigned>(q.snapshotCrop[0]),
               static_cast<unsigned>(q.snapshotCrop[1]), static_cast<unsigned>(q.snapshotCrop[2]),
               static_cast<unsigned>(q.snapshotCrop[3]));
    }
    // True even when no snapshot crop was found, so that updateInputCropMeta does not fall back to
    // the zoom ratio for a multi-camera image.
    return true;
}

void readZoomRatio(const std::shared_ptr<QvMetadata>& requestMeta, CropQuery& q) {
    // Stored unchecked; computeCropRegion later deals with non-finite values and those below 1.
    if (qvmeta::readValue(requestMeta, ANDROID_CONTROL_ZOOM_RATIO, q.zoom)) {
        QVLOGI(qvdebug::kGroupOffline, "get zoomratio: %f", static_cast<double>(q.zoom));
    }
}

bool updateInputCropMeta(const NodeRef& node, const std::shared_ptr<QvMetadata>& requestMeta,
                         const std::shared_ptr<QvMetadata>& imageMeta, int width, int height,
                         int cameraId, bool needUpdateCropRegion, qvsdk::LogPlace place) {
    CropQuery q;
    if (!beginInputCrop(node, requestMeta, imageMeta, width, height, cameraId, q)) return false;
    q.updateCrop = needUpdateCropRegion;
    if (needUpdateCropRegion && !readMultiCameraCrop(node, imageMeta, q)) {
        readZoomRatio(requestMeta, q);
    }
    finishInputCrop(imageMeta, q, place);
    return true;
}

uint8_t aiCameraEnable(uint32_t aiCameraEnabled, uint8_t appModule, qvsdk::LogPlace place) {
    uint8_t enable = static_cast<uint8_t>(aiCameraEnabled & 1u);
    const int32_t forced = aiCameraProperty().get();
    if (forced != -1) enable = static_cast<uint8_t>(forced & 0xFF);
    if (appModule == 182 || appModule == 186 || appModule == 188 || appModule == 205) {
        enable = 0;
        QVLOGI_AT(place, qvdebug::kGroupOffline, "disable aicamera in appModule  = %d", appModule);
    }
    return enable;
}

void updateMetaForAICam(const NodeRef& node, uint32_t aiCameraEnabled,
                        const std::shared_ptr<QvMetadata>& meta, const char* stage,
                        uint8_t appModule) {
    // Worked out before the target is checked, so the closing log line shows the value even when
    // there was no metadata to write to.
    const uint8_t enable = aiCameraEnable(aiCameraEnabled, appModule);
    if (QvMetadata* m = writeTarget(meta)) {
        if (updateNamed(*m, kAiCameraTag, &enable, 1) != 0) {
            QVLOGE(qvdebug::kGroupOffline, "[AICAM] %s Cannot set meta com.velora.aicam.enable",
                   node.instance);
        }
    }
    QVLOGI(qvdebug::kGroupOffline, "[AICAM] [%s] isAICamEnable=%d, stage=%s, appModule=%d",
           node.instance, enable, stage != nullptr ? stage : "", appModule);
}

void updatePluginName(const NodeRef& node, const std::shared_ptr<QvMetadata>& meta) {
    QvMetadata* m = writeTarget(meta);
    // Without a writable target there is nothing to do, and the caller gets no sign of it.
    if (m == nullptr) return;
    if (m->update(kPluginNameTag, node.instance) != 0) {
        QVLOGW(qvdebug::kGroupOffline, "Cannot set pluginName");
    }
}

void updateStreamFormatInfo(const NodeRef& node, const std::shared_ptr<QvMetadata>& meta,
                            int32_t formatValue) {
    QvMetadata* m = writeTarget(meta);
    if (m == nullptr) return;
    ::StreamFormatInfo info;
    // Only word 0 is set here. The struct's initialisers supply 44 in word 3 and 0 in the reserved
    // words, and all 100 bytes are written, not just this field.
    info.formatValue = formatValue;
    uint8_t bytes[sizeof(info)];
    std::memcpy(bytes, &info, sizeof(info));
    if (updateNamed(*m, kStreamFormatInfoTag, bytes, sizeof(bytes)) != 0) {
        QVLOGE(qvdebug::kGroupOffline,
               "[StreamFormatInfo] %s Cannot set meta org.quic.camera2.streamconfigs.StreamFormatInfo",
               node.instance);
    }
}

// Reads its tags first, then decides in two stages: the remosaic flags choose whether the sensor
// mode is consulted, and one named node in legend mode may then add a yes from the sensor policy.
bool cfaPattern(const NodeRef& node, const std::shared_ptr<QvMetadata>& meta) {
    const uint8_t remosaicEnabled = firstByte(meta, "velora.remosaic.enabled");
    const uint8_t remosaicMode = firstByte(meta, "velora.remosaic.mode");
    const uint8_t srEnabled = firstByte(meta, "velora.superResolution.enabled");
    const uint8_t quadRawRemosaic = firstByte(meta, "com.velora.dng.isQuadRawRemosaic");
    const uint8_t legendMode = firstByte(meta, "com.velora.sessionparams.legendMode");
    QVLOGI(qvdebug::kGroupOffline,
           "[StreamFormatInfo] %s remosaicEnabled:%d remosaicMode:%d srEnable:%d isQuadRawRemosaic:%d",
           node.instance, remosaicEnabled, remosaicMode, srEnabled, quadRawRemosaic);

    int32_t fwkCameraId = 0;
    const bool hasFwkCameraId = qvmeta::readValue(meta, "velora.snapshot.fwkCameraId", fwkCameraId);
    if (hasFwkCameraId) QVLOGI(qvdebug::kGroupOffline, "fwkCameraId %d", fwkCameraId);
    // Starts out all zero, so modeQuadCfa is expected to matter only when hasMode is true; the
    // decision below checks hasMode before using it.
    SensorModeInfo mode;
    const bool hasMode = qvmeta::readRecord(meta, kSensorModeInfoTag, mode);
    const bool modeQuadCfa = (mode.quadCfa & 1u) != 0;
    if (hasMode) {
        QVLOGI(qvdebug::kGroupOffline, "[StreamFormatInfo] modeIndex %d, remosaictype %d, QuadCFA %d, ",
               static_cast<int>(mode.modeIndex), static_cast<int>(mode.remosaicType),
               modeQuadCfa ? 1 : 0);
    }
    SensorPolicyResult policy;
    std::vector<SensorPolicyEntry> entries;
    const bool hasPolicy = readSensorPolicy(meta, policy, entries);
    if (hasPolicy) {
        QVLOGI(qvdebug::kGroupOffline,
               "[StreamFormatInfo] Get sensorpolicy result frameNum:%d masterFrameworkId:%d active:0x%X early:0x%X mode:0x%x",
               static_cast<int>(policy.frameNum), static_cast<int>(policy.masterFrameworkId),
               static_cast<unsigned>(policy.active), static_cast<unsigned>(policy.early),
               static_cast<unsigned>(policy.mode));
    }

    bool answer = false;
    // Three cases go on to the sensor mode: remosaic off, remosaic on with quad raw remosaic, or
    // remosaic on in mode 2 without super resolution. With enabled 1, mode 2, super resolution 1
    // and quad raw 0, none holds and the answer stays false at this stage.
    const bool examine = remosaicEnabled == 0 || (remosaicEnabled == 1 && quadRawRemosaic == 1) ||
                         (remosaicEnabled == 1 && remosaicMode == 2 && srEnabled == 0);
    if (examine) {
        if (hasMode) {
            // Either sign is enough: remosaic type 2, or bit 0 of the quadCfa word.
            answer = mode.remosaicType == 2 || modeQuadCfa;
        } else {
            QVLOGE(qvdebug::kGroupOffline,
                   "Not Found org.codeaurora.qcamera3.sensor_meta_data.sensor_mode_info not found");
            // The policy is only a fallback for a frame without a sensor mode record. It needs the
            // framework camera id as well, since that picks the entry.
            if (hasFwkCameraId && hasPolicy) {
                answer = policyQuadCfa(entries, static_cast<uint32_t>(fwkCameraId));
            }
        }
    }
    // Runs whether or not the first stage examined the frame, and looks up the policy's master id
    // instead of the snapshot's camera id.
    if (legendMode == 1 && std::strcmp(node.instance, "FormatConvertorInstancePreRawEmbeder") == 0) {
        // The earlier answer is kept by the OR, so this step can turn false into true but not the
        // reverse.
        if (hasPolicy) answer = policyQuadCfa(entries, policy.masterFrameworkId) || answer;
        QVLOGI(qvdebug::kGroupOffline, "[StreamFormatInfo] PreRawEmbeder final cfaPattern: %d",
               answer ? 1 : 0);
    }
    QVLOGI(qvdebug::kGroupOffline, "[StreamFormatInfo] update cfaPattern %d", answer ? 1 : 0);
    return answer;
}

}  // namespace offcam

// Input metadata updaters shared by the offline bases: the zoom crop and
// reference crop size, the AI-camera switch, the plug-in name, the stream
// format record and the colour-filter pattern rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "QvLog.h"
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCommon.h"

// Value of "org.quic.camera2.streamconfigs.StreamFormatInfo". The pipeline
// owns the layout; the nodes set word 0 and word 3 only.
struct StreamFormatInfo {
    static constexpr int32_t kWord3 = 44;
    int32_t formatValue = 0;
    int32_t reserved4[2] = {};
    int32_t word3 = kWord3;
    int32_t reserved16[21] = {};
};
static_assert(sizeof(StreamFormatInfo) == 100);
static_assert(offsetof(StreamFormatInfo, word3) == 12);

namespace offcam {

// The fields read of "org.codeaurora.qcamera3.sensor_meta_data.sensor_mode_info".
struct SensorModeInfo {
    uint32_t reserved0 = 0;
    uint32_t modeIndex = 0;
    uint8_t reserved8[60] = {};
    uint32_t quadCfa = 0;  // bit 0
    uint32_t reserved72 = 0;
    uint32_t remosaicType = 0;
};
static_assert(sizeof(SensorModeInfo) == 80);
static_assert(offsetof(SensorModeInfo, quadCfa) == 68);
static_assert(offsetof(SensorModeInfo, remosaicType) == 76);

// Header of "com.velora.camera.sensorpolicy.mcxFrameresult"; entries follow.
struct SensorPolicyResult {
    uint32_t frameNum = 0;
    uint32_t reserved4 = 0;
    uint32_t masterFrameworkId = 0;
    uint8_t active = 0;
    uint8_t early = 0;
    uint8_t reserved14[2] = {};
    uint32_t mode = 0;
    uint32_t reserved20[2] = {};
    uint32_t entryCount = 0;
};
static_assert(sizeof(SensorPolicyResult) == 32);
static_assert(offsetof(SensorPolicyResult, entryCount) == 28);

struct SensorPolicyEntry {
    uint32_t cameraId = 0;
    uint32_t reserved4[3] = {};
    uint32_t sensorMode = 0;
    uint32_t reserved20[3] = {};
};
static_assert(sizeof(SensorPolicyEntry) == 32);
static_assert(offsetof(SensorPolicyEntry, sensorMode) == 16);

struct CropRegion {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const CropRegion& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// What the crop of an input image depends on.
struct CropQuery {
    int32_t refWidth = 0;
    int32_t refHeight = 0;
    bool updateCrop = true;       // the node's needUpdateCropRegion
    bool multiCamera = false;     // "com.qti.chi.multicamerainfo.MultiCameraIds" present
    bool hasSnapshotCrop = false;  // "velora.snapshot.cropRegion"
    int32_t snapshotCrop[4] = {};
    float zoom = 1.0f;            // ANDROID_CONTROL_ZOOM_RATIO, 1.0 when absent
    bool dsac = false;            // "velora.bokeh.dsacenable" non-zero
};

// The crop region: the full reference, the snapshot crop of a multi-camera
// frame, or the centred zoom crop; re-centred on its own zoom for DSAC bokeh.
// Outside values are made safe: a non-finite zoom counts as 1.0, negative
// sizes and coordinates as 0, and a zero crop width skips the re-centring.
CropRegion computeCropRegion(const CropQuery& q);

// Width and height of the camera's active array, else the image's own size.
void referenceSize(int cameraId, int width, int height, int32_t& refWidth, int32_t& refHeight);

// Zoom crop steps of an input image: DisableZoomCrop copied from the request,
// RefCropSize and ANDROID_SCALER_CROP_REGION written into the image metadata.
// False (with a warning) when the image metadata is null or empty. The crop
// region's line is the caller's (updateInputMatadata): it carries the place
// of the call (place, left out there).
bool updateInputCropMeta(const NodeRef& node, const std::shared_ptr<QvMetadata>& requestMeta,
                         const std::shared_ptr<QvMetadata>& imageMeta, int width, int height,
                         int cameraId, bool needUpdateCropRegion, qvsdk::LogPlace place = {});

// The parts of updateInputCropMeta, for a base that reads the crop inputs its
// own way. beginInputCrop: the metadata check, DisableZoomCrop, RefCropSize,
// and the reference size into q. finishInputCrop: the DSAC flag of the image,
// the crop computation and the ANDROID_SCALER_CROP_REGION write, whose line
// carries the place of the call.
bool beginInputCrop(const NodeRef& node, const std::shared_ptr<QvMetadata>& requestMeta,
                    const std::shared_ptr<QvMetadata>& imageMeta, int width, int height,
                    int cameraId, CropQuery& q);
CropRegion finishInputCrop(const std::shared_ptr<QvMetadata>& imageMeta, CropQuery& q,
                           qvsdk::LogPlace place = {});
// The multi-camera test of an image and its snapshot crop (logged when
// present) into q; false for a single-camera image.
bool readMultiCameraCrop(const NodeRef& node, const std::shared_ptr<QvMetadata>& imageMeta,
                         CropQuery& q);
// The request's zoom ratio into q (logged when present; 1.0 stays otherwise).
void readZoomRatio(const std::shared_ptr<QvMetadata>& requestMeta, CropQuery& q);

// The value of "com.velora.AICamera.enable": the node's flag, replaced by the
// latched property when that is set, 0 for the app modules without AI camera
// (a line of the caller, updateMetaForAICam, at the place of the call).
uint8_t aiCameraEnable(uint32_t aiCameraEnabled, uint8_t appModule, qvsdk::LogPlace place = {});
void updateMetaForAICam(const NodeRef& node, uint32_t aiCameraEnabled,
                        const std::shared_ptr<QvMetadata>& meta, const char* stage,
                        uint8_t appModule);

void updatePluginName(const NodeRef& node, const std::shared_ptr<QvMetadata>& meta);

void updateStreamFormatInfo(const NodeRef& node, const std::shared_ptr<QvMetadata>& meta,
                            int32_t formatValue);

// Whether the frame carries a quad-CFA (remosaic) pattern; writes nothing.
bool cfaPattern(const NodeRef& node, const std::shared_ptr<QvMetadata>& meta);

}  // namespace offcam

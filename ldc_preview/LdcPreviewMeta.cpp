/*
 * Pulls single values and rectangles out of frame metadata by tag and hands them back through
 * out-pointers. A missing tag is logged as a warning and not returned as an error, so the caller's
 * preset doubles as the default. The plugin's isEnabled decides on correction with the client,
 * role, mode, level and enable readers, while its processRequest builds the engine input with the
 * role and rectangle readers. The readers keep no state between calls.
 */
#include "LdcPreviewMeta.h"

#include <cstring>
#include <string>

#include "QvMetadata.h"
#include "QvTags.h"
#include "StaticMetadataWraper.h"
#include "sdk/MetaRead.h"
#include "sdk/QvLog.h"

namespace qvalgo2 {

namespace {

constexpr uint32_t kGroup = qvdebug::kGroupPlugin;
constexpr const char kOwnCameraApp[] = "com.android.camera";

// Reads into a local array first, so a failed read leaves *out untouched.
bool readRect(const std::shared_ptr<QvMetadata>& meta, qvmeta::TagKey key, ldcRect* out) {
    int32_t v[4] = {};
    if (!qvmeta::readArray<int32_t>(meta, key, v, 4)) return false;
    *out = ldcRect{v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace

LdcPreviewMeta::LdcPreviewMeta() = default;

LdcPreviewMeta::~LdcPreviewMeta() = default;

void LdcPreviewMeta::GetThirdParty(std::shared_ptr<QvMetadata> meta, int* thirdParty) {
    int32_t value = 0;
    if (!qvmeta::readValue(meta, "velora.thirdparty.isThirdParty", value)) {
        QVLOGW(kGroup, "isThirdParty not found!");
        return;
    }
    *thirdParty = value;
    QVLOGI(kGroup, "isThirdParty = %d", value);
}

// Presets 0 itself, so a missing client name counts as the own app. "com.android.camera" also
// gives 0, and a different name gives 1.
void LdcPreviewMeta::GetThirdParty_2(std::shared_ptr<QvMetadata> meta, int* thirdParty) {
    *thirdParty = 0;
    std::string client;
    if (!qvmeta::readString(meta, "com.velora.sessionparams.clientName", client)) {
        QVLOGW(kGroup, "clientName not found!");
        return;
    }
    QVLOGI(kGroup, "clientName = %s", client.c_str());
    if (client != kOwnCameraApp) *thirdParty = 1;
}

// The presence of the tag alone sets *isSAT, whatever role it holds, and nothing here sets it back
// to false. A role outside the enumerators is passed on as it is.
void LdcPreviewMeta::GetMasterRole(std::shared_ptr<QvMetadata> meta, CameraRoleType* role,
                                   bool* isSAT) {
    int32_t value = 0;
    if (!qvmeta::readValue(meta, "velora.smoothTransition.masterCameraRole", value)) {
        QVLOGW(kGroup, "MasterRole not found!");
        return;
    }
    *role = static_cast<CameraRoleType>(value);
    *isSAT = true;
    QVLOGI(kGroup, "MasterRole = %d", value);
}

void LdcPreviewMeta::GetLdcLevel(std::shared_ptr<QvMetadata> meta, int* level) {
    int32_t value = 0;
    if (!qvmeta::readValue(meta, "velora.distortion.ultraWideDistortionLevel", value)) {
        QVLOGW(kGroup, "LdcLevel not found!");
        return;
    }
    *level = value;
    QVLOGI(kGroup, "LdcLevel = %d", value);
}

void LdcPreviewMeta::GetLdcEnable(std::shared_ptr<QvMetadata> meta, int* enable) {
    int32_t value = 0;
    if (!qvmeta::readValue(meta, "velora.distortion.ultraWideDistortionEnable", value)) {
        QVLOGW(kGroup, "LdcEnable not found!");
        return;
    }
    *enable = value;
    QVLOGI(kGroup, "LdcEnable = %d", value);
}

void LdcPreviewMeta::GetDistortionCorrectionMode(std::shared_ptr<QvMetadata> meta, int* mode) {
    // The tag holds a byte, so it is read as uint8_t and widened to int for the caller.
    uint8_t value = 0;
    if (!qvmeta::readValue(meta, ANDROID_DISTORTION_CORRECTION_MODE, value)) {
        QVLOGW(kGroup, "ANDROID_DISTORTION_CORRECTION_MODE not found!");
        return;
    }
    *mode = value;
    QVLOGI(kGroup, "DISTORTION MODE = %d", *mode);
}

void LdcPreviewMeta::GetActiveArraySize(std::shared_ptr<QvMetadata> meta, ldcRect* activeArray,
                                        int isSAT) {
    int32_t cameraId = 0;
    // Both branches return when their id is missing; otherwise the preset 0 would be looked up as
    // if it were a real camera.
    if (isSAT != 0) {
        if (!qvmeta::readValue(meta, "velora.smoothTransition.physicalCameraId", cameraId)) {
            QVLOGW(kGroup, "physicalCameraId not found!");
            return;
        }
    } else if (!qvmeta::readValue(meta, "velora.snapshot.fwkCameraId", cameraId)) {
        QVLOGW(kGroup, "fwkCameraId not found!");
        return;
    }
    QVLOGI(kGroup, "camera id = %d", cameraId);

    // The active array is a fixed property of the sensor, so it comes from the camera's static
    // metadata and not from the frame.
    std::shared_ptr<QvMetadata> staticMeta =
        StaticMetadataWraper::getInstance().getStaticMetadata(static_cast<uint32_t>(cameraId));
    if (!readRect(staticMeta, ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, activeArray)) {
        QVLOGW(kGroup, "ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE not found!");
    }
}

void LdcPreviewMeta::GetCropRegion(std::shared_ptr<QvMetadata> meta, ldcRect* crop) {
    if (!readRect(meta, "velora.snapshot.cropRegion", crop)) {
        QVLOGW(kGroup, "velora.snapshot.cropRegion not found!");
    }
}

// processRequest calls this with the rectangle GetCropRegion has filled, so a missing tag keeps
// the frame's ordinary crop region.
void LdcPreviewMeta::GetSATUWCrop(std::shared_ptr<QvMetadata> meta, ldcRect* crop) {
    if (!readRect(meta, "velora.smoothTransition.UWDisplayCrop", crop)) {
        QVLOGW(kGroup, "velora.smoothTransition.UWDisplayCrop not found!");
    }
}

}  // namespace qvalgo2

// Per-frame metadata the lens correction decides on and builds its zoom
// window from. Every reader writes its out-value only when the tag is there
// and leaves it as the caller preset it otherwise.
#pragma once

#include <cstdint>
#include <memory>

class QvMetadata;

// x, y, width, height.
struct ldcRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Master camera role of the multi-camera mode; the host may send other values.
enum CameraRoleType : int32_t {
    CAMERA_ROLE_DEFAULT = 0,
    CAMERA_ROLE_ULTRA_WIDE = 1,
};

namespace qvalgo2 {

class LdcPreviewMeta {
public:
    LdcPreviewMeta();
    virtual ~LdcPreviewMeta();

    void GetThirdParty(std::shared_ptr<QvMetadata> meta, int* thirdParty);
    // *thirdParty = 1 when the client name is there and is not the own camera app.
    void GetThirdParty_2(std::shared_ptr<QvMetadata> meta, int* thirdParty);
    void GetMasterRole(std::shared_ptr<QvMetadata> meta, CameraRoleType* role, bool* isSAT);
    void GetLdcLevel(std::shared_ptr<QvMetadata> meta, int* level);
    void GetLdcEnable(std::shared_ptr<QvMetadata> meta, int* enable);
    void GetDistortionCorrectionMode(std::shared_ptr<QvMetadata> meta, int* mode);
    // The active array from the static metadata of the physical (isSAT != 0)
    // or the framework camera id.
    void GetActiveArraySize(std::shared_ptr<QvMetadata> meta, ldcRect* activeArray, int isSAT);
    void GetCropRegion(std::shared_ptr<QvMetadata> meta, ldcRect* crop);
    void GetSATUWCrop(std::shared_ptr<QvMetadata> meta, ldcRect* crop);

private:
    [[maybe_unused]] int32_t mReserved = 0;  // kept for the layout, read by nothing
};

}  // namespace qvalgo2

#include "offcamplugin/base/OfflineMasterLivePhoto.h"

#include <cstdint>

#include "offcamplugin/base/OfflineCommon.h"

namespace offcam {

MasterLivePhotoState masterLivePhotoState(const std::shared_ptr<QvMetadata>& meta) {
    constexpr int32_t kHighTemperature = 2;
    MasterLivePhotoState state;
    state.master = readInt(meta, "com.velora.sessionparams.enableMasterLivePhoto", 0) > 0;
    state.highTemp =
        readInt(meta, "com.velora.camera.masterLivePhoto.highTempStatus", 0) == kHighTemperature;
    return state;
}

}  // namespace offcam

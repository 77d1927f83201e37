// The master live-photo state of a frame, which the YUV leaves of both
// offline plug-ins read.
#pragma once

#include <memory>

class QvMetadata;

namespace offcam {

// The session asks for master live photo
// ("com.velora.sessionparams.enableMasterLivePhoto" above 0), and the device
// is hot ("com.velora.camera.masterLivePhoto.highTempStatus" is 2).
struct MasterLivePhotoState {
    bool master = false;
    bool highTemp = false;
};
MasterLivePhotoState masterLivePhotoState(const std::shared_ptr<QvMetadata>& meta);

}  // namespace offcam

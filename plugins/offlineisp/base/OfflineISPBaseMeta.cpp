// Input metadata updaters and the output metadata update of the offline ISP
// base, over the operations both offline bases share.
#include <memory>
#include <mutex>

#include "MetaRead.h"
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineMetaUpdate.h"
#include "offcamplugin/base/OfflineReadback.h"
#include "offlineisp/base/OfflineISPBase.h"
#include "sdk/QvLog.h"

namespace {

constexpr const char* kLiveShotTag = "com.velora.liveshot.enabled";
constexpr uint32_t kLivePhotoOpMode = 0x8002;

}  // namespace

// The zoom ratio is read for single- and multi-camera frames alike; a live
// photo of a multi-camera frame keeps the whole reference.
void OfflineISPBase::updateInputMatadata(std::shared_ptr<QvMetadata> requestMeta,
                                         std::shared_ptr<QvMetadata> imageMeta, int width,
                                         int height, int cameraId) {
    offcam::CropQuery q;
    if (!offcam::beginInputCrop(nodeRef(), requestMeta, imageMeta, width, height, cameraId, q)) {
        return;
    }
    q.updateCrop = needUpdateCropRegion();
    if (q.updateCrop) {
        offcam::readZoomRatio(requestMeta, q);
        if (offcam::readMultiCameraCrop(nodeRef(), imageMeta, q)) {
            int32_t liveShot = 0;
            qvmeta::readValue(imageMeta, kLiveShotTag, liveShot);
            QVLOGI(qvdebug::kGroupOffline, "opMode:%d zoomRatio:%f camId:%d enableLivePhoto:%d",
                   static_cast<int>(mCreateParams.operationMode), static_cast<double>(q.zoom),
                   static_cast<int>(mFrameworkCameraId), liveShot);
            // Without a snapshot crop a multi-camera crop is the whole reference.
            if (liveShot != 0 && mCreateParams.operationMode == kLivePhotoOpMode) {
                q.hasSnapshotCrop = false;
            }
        }
    }
    offcam::finishInputCrop(imageMeta, q);
    updateInputSizeMeta(imageMeta, width, height);
    updatePluginName(imageMeta);
    updatePluginName(requestMeta);
    updateMetaForAICam(imageMeta, "updateInputMatadata", mAppModule);
}

void OfflineISPBase::updateMetaForAICam(std::shared_ptr<QvMetadata> meta, const char* stage,
                                        uint8_t appModule) {
    if (meta == nullptr || meta->isEmpty()) {
        QVLOGW(qvdebug::kGroupOffline, "[%s][%p] Input metadata is NULL!", mNodeInstance.c_str(),
               static_cast<void*>(this));
        return;
    }
    offcam::updateMetaForAICam(nodeRef(), mAiCameraEnabled, meta, stage, appModule);
}

// The lock is held for the whole update, simulations included: the late
// output-buffer callback records entries under it.
void OfflineISPBase::updateOutputMetadata(PostProcProcessParams& params) {
    const uint32_t frame = params.frameNum;
    std::lock_guard<std::mutex> guard(mOutputMetaLock);
    auto it = mOutputMeta.find(frame);
    if (it == mOutputMeta.end() || it->second == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] frame:%u output:0 update failed, due to NULL QvMeta",
               mNodeInstance.c_str(), static_cast<void*>(this), frame);
        if (it != mOutputMeta.end()) mOutputMeta.erase(it);
        return;
    }
    std::shared_ptr<QvMetadata> out = it->second;
    offcam::runReadbackSimulations(*this, out, frame);
    if (needUpdateISOMetadata(out)) updateISOMetadata(out);
    mOutputMeta.erase(frame);
}

// Input metadata updaters and output metadata of the offline base: thin
// members over the operations both offline bases share.
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineMetaUpdate.h"
#include "offcamplugin/base/OfflineOutputMeta.h"
#include "offcamplugin/base/OfflineReadback.h"
#include "sdk/QvLog.h"

// Keeps the metadata of a request in step with the node on both sides of the pipeline, mostly by
// passing node state and hook answers to functions of the offcam namespace. On the input side the
// crop step comes first and decides whether the remaining updates run at all. On the output side
// updateOutputMetadata works on the stored request record: it merges the pipeline's result into
// the output container and then lets the simulations and the ISO hook act on it.
void OfflineCamBase::updateInputMatadata(std::shared_ptr<QvMetadata> requestMeta,
                                         std::shared_ptr<QvMetadata> imageMeta, int width,
                                         int height, int cameraId) {
    // Null or empty image metadata switches the crop update off without asking the hook.
    const bool haveImageMeta = imageMeta != nullptr && !imageMeta->isEmpty();
    // A false answer ends the whole update, so neither container gets a plugin name, operation
    // mode or stream format.
    if (!offcam::updateInputCropMeta(nodeRef(), requestMeta, imageMeta, width, height, cameraId,
                                     haveImageMeta && needUpdateCropRegion())) {
        return;
    }
    updateInputSizeMeta(imageMeta, width, height);
    updatePluginName(imageMeta);
    updatePluginName(requestMeta);
    updateOfflineOpMode(imageMeta);
    updateOfflineOpMode(requestMeta);
    updateStreamFormatInfo(imageMeta);
    updateStreamFormatInfo(requestMeta);
    updateMetaForAICam(imageMeta, "updateInputMatadata", mAppModule);
}

void OfflineCamBase::updateMetaForAICam(std::shared_ptr<QvMetadata> meta, const char* stage,
                                        uint8_t appModule) {
    offcam::updateMetaForAICam(nodeRef(), mAiCameraEnabled, meta, stage, appModule);
}

void OfflineCamBase::updateStreamFormatInfo(std::shared_ptr<QvMetadata>& meta) {
    offcam::updateStreamFormatInfo(nodeRef(), meta, getStreamFormatValue());
}

bool OfflineCamBase::updateCfaPattern(std::shared_ptr<QvMetadata>& meta) {
    return offcam::cfaPattern(nodeRef(), meta);
}

// finalizeProcess calls this with a record it has already taken out of the request map, so no lock
// is needed for the record here.
void OfflineCamBase::updateOutputMetadata(OffRequestInfo& info) {
    std::shared_ptr<QvMetadata> out = info.pOutPutMeta;
    std::shared_ptr<QvMetadata> result = offcam::pipelineResultMetadata(info.processParams);
    // Both containers are needed; if either is missing, the simulations and the ISO update are
    // skipped as well.
    if (out == nullptr || result == nullptr) {
        QVLOGW(qvdebug::kGroupOffline,
               "[%s][%p] frame:%u output:0 cannot update QvOutMeta:%p with Qcom androidmeta:%p",
               mNodeInstance.c_str(), static_cast<void*>(this), info.frameNum,
               static_cast<void*>(out.get()), static_cast<void*>(result.get()));
        return;
    }
    // A gain-map instance does not merge, whatever the hook answers.
    const bool merge = needMergeOutputMetadata() && !isGainMapProcessor();
    if (merge) {
        // The merge comes before the two steps below, so it cannot overwrite what they write to
        // the output container.
        const QvMetadata pipelineMeta(result);
        out->update(pipelineMeta);
    }
    offcam::runReadbackSimulations(*this, out, info.processParams.frameNum);
    if (needUpdateISOMetadata(out)) updateISOMetadata(out);
    QVLOGI(qvdebug::kGroupOffline,
           "[%s][%p] frame:%u output:0 update QvOutMeta:%p with Qcom androidmeta:%p needUpdateMeta:%d ",
           mNodeInstance.c_str(), static_cast<void*>(this), info.frameNum,
           static_cast<void*>(out.get()), static_cast<void*>(result.get()), merge ? 1 : 0);
}

void OfflineCamBase::updateLivePhotoInfo(ProcessRequestInfo* request) {
    if (request == nullptr) return;
    offcam::updateLivePhotoInfo(nodeRef(), mNodeInterface, *request);
}

// The debug-data hook is not tested here; its answer travels down as an argument, and the base
// answer is false.
void OfflineCamBase::updateDebugData(adapter::PostProcBufferParams& buffer,
                                     std::vector<ImageParams>& images,
                                     std::shared_ptr<QvMetadata> meta, uint32_t frameNum,
                                     uint32_t fwkFrameNum, int64_t timeStamp, int index) {
    offcam::updateDebugData(mNodeInterface, needAttachDebugData(), buffer.cameraId, images,
                            meta, frameNum, fwkFrameNum, timeStamp, index);
}

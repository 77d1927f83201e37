// The in-place request, whose output is written into its input buffers, and
// the in-place end of a request's finish. No node of this deliverable
// accepts in-place requests (the base validation refuses them), so past the
// tie-mode check the road runs only for a node whose in-place validation
// answers 0.
#include <memory>
#include <mutex>
#include <string>

#include "ImageMeta.h"
#include "MetaRead.h"
#include "QvExifIntf.h"
#include "QvLog.h"
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineRequestFront.h"

namespace {

constexpr const char* kTieModeTag = "com.velora.algo.tieModeControl";
constexpr const char* kTieInstance = "Yuv2YuvNV12ForTieInstance0";

using offcam::firstImage;

// For these two mode types the buffers are also described as outputs, which decides both the
// prepareOutput call and the metadata release at the end.
bool describesOutputs(uint32_t modeType) { return modeType == 12 || modeType == 9; }

}  // namespace

// Answers 1 when the images, validation or onProcessRequest fail, 0 for a skipped or bypassed
// frame, and otherwise what finishByStatus makes of the processing status.
int OfflineCamBase::processRequest(ProcessRequestInfoV2* request) {
    const ImageParams* first = request != nullptr ? firstImage(request->buffers) : nullptr;
    if (first == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] in-place request without images",
               mNodeInstance.c_str(), static_cast<void*>(this));
        return 1;
    }

    int32_t tieMode = 0;
    // A failed read is logged and the request goes on. The skip sits in the else branch so that
    // the initial 0 of tieMode is not taken for a tie mode of 0 that was really read.
    if (!qvmeta::readValue(qvsdk::imageMetadata(*first), kTieModeTag, tieMode)) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] get com.velora.algo.tieModeControl fail",
               mNodeInstance.c_str(), static_cast<void*>(this));
    } else if (tieMode == 0 && mNodeInstance == kTieInstance) {
        QVLOGI(qvdebug::kGroupOffline, "skip node [%s][%p]", mNodeInstance.c_str(),
               static_cast<void*>(this));
        // Leaves before validation and, unlike the bypass below, without recording the frame as
        // finished.
        return 0;
    }

    if (validateRequest(request) != 0) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] validateRequest failed!", mNodeInstance.c_str(),
               static_cast<void*>(this));
        return 1;
    }

    const uint32_t frameNum = request->frameNum;
    PortImages& buffers = request->buffers;
    chooseSessionCamera(buffers);

    const uint32_t portCount = static_cast<uint32_t>(buffers.size());
    // There is one set of ports for both directions, so the same count is passed twice.
    if (onProcessRequest(frameNum, portCount, portCount) != 0) {
        return 1;
    }

    // Uses the first image as it stood before preparation. A bypassed frame is recorded as
    // finished under mFlushLock and gets no entry in mOffRequestInfoMap.
    if (isBypassRequest(first->pMetadata)) {
        std::lock_guard<std::mutex> guard(mFlushLock);
        recordFinishedLocked(frameNum);
        QVLOGI(qvdebug::kGroupOffline, "[%s][%p] bypass process for frame:%d",
               mNodeInstance.c_str(), static_cast<void*>(this), static_cast<int>(frameNum));
        return 0;
    }

    adapter::PostProcProcessParams params;
    // Unlike a separate-output request, the default process mode is off.
    offcam::startDescription(params, frameNum, false);
    std::shared_ptr<QvMetadata> inputMeta;
    std::string info;
    prepareInput(buffers, params, inputMeta, nullptr, info, request->timeStamp,
                 request->fwkFrameNum);
    const bool withOutputs = describesOutputs(mCreateParams.modeType);
    // Runs on the same buffers after prepareInput, so it sees them in whatever order that call
    // left them.
    if (withOutputs) {
        prepareOutput(buffers, params);
    }
    // Missing metadata does not end the request: processing still starts, with neither the main
    // nor the session metadata set here.
    if (inputMeta != nullptr) {
        params.mainMetadata = inputMeta;
        params.sessionMetadata = mSessionMeta;
    } else {
        QVLOGE(qvdebug::kGroupOffline, "mainImageMeta is null, need to check it!");
    }

    OffRequestInfo record;
    record.frameNum = frameNum;
    // Preparation may reorder the images: take the first one again.
    if (const ImageParams* image = firstImage(buffers)) {
        // The input image's metadata doubles as the output metadata, since the result lands in the
        // same buffer. It stays empty when no image is left.
        record.pOutPutMeta = qvsdk::imageMetadata(*image);
    }
    record.processParams = params;
    // The record keeps its own copy, from which finalizeInplaceRequest later takes the buffers,
    // time stamp and frame numbers.
    record.requestInfoV2 = *request;
    record.isV2 = true;
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u timeStamp:%lld Inplace input:0 QvMeta:%p",
           mNodeInstance.c_str(), static_cast<void*>(this), frameNum,
           static_cast<long long>(request->timeStamp), static_cast<void*>(record.pOutPutMeta.get()));
    {
        std::lock_guard<std::mutex> guard(mRequestInfoLock);
        // Stored before excuteProcess so the record is in place once processing starts, and the
        // lock is released first. An entry with the same frame number is replaced, and record must
        // not be read after the move.
        mOffRequestInfoMap[frameNum] = std::move(record);
    }

    const int status = excuteProcess(params);
    const int answer = finishByStatus(frameNum, status);
    // Comes after finishByStatus and leaves its answer unchanged.
    if (withOutputs) releaseLargerOutMeta(frameNum);

    QVLOGI(qvdebug::kGroupOffline,
           "[%s][%p] frame:%u process request status %d (0:POSTPROCSUCCESS 1:POSTPROCFAILED "
           "2:POSTPROCING)",
           mNodeInstance.c_str(), static_cast<void*>(this), frameNum, status);
    return answer;
}

// No sensor information, lens-shading resize, live-photo result, output dump
// or onProcessRequestDone for in-place requests.
void OfflineCamBase::finalizeInplaceRequest(OffRequestInfo& record, QvExifMgr::QvExifIntf& exif) {
    const ProcessRequestInfoV2& request = record.requestInfoV2;
    const ImageParams* first = firstImage(request.buffers);
    updateExifInfo(record.processParams, record.pOutPutMeta,
                   first != nullptr ? first->pMetadata : nullptr, exif);
    // The callback is optional; without it the procTime entry is left out.
    if (mNodeInterface.getProcTime != nullptr) {
        const int procTime = mNodeInterface.getProcTime(mNodeInterface.owner, request.timeStamp);
        exif.update<int>("procTime", procTime);
    }
    exif.update<std::string>("instance", mNodeInstance);
    exif.update<std::string>("offlineCam", std::string("success"));
    // Must follow the updates above so that they are part of what is committed under the request's
    // time stamp.
    exif.commit(static_cast<long>(request.timeStamp));
    onInplaceRequestDone(record.pOutPutMeta, request.frameNum, request.fwkFrameNum,
                         request.timeStamp);
}

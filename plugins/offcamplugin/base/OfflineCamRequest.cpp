// The separate-output request road of the offline base: one request is
// described for the pipeline, recorded per frame, handed to the adapter and
// finished either at once (done, failed) or later on the adapter's thread
// through processResultCb (still processing).
//
// Locks: the session lock, the flush lock, the request-record lock, the
// output-metadata lock and the process-wide delayed-output lock are each
// taken alone, never nested, and none is held across the adapter's process
// call. The road calls its hooks with no lock held, except while a session
// is made, which the session lock covers:
// - the lazy creation in onProcessRequest holds it across
//   updateIPECountInfoToQvhal (with its getHWResourceCountInfo and
//   updateResourceCountToQvhal) and the adapter's create;
// - preProcess, which the sensor-mode rule calls, holds it across
//   updateIPECountInfoToQvhal, getBpp (with its overrideBpp),
//   isGainMapProcessor, updatePluginName and updateOfflineOpMode, and the
//   adapter's create and preProcess.
// The settings reader's lock may be taken inside the session lock: getBpp
// and the resource report read the settings.
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "MetaRead.h"
#include "QvExifIntf.h"
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineInputCount.h"
#include "offcamplugin/base/OfflineLateBuffer.h"
#include "offcamplugin/base/OfflineOutputMeta.h"
#include "offcamplugin/base/OfflineProcessEntry.h"
#include "offcamplugin/base/OfflineRequestFront.h"
#include "offcamplugin/base/OfflineSessionRules.h"
#include "sdk/ImageMeta.h"
#include "sdk/QvLog.h"
#include "utils/JsonUtils.h"

namespace {

// Carries a separate-output request from the host's call to its completion. processRequest
// validates and describes the request, stores a record under its frame number and calls the
// adapter. finishByStatus then either finalizes the frame at once or leaves the record for
// processResultCb. finalizeProcess claims the record by removing it from the map, so a frame is
// finished once even if a callback and finishAbandonedRequests meet. The record must therefore be
// stored before the adapter is called.
constexpr uint32_t kManualRawOpMode = 0x900D;
constexpr const char* kTieModeTag = "com.velora.algo.tieModeControl";
constexpr const char* kTieInstance = "Yuv2YuvNV12ForTieInstance0";
constexpr const char* kInputNumTag = "velora.multiframe.inputNum";
constexpr const char* kExifRecordName = "offlineCam";

// Operation modes whose results carry the sensor information.
bool reportsSensorInfo(uint32_t operationMode) {
    // Both ends count: 0x900B and 0x900E report, 0x900A and 0x900F do not. The manual raw mode
    // 0x900D lies inside the range, which the nested test in finalizeProcess depends on.
    return operationMode >= 0x900B && operationMode <= 0x900E;
}

// The framework cameras whose lens-shading map may be resized.
bool mayResizeLensShading(uint32_t frameworkCameraId) {
    return frameworkCameraId == 2 || frameworkCameraId == 5;
}

using offcam::firstImage;

std::shared_ptr<QvMetadata> firstImageLogicalMeta(const PortImages& ports) {
    const ImageParams* image = firstImage(ports);
    return image != nullptr ? image->pMetadata : nullptr;
}

// The map and its mutex are static members shared by all nodes, and an entry is found by frame
// number alone.
void eraseDelayedOutputs(uint32_t frameNum) {
    offcam::eraseDelayedOutputs(OfflineCamBase::mDelayOutPutBufferInfo,
                                OfflineCamBase::mDelayOutPutBufferMutex, frameNum);
}

}  // namespace

int OfflineCamBase::processRequest(ProcessRequestInfo* info) {
    const char* name = mNodeInstance.c_str();
    void* self = this;
    if (info == nullptr) {
        offcam::logNullRequest(name, self);
        return 1;
    }
    // A sensor-mode change re-creates the session with the saved port
    // formats. The flag and the saved information change under the session
    // lock; preProcess takes that lock itself.
    if (const auto modes = offcam::followSensorMode(*this, *info, true, [this] {
            mSessionCreated.store(false, std::memory_order_release);
        })) {
        offcam::logSensorModes(name, *modes);
    }
    const uint32_t frame = info->frameNum;

    // The tie mode is only noted here; the request goes on.
    if (const ImageParams* first = firstImage(info->inputs)) {
        int32_t tie = 0;
        if (qvmeta::readValue(qvsdk::imageMetadata(*first).get(), kTieModeTag, tie)) {
            QVLOGE(qvdebug::kGroupOffline, "[%s][%p] get com.velora.algo.tieModeControl:%d", name,
                   self, tie);
            if (tie == 1 && mNodeInstance == kTieInstance) {
                QVLOGE(qvdebug::kGroupOffline, "continue [%s][%p]", name, self);
            }
        }
    }

    if (validateRequest(info) != 0) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] validateRequest failed!", name, self);
        return 1;
    }

    // The road works on the first input port, whatever its number; without
    // an image there it has no reference image and no input metadata.
    if (firstImage(info->inputs) == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] frame:%u no image on the first input port", name,
               self, frame);
        return 1;
    }

    chooseSessionCamera(info->inputs);

    if (onProcessRequest(frame, static_cast<uint32_t>(info->inputs.size()),
                         static_cast<uint32_t>(info->outputs.size())) != 0) {
        return 1;
    }
    offcam::logRequestImages(name, info->inputs, info->outputs);
    processMotionInfo(info->inputs);
    offcam::pulsePerfLock(mCreateParams.modeType);

    adapter::PostProcProcessParams params;
    offcam::startDescription(params, frame, mDefaultProcessMode);
    std::shared_ptr<QvMetadata> inputMeta;
    std::string offInfo;
    prepareInput(info->inputs, params, inputMeta, &info->outputs, offInfo, info->timeStamp,
                 info->fwkFrameNum);
    prepareOutput(info->outputs, params);
    const ImageParams* firstIn = firstImage(info->inputs);
    const ImageParams* firstOut = firstImage(info->outputs);
    checkFormatConversion(firstIn != nullptr ? firstIn->format : 0,
                          firstOut != nullptr ? firstOut->format : 0);

    std::shared_ptr<QvMetadata> outputMeta;
    if (firstOut != nullptr) outputMeta = qvsdk::imageMetadata(*firstOut);

    int32_t inputNum = 0;
    if (!qvmeta::readValue(inputMeta.get(), kInputNumTag, inputNum)) inputNum = 0;
    if (!validateInputNum(inputNum)) {
        releaseLargerOutMeta(frame);
        return 1;
    }
    // The finish takes the pipeline's result from output port 0, else from
    // input port 0's first buffer; a description with neither has none.
    if (!offcam::hasResultSource(params)) {
        QVLOGE(qvdebug::kGroupOffline,
               "[%s][%p] frame:%u no output port 0 and no buffer on input port 0", name, self,
               frame);
        releaseLargerOutMeta(frame);
        return 1;
    }

    updateSessionMetaFromInput(mSessionMeta, inputMeta);
    params.mainMetadata = inputMeta;
    params.sessionMetadata = mSessionMeta;
    const int inputBufferSize = params.inputs.empty()
                                    ? 0
                                    : static_cast<int>(params.inputs.begin()->second.size());
    QVLOGI(qvdebug::kGroupOffline,
           "[%s][%p] frame:%u Input pMetadata=%p, inputNum %d, inputBufferSize %d", name, self,
           frame, static_cast<void*>(inputMeta.get()), inputNum, inputBufferSize);

    // Stored before the adapter is called: its callbacks look the record up
    // while it processes, possibly before process returns.
    OffRequestInfo record;
    record.frameNum = frame;
    record.pOutPutMeta = outputMeta;
    record.processParams = params;
    record.requestInfo = *info;
    record.isV2 = false;
    record.offInfo = std::move(offInfo);
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u timeStamp:%lld Output:0 QvMeta:%p", name,
           self, frame, static_cast<long long>(info->timeStamp),
           static_cast<void*>(outputMeta.get()));
    {
        std::lock_guard<std::mutex> guard(mRequestInfoLock);
        mOffRequestInfoMap.insert_or_assign(frame, std::move(record));
    }

    const int status = excuteProcess(params);
    const int answer = finishByStatus(frame, status);
    // The description and the record keep their own references.
    releaseLargerOutMeta(frame);

    QVLOGI(qvdebug::kGroupOffline,
           "[%s][%p] frame:%u process request status %d (0:POSTPROCSUCCESS 1:POSTPROCFAILED 2:POSTPROCING)",
           name, self, frame, status);
    return answer;
}

// Returns the adapter's status. Its own refusals return 1, the failed status, so finishByStatus
// finalizes the recorded frame as for a pipeline failure.
int OfflineCamBase::excuteProcess(adapter::PostProcProcessParams& params) {
    if (!offcam::enterProcess(mFlushLock, mFlushing, mFlushedFrames, mInProcessFrames,
                              params.frameNum)) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] in flush state, process failed!",
               mNodeInstance.c_str(), static_cast<void*>(this));
        return 1;
    }
    OffCamAdapterIntf* adapter = HWPostProcIntf::mInstance.adapter();
    // The frame has already been entered as in process; the failed status leads to
    // finalizeProcess, which takes it out again.
    if (adapter == nullptr) return 1;
    return adapter->process(this, &params);
}

// Returns true only to the caller that found the record, which is how the callers know whether the
// host may be told. The success flag is just logged: a failed frame goes through the same
// metadata, dump and cleanup steps.
bool OfflineCamBase::finalizeProcess(uint32_t frameNum, bool isSuccess) {
    const char* name = mNodeInstance.c_str();
    void* self = this;
    // Done before the lookup, so the flush bookkeeping is updated even for a frame without a
    // record.
    offcam::leaveProcess(mFlushLock, mInProcessFrames, mFlushedFrames, mFinishedFrames,
                         kFinishedHistory, frameNum);

    OffRequestInfo record;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(mRequestInfoLock);
        // Finding and removing happen under one lock, so of two threads finishing the same frame
        // only one gets the record. The rest of the work then runs on the local copy without the
        // lock.
        auto node = mOffRequestInfoMap.extract(frameNum);
        found = !node.empty();
        if (found) {
            record = std::move(node.mapped());
            // The number no longer includes this frame, because its entry is already out of the
            // map.
            QVLOGI(qvdebug::kGroupOffline, "[%s][%p] pending request num %d", name, self,
                   static_cast<int>(mOffRequestInfoMap.size()));
        }
    }
    if (!found) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] frame:%u cannot find mOffRequestInfoMap", name,
               self, frameNum);
        // The delayed outputs stay: keyed by frame number alone, they may be
        // another node's request of the same number.
        return false;
    }

    updateOutputMetadata(record);
    const std::shared_ptr<QvMetadata> resultMeta =
        offcam::pipelineResultMetadata(record.processParams);
    const uint32_t operationMode = mCreateParams.operationMode;

    {
        // The block ends the life of the Exif object before the delayed outputs are erased.
        QvExifMgr::QvExifIntf exif(kExifRecordName);
        if (record.isV2) {
            // An in-place request has its own finish and skips the sensor, live-photo and dump
            // steps below.
            finalizeInplaceRequest(record, exif);
        } else {
            ProcessRequestInfo& request = record.requestInfo;
            // Missing pipeline metadata leaves out only the Exif record; the steps after it still
            // run.
            if (resultMeta != nullptr) {
                exif.update<int>(kExifRecordName, 1);
                // The default process mode reads the Exif values from the pipeline's result, other
                // modes from the output metadata.
                std::shared_ptr<QvMetadata> exifMeta =
                    mDefaultProcessMode ? resultMeta : record.pOutPutMeta;
                updateExifInfo(record.processParams, exifMeta,
                               firstImageLogicalMeta(request.inputs), exif);
                exif.update<std::string>("instance", mNodeInstance);
                exif.update<std::string>("offInfo", record.offInfo);
                // The host may leave this function unset; the record is then committed without a
                // processing time.
                if (mNodeInterface.getProcTime != nullptr) {
                    exif.update<int>("procTime", mNodeInterface.getProcTime(mNodeInterface.owner,
                                                                            request.timeStamp));
                }
                exif.commit(static_cast<long>(request.timeStamp));
            }

            if (reportsSensorInfo(operationMode)) {
                updateSensorInfo(&request);
                // Needs mode 0x900D as well as camera 2 or 5: camera 2 in mode 0x900C reports
                // sensor information but never reads the resize setting.
                if (operationMode == kManualRawOpMode && mayResizeLensShading(mFrameworkCameraId)) {
                    bool resizeLsc = false;
                    // The default is false, so without the setting the map keeps its size.
                    JsonUtils::getInstance().getValueFromJsonData<bool>("resize_lsc", resizeLsc,
                                                                        false);
                    QVLOGI(qvdebug::kGroupOffline, "mFrameworkCameraId %d, resizeLSC %d",
                           static_cast<int>(mFrameworkCameraId), resizeLsc ? 1 : 0);
                    if (resizeLsc) {
                        resizeLensShadingMap(record.pOutPutMeta, request.frameNum,
                                             request.fwkFrameNum, request.timeStamp);
                    }
                }
            }
            updateLivePhotoInfo(&request);
            // The dump must run before the delayed outputs are erased below, because it works with
            // that map.
            dumpOutputBuffer(frameNum, request.outputs);
            onProcessRequestDone(&request);
        }
    }

    eraseDelayedOutputs(frameNum);
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u process result isSuccess %d", name, self,
           frameNum, isSuccess ? 1 : 0);
    return true;
}

// Takes the session's camera id from the reference image, as long as no session has been created.
// Otherwise the id stays as it is.
void OfflineCamBase::chooseSessionCamera(PortImages& inputs) {
    if (mSessionCreated.load(std::memory_order_acquire)) return;
    // The hook is asked before the lock is taken, since a leaf's code must not run under the
    // session lock.
    const int reference = getInputBufferReference(inputs);
    auto port0 = inputs.find(0);
    std::lock_guard<std::mutex> guard(mSessionLock);
    // The flag is tested again because another thread may have created the session since the first
    // look. The index must fit port 0: with three images 0 to 2 are accepted, while -1 or 3 leaves
    // the camera id unchanged.
    if (!mSessionCreated.load(std::memory_order_acquire) && port0 != inputs.end() &&
        reference >= 0 && static_cast<size_t>(reference) < port0->second.size()) {
        mCreateParams.cameraId = port0->second[static_cast<size_t>(reference)].cameraId;
    }
}

// Maps the adapter's status to the answer for the host: success finalizes and gives 0, still
// processing gives 0 and leaves the record for the callback, and any other value finalizes as
// failed and gives 1.
int OfflineCamBase::finishByStatus(uint32_t frameNum, int status) {
    if (status == adapter::POSTPROCSUCCESS) {
        finalizeProcess(frameNum, true);
        return 0;
    }
    if (status == adapter::POSTPROCING) return 0;
    finalizeProcess(frameNum, false);
    return 1;
}

void OfflineCamBase::releaseLargerOutMeta(uint32_t frameNum, qvsdk::LogPlace place) {
    std::shared_ptr<QvMetadata> released;
    {
        std::lock_guard<std::mutex> guard(mOutputMetaLock);
        auto node = mLargerOutMeta.extract(frameNum);
        if (node.empty()) return;
        released = std::move(node.mapped());
    }
    if (released != nullptr) {
        QVLOGI_AT(place, qvdebug::kGroupOffline, "free metadata mLargerOutMeta is %p",
                  static_cast<void*>(released.get()));
    }
}

// Completes a frame that the adapter finished later. The plugin pointer must be the node that was
// passed to the adapter's process call.
void OfflineCamBase::processResultCb(void* plugin, adapter::PostProcResultInfo result) {
    if (plugin == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "processResultCb failed, due to null pluginptr!");
        return;
    }
    auto* node = static_cast<OfflineCamBase*>(plugin);
    if (!result.isSuccess) {
        // The host's completion carries no status: this line is the only
        // trace of a late failure.
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] frame:%u finished as failed by the pipeline",
               node->mNodeInstance.c_str(), plugin, result.frameNum);
    }
    // Finalizing comes before the notification, so the metadata and dumps are done when the host
    // hears of the frame.
    const bool recorded = node->finalizeProcess(result.frameNum, result.isSuccess);
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u process result cb",
           node->mNodeInstance.c_str(), plugin, result.frameNum);
    if (!recorded) {
        // A callback the adapter owed nobody (e.g. one after destroy, which
        // answered the frame already): the host hears of a frame only once.
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] frame:%u has no request, host not told again",
               node->mNodeInstance.c_str(), plugin, result.frameNum);
        return;
    }
    if (node->mNodeInterface.notifyRequestDone == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] frame:%u host has no notifyRequestDone",
               node->mNodeInstance.c_str(), plugin, result.frameNum);
        return;
    }
    node->mNodeInterface.notifyRequestDone(node->mNodeInterface.owner, result.frameNum);
}

// Finishes the frames still recorded as failed and tells the host about each one it could claim.
void OfflineCamBase::finishAbandonedRequests() {
    std::vector<uint32_t> frames;
    {
        // Only the frame numbers are collected under the lock. finalizeProcess takes the same
        // non-recursive mutex, so calling it inside this block would deadlock, and it also removes
        // entries from the map being walked.
        std::lock_guard<std::mutex> guard(mRequestInfoLock);
        for (const auto& entry : mOffRequestInfoMap) frames.push_back(entry.first);
    }
    for (uint32_t frame : frames) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] frame:%u not finished by the pipeline, finish as failed",
               mNodeInstance.c_str(), static_cast<void*>(this), frame);
        // A late callback of the adapter may have finished the frame since
        // the look above, and told the host then.
        if (finalizeProcess(frame, false) && mNodeInterface.notifyRequestDone != nullptr) {
            mNodeInterface.notifyRequestDone(mNodeInterface.owner, frame);
        }
    }
}

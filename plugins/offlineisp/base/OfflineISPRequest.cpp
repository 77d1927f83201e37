// The synchronous request road of the offline ISP base: a request is
// described for the library, processed by one call that returns when the
// frame is done, and finished before processRequest returns. While the
// library processes, it asks for late output buffers through
// requestStreamBufferCb, on the calling thread or one of its own.
//
// Locks: the session lock, the flush lock, the output-metadata lock, the
// post-processing-record lock, the input-dump-name lock (the input dump's,
// around the name it adds) and the process-wide delayed-output lock are each
// taken alone, never nested, and none is held across the library's process
// call. The road calls its hooks with no lock held, except:
// - updateOutputMetadata holds the output-metadata lock across the
//   read-back simulations (needLSCSimulation, the simulationFor* hooks they
//   run, and getSimulationMeta, which simulationForFaceASD asks on every
//   frame with read-back above 0, as does simulationForLSC when it runs),
//   needUpdateISOMetadata and updateISOMetadata, so a late output-buffer
//   callback cannot record the frame while it is consumed;
// - the lazy creation in onProcessRequest holds the session lock across
//   updateIPECountInfoToQvhal (with its getHWResourceCountInfo and
//   updateResourceCountToQvhal) and the library's create;
// - preProcess, which the sensor-mode rule calls, holds the session lock
//   across updateIPECountInfoToQvhal, getBpp (with its overrideBpp),
//   isGainMapProcessor and updatePluginName, and the library's create and
//   preProcess.
// Two things nest inside the session lock: the settings reader's lock, as
// getBpp and the resource report read the settings; and the library
// loader's first construction (a dlopen under the one-time initialisation of
// its instance) when a creation is the library's first use. reset, the only
// use that may come before a creation, constructs it with no lock held. The
// read-back switch is first read inside the output-metadata lock, by the
// simulations of updateOutputMetadata: its latch's lock, taken only by that
// first read, nests there.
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
#include "offcamplugin/base/OfflineInputCount.h"
#include "offcamplugin/base/OfflineLateBuffer.h"
#include "offcamplugin/base/OfflineOutputMeta.h"
#include "offcamplugin/base/OfflineProcessEntry.h"
#include "offcamplugin/base/OfflineRequestFront.h"
#include "offcamplugin/base/OfflineSessionRules.h"
#include "offlineisp/base/OfflineISPBase.h"
#include "sdk/ImageMeta.h"
#include "sdk/QvLog.h"

namespace {

constexpr uint32_t kFrameworkCameraFollowingSensorMode = 1;
constexpr const char* kInputNumTag = "velora.multiframe.inputNum";
constexpr const char* kExifRecordName = "offlineISP";

// Operation modes whose results carry the sensor information.
bool reportsSensorInfo(uint32_t operationMode) {
    return operationMode >= 0x900B && operationMode <= 0x900E;
}

using offcam::firstImage;

}  // namespace

int OfflineISPBase::processRequest(ProcessRequestInfo* request) {
    const char* name = mNodeInstance.c_str();
    void* self = this;
    if (request == nullptr) {
        offcam::logNullRequest(name, self);
        return 1;
    }
    // A sensor-mode change makes a new session from the saved port formats;
    // the old handle is forgotten, not ended (the library accepts that). A
    // request without an input image has no mode and is refused below.
    if (const auto modes = offcam::followSensorMode(
            *this, *request, mFrameworkCameraId == kFrameworkCameraFollowingSensorMode,
            [this] { mPostProc.store(nullptr, std::memory_order_release); })) {
        offcam::logSensorModes(name, *modes);
    }
    const uint32_t frame = request->frameNum;
    const uint32_t operationMode = mCreateParams.operationMode;

    // Committed only after a successful process; otherwise dropped.
    QvExifMgr::QvExifIntf exif(kExifRecordName);

    if (validateRequest(request) != 0) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] validateRequest failed!", name, self);
        return 1;
    }
    // The library processes the frame on the session its admission confirmed.
    void* session = nullptr;
    if (onProcessRequest(frame, static_cast<uint32_t>(request->inputs.size()),
                         static_cast<uint32_t>(request->outputs.size()), session) != 0) {
        return 1;
    }
    offcam::logRequestImages(name, request->inputs, request->outputs);
    processMotionInfo(request->inputs);
    offcam::pulsePerfLock(mCreateParams.modeType);

    PostProcProcessParams params;
    offcam::startDescription(params, frame, mDefaultProcessMode);
    std::shared_ptr<QvMetadata> inputMeta;
    prepareInput(request->inputs, params, inputMeta, &request->outputs, request->timeStamp,
                 request->fwkFrameNum, exif);
    prepareOutput(request->outputs, params);
    const ImageParams* firstIn = firstImage(request->inputs);
    const ImageParams* firstOut = firstImage(request->outputs);
    checkFormatConversion(firstIn != nullptr ? firstIn->format : 0,
                          firstOut != nullptr ? firstOut->format : 0);

    int32_t inputNum = 0;
    if (!qvmeta::readValue(inputMeta.get(), kInputNumTag, inputNum)) inputNum = 0;
    if (!validateInputNum(inputNum)) {
        std::shared_ptr<QvMetadata> released;
        {
            std::lock_guard<std::mutex> guard(mOutputMetaLock);
            auto node = mOutputMeta.extract(frame);
            if (!node.empty()) released = std::move(node.mapped());
        }
        releasePostProcInfo(frame);
        return 1;
    }

    if (needDump()) {
        CreateInfo node;
        node.operationMode = operationMode;
        node.frameworkCameraId = mFrameworkCameraId;
        node.logicalCameraId = mLogicalCameraId;
        node.nodeInstance = mNodeInstance;
        node.aiCameraEnabled = mAiCameraEnabled;
        if (firstIn != nullptr) {
            node.inputFrameInfo.width = firstIn->width;
            node.inputFrameInfo.height = firstIn->height;
        }
        recordDumpedRequest(&mDumpFrameNum, &mInputDumpNames, inputNum, nullptr, &node, nullptr);
    }

    updateSessionMetaFromInput(m_pSessionSettings, inputMeta);
    params.mainMetadata = inputMeta;
    params.sessionMetadata = m_pSessionSettings;
    const int inputBufferSize =
        params.inputs.empty() ? 0 : static_cast<int>(params.inputs.begin()->second.size());
    QVLOGI(qvdebug::kGroupOffline,
           "[%s][%p] frame:%u Input pMetadata=%p, inputNum %d, inputBufferSize %d", name, self,
           frame, static_cast<void*>(inputMeta.get()), inputNum, inputBufferSize);

    const int result = finalProcess(params, session);
    releasePostProcInfo(frame);

    int answer = 0;
    if (result != 0) {
        QVLOGW(qvdebug::kGroupOffline, "[%s][%p] frame:%u CameraPostProc_Process failed %d", name,
               self, frame, result);
        answer = 1;
    } else if (mNodeInterface.notifyResult != nullptr) {
        QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u CameraPostProc_Process succeed", name,
               self, frame);
        std::shared_ptr<QvMetadata> resultMeta = offcam::pipelineResultMetadata(params);
        if (resultMeta != nullptr) {
            updateExifInfo(params, resultMeta, firstIn != nullptr ? firstIn->pMetadata : nullptr,
                           exif);
            if (mNodeInterface.getProcTime != nullptr) {
                exif.update<int>("procTime",
                                 mNodeInterface.getProcTime(mNodeInterface.owner, request->timeStamp));
            }
            exif.update<std::string>("instance", mNodeInstance);
            exif.commit(static_cast<long>(request->timeStamp));
        }
    }

    if (reportsSensorInfo(operationMode)) {
        updateSensorInfo(request);
    }
    updateOutputMetadata(params);
    // A dump puts the late buffers in place of the host's images: it works
    // on a copy, the host's request stays as it came.
    if (needDump()) {
        PortImages outputs = request->outputs;
        dumpOutputBuffer(frame, outputs);
    } else {
        dumpOutputBuffer(frame, request->outputs);
    }
    offcam::eraseDelayedOutputs(mDelayOutPutBufferInfo, mDelayOutPutBufferMutex, frame);

    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u process result %d", name, self, frame, result);
    onProcessRequestDone(request);
    return answer;
}

int OfflineISPBase::finalProcess(PostProcProcessParams& params, void* session) {
    if (!offcam::enterProcess(mFlushLock, mFlushing, mFlushedFrames, mInProcessFrames,
                              params.frameNum)) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] in flush state, process failed!",
               mNodeInstance.c_str(), static_cast<void*>(this));
        return 1;
    }
    const int result = HWPostProcIntf::GetInstance().process(session, &params);
    offcam::leaveProcess(mFlushLock, mInProcessFrames, mFlushedFrames, mFinishedFrames,
                         kFinishedHistory, params.frameNum);
    return result;
}

int OfflineISPBase::processRequest(ProcessRequestInfoV2* request) {
    const char* name = mNodeInstance.c_str();
    void* self = this;
    if (request == nullptr) {
        offcam::logNullRequest(name, self);
        return 1;
    }
    const uint32_t frame = request->frameNum;
    if (validateRequest(request) != 0) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] validateRequest failed!", name, self);
        return 1;
    }
    const uint32_t ports = static_cast<uint32_t>(request->buffers.size());
    void* session = nullptr;
    if (onProcessRequest(frame, ports, ports, session) != 0) {
        return 1;
    }

    const ImageParams* first = firstImage(request->buffers);
    std::shared_ptr<QvMetadata> firstMeta = first != nullptr ? qvsdk::imageMetadata(*first) : nullptr;
    int answer = 0;
    if (isBypassRequest(first != nullptr ? first->pMetadata : nullptr)) {
        {
            std::lock_guard<std::mutex> guard(mFlushLock);
            recordFinishedLocked(frame);
        }
        QVLOGI(qvdebug::kGroupOffline, "[%s][%p] bypass process for frame:%d", name, self,
               static_cast<int>(frame));
    } else {
        QvExifMgr::QvExifIntf exif(kExifRecordName);
        PostProcProcessParams params;
        offcam::startDescription(params, frame, mDefaultProcessMode);
        std::shared_ptr<QvMetadata> inputMeta;
        prepareInput(request->buffers, params, inputMeta, nullptr, request->timeStamp,
                     request->fwkFrameNum, exif);
        // Preparation may reorder the images into a new list: take the first
        // one again.
        first = firstImage(request->buffers);
        if (inputMeta == nullptr) {
            QVLOGE(qvdebug::kGroupOffline, "mainImageMeta is null, need to check it!");
        } else {
            params.mainMetadata = inputMeta;
            params.sessionMetadata = m_pSessionSettings;
        }
        {
            std::lock_guard<std::mutex> guard(mOutputMetaLock);
            mOutputMeta[frame] = firstMeta;
            QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u output:0 QvMeta:%p", name, self,
                   frame, static_cast<void*>(firstMeta.get()));
        }

        const int result = finalProcess(params, session);
        releasePostProcInfo(frame);
        updateOutputMetadata(params);
        // Late buffers of the frame go with the request, as on the
        // separate-output road: nothing reads them later.
        offcam::eraseDelayedOutputs(mDelayOutPutBufferInfo, mDelayOutPutBufferMutex, frame);
        if (result != 0) {
            QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_Process failed %d", result);
            answer = 1;
        } else if (mNodeInterface.notifyResult != nullptr) {
            if (mNodeInterface.getProcTime != nullptr) {
                exif.update<int>("procTime",
                                 mNodeInterface.getProcTime(mNodeInterface.owner, request->timeStamp));
            }
            exif.update<std::string>("instance", mNodeInstance);
            updateExifInfo(params, firstMeta, first != nullptr ? first->pMetadata : nullptr, exif);
            exif.commit(static_cast<long>(request->timeStamp));
        }
    }

    onInplaceRequestDone(firstMeta, frame, request->fwkFrameNum, request->timeStamp);
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] process result: %d", name, self, answer);
    return answer;
}

int OfflineISPBase::requestStreamBufferCb(void* plugin, const std::string& imageName,
                                          uint32_t frameNum, uint32_t stream, void* pBufferParams) {
    // The host's own failure code goes back to the library.
    auto late = offcam::describeLateBuffer<OfflineISPBase, PostProcBufferParams>(
        plugin, pBufferParams, imageName, frameNum, stream);
    if (late.status != 0) return late.status;
    OfflineISPBase* node = late.node;
    PostProcBufferParams* buffer = late.buffer;
    const ImageParams& image = late.image;
    const char* name = node->mNodeInstance.c_str();
    buffer->pMetadata.reset();
    offcam::recordDelayedOutput(mDelayOutPutBufferInfo, mDelayOutPutBufferMutex, frameNum, image);

    // Only stream 0 carries the frame's output metadata, and only when the
    // request has not recorded one already.
    if (stream == 0) {
        std::lock_guard<std::mutex> guard(node->mOutputMetaLock);
        auto it = node->mOutputMeta.find(frameNum);
        if (it != node->mOutputMeta.end()) {
            QVLOGW(qvdebug::kGroupOffline, "[%s][%p] frame:%u output:%u already have QvMeta:%p", name,
                   plugin, frameNum, 0u, static_cast<void*>(it->second.get()));
        } else {
            const std::shared_ptr<QvMetadata>& meta = qvsdk::imageMetadata(image);
            QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u output:%u QvMeta:%p", name, plugin,
                   frameNum, 0u, static_cast<void*>(meta.get()));
            node->mOutputMeta[frameNum] = meta;
            buffer->pMetadata = meta;
        }
    }

    offcam::logServedLateBuffer(name, plugin, frameNum, stream, *buffer);
    return 0;
}

// Node set-up and the library session: initialize, preProcess (the session
// ahead of the first request plus the library's pre-processing of a template
// request), onProcessRequest (flush refusal and lazy creation at the start of
// every request), flushRequest, destroy and reset.
#include <cstring>
#include <string>
#include <utility>

#include "QvLog.h"
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineFlushBookkeeping.h"
#include "offcamplugin/base/OfflineRequestLog.h"
#include "offcamplugin/base/OfflineSessionRules.h"
#include "offlineisp/base/OfflineISPBase.h"

namespace {

constexpr const char* kSplitSecondInstance = "Y2YSplitInstance1";

}  // namespace

int OfflineISPBase::initialize(CreateInfo* createInfo, QvaNodeInterface nodeInterface) {
    if (createInfo == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CreateInfo is NULL");
        return -1;
    }

    // No request or callback of this node is in flight here (the host's
    // contract), so the collections are emptied without their locks.
    mFlushing.store(false, std::memory_order_release);
    mFlushedFrames.clear();
    mInProcessFrames.clear();
    mFinishedFrames.clear();
    mOutputMeta.clear();

    offcam::takeCreateInfo(*this, *createInfo, nodeInterface);
    mCreateParams.modeType = 26;

    m_pSessionSettings = std::make_shared<QvMetadata>(false);
    QVLOGI(qvdebug::kGroupInit, "[OfflineISPBase] initialize m_pSessionSettings QvMeta:%p",
           static_cast<void*>(m_pSessionSettings.get()));
    if (createInfo->sessionMetadata != nullptr) {
        m_pSessionSettings->update(*createInfo->sessionMetadata);
    }

    onInitialization();
    mAiCameraEnabled = createInfo->aiCameraEnabled;

    // "SatPreview" pipelines make their session later too.
    if (offcam::settleSession(*this, *createInfo, m_pSessionSettings, true)) return 0;

    QVLOGI(qvdebug::kGroupOffline,
           "[%s][%p] instance %s processMode %u modeType %u propertyId %u opMode 0x%x aiCamera %u",
           mNodeInstance.c_str(), static_cast<void*>(this), createInfo->nodeInstance.c_str(),
           mCreateParams.processMode, mCreateParams.modeType, createInfo->propertyId,
           mCreateParams.operationMode, mAiCameraEnabled);
    return 0;
}

int OfflineISPBase::preProcess(PreProcessInfo info) {
    const char* name = mNodeInstance.c_str();
    void* self = this;
    const uint32_t operationMode = mCreateParams.operationMode;

    if (offcam::isManualRawNode(operationMode, name)) {
        // Kept for the sensor-mode rule, which runs on the request's thread.
        std::lock_guard<std::mutex> guard(mSessionLock);
        mSavedPreProcessInfo = info;
    }
    if (mNodeInstance.find(kSplitSecondInstance) != std::string::npos) {
        QVLOGI(qvdebug::kGroupOffline, "diable %s preprocess", name);
        return 0;
    }
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] E operationMode 0x%x inputNum %d outputNum %d", name,
           self, operationMode, static_cast<int>(info.inputFormats.size()),
           static_cast<int>(info.outputFormats.size()));
    if (info.inputFormats.empty() || info.outputFormats.empty()) {
        return 0;
    }
    if (!supportPreProcess()) {
        QVLOGI(qvdebug::kGroupOffline, "[%s][%p] skip preProcess", name, self);
        return 0;
    }
    offcam::logPortFormats(name, qvdebug::kGroupGainMap, "INPUTINFO", "input", info.inputFormats);
    offcam::logPortFormats(name, qvdebug::kGroupGainMap, "OUTPUTINFO", "output",
                           info.outputFormats);

    std::lock_guard<std::mutex> session(mSessionLock);
    void* handle = mPostProc.load(std::memory_order_acquire);
    int result = 0;
    if (handle == nullptr) {
        mCreateParams.inputNum = static_cast<uint32_t>(info.inputFormats.size());
        mCreateParams.outputNum = static_cast<uint32_t>(info.outputFormats.size());
        updateIPECountInfoToQvhal();
        handle = HWPostProcIntf::GetInstance().create(&mCreateParams);
        if (handle == nullptr) {
            QVLOGI(qvdebug::kGroupOffline, "ChiPostProc create failed");
            return -1;
        }

        // The template describes ports 0..n-1 whatever the host's port
        // numbers are; a missing number gets a default entry.
        PostProcProcessParams templ;
        templ.frameNum = 0;
        templ.defaultProcessMode = mDefaultProcessMode;
        for (uint32_t i = 0; i < mCreateParams.inputNum; ++i) {
            const QvaFrameInfo& f = info.inputFormats[i];
            PostProcBufferParams buffer;
            buffer.format = f.format;
            buffer.width = f.width;
            buffer.height = f.height;
            buffer.cameraId = f.cameraId;
            buffer.bpp = getBpp(f.format, info.metadata, true);
            QVLOGI(qvdebug::kGroupOffline, "[%s] input format %d bpp %d", name,
                   static_cast<int>(f.format), static_cast<int>(buffer.bpp));
            templ.inputs[i] = {buffer};
            if (i == 0) templ.processCameraId = static_cast<int32_t>(f.cameraId);
        }
        const bool gainMap = isGainMapProcessor();
        const uint32_t factor = static_cast<uint32_t>(gainMapScaleFactor(operationMode));
        for (uint32_t j = 0; j < mCreateParams.outputNum; ++j) {
            const QvaFrameInfo& f = info.outputFormats[j];
            PostProcBufferParams buffer;
            buffer.format = f.format;
            buffer.width = gainMap ? offcam::gainMapOutputSize(f.width, factor) : f.width;
            buffer.height = gainMap ? offcam::gainMapOutputSize(f.height, factor) : f.height;
            buffer.cameraId = f.cameraId;
            templ.outputs[j] = buffer;
        }
        templ.mainMetadata = info.metadata;
        templ.sessionMetadata = m_pSessionSettings;

        QVLOGI(qvdebug::kGroupOffline, "[%s][%p] processModeType: %d", name, self,
               static_cast<int>(mCreateParams.modeType));
        updatePluginName(info.metadata);
        result = HWPostProcIntf::GetInstance().preProcess(handle, &templ);
        // Published only once the library has prepared it, whatever it answered.
        mPostProc.store(handle, std::memory_order_release);
    }
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] X mPostProc: %p result %d", name, self, handle, result);
    return result;
}

int OfflineISPBase::onProcessRequest(uint32_t frameNum, uint32_t inputNum, uint32_t outputNum,
                                     void*& session) {
    const char* name = mNodeInstance.c_str();
    void* self = this;
    {
        std::lock_guard<std::mutex> guard(mFlushLock);
        if (takeFlushRefusalLocked(frameNum)) {
            QVLOGE(qvdebug::kGroupOffline, "[%s][%p] in flush state, frame %u process failed!", name,
                   self, frameNum);
            return 1;
        }
    }

    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(mSessionLock);
        handle = mPostProc.load(std::memory_order_acquire);
        if (handle == nullptr) {
            QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u mPostProc is NULL, need to wait create",
                   name, self, frameNum);
            mCreateParams.inputNum = inputNum;
            mCreateParams.outputNum = outputNum;
            updateIPECountInfoToQvhal();
            handle = HWPostProcIntf::GetInstance().create(&mCreateParams);
            mPostProc.store(handle, std::memory_order_release);
            QVLOGI(qvdebug::kGroupOffline, "[%s][%p] before frame:%u process, create mPostProc %p",
                   name, self, frameNum, handle);
        }
    }
    session = handle;
    if (handle != nullptr) {
        return 0;
    }

    QVLOGE(qvdebug::kGroupOffline,
           "[%s][%p] frame:%u CameraPostProc_Create failed! Due to null mPostProc.", name, self,
           frameNum);
    std::lock_guard<std::mutex> guard(mFlushLock);
    recordFinishedLocked(frameNum);
    return 1;
}

// -1 when the library was not asked, else its answer.
int OfflineISPBase::flushRequest(FlushRequestInfo* info) {
    if (info == nullptr) return -1;
    const uint32_t frameNum = info->frameNum;
    void* handle = mPostProc.load(std::memory_order_acquire);
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] mPostProc:%p FlushFrame:%u isForced:%d",
           mNodeInstance.c_str(), static_cast<void*>(this), handle, frameNum,
           info->isForced ? 1 : 0);
    if (handle == nullptr || !info->isForced || frameNum == 0) {
        return -1;
    }
    if (frameNum == kQvFlushAllFrames) {
        // From here on no frame is processed until reset.
        mFlushing.store(true, std::memory_order_release);
        return HWPostProcIntf::GetInstance().flush(handle, frameNum);
    }
    // Held across the library call: the frame cannot finish or start
    // meanwhile. The library's flush must not wait for the frame's callbacks
    // or its process call, which need this lock.
    std::lock_guard<std::mutex> guard(mFlushLock);
    switch (offcam::flushTarget(mInProcessFrames, mFinishedFrames, mFlushedFrames, frameNum)) {
        case offcam::FlushTarget::InProcess:
            return HWPostProcIntf::GetInstance().flush(handle, frameNum);
        case offcam::FlushTarget::Finished:
        case offcam::FlushTarget::Marked:
            break;
    }
    return -1;
}

// Leaves the flushing flag as it is.
void OfflineISPBase::destroy() {
    void* handle = mPostProc.load(std::memory_order_acquire);
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] mPostProc:%p", mNodeInstance.c_str(),
           static_cast<void*>(this), handle);
    if (handle != nullptr) {
        HWPostProcIntf& library = HWPostProcIntf::GetInstance();
        library.releaseResources(handle, nullptr, POSTPROC_RESOURCE_ALL);
        library.destroy(handle);
        // The resource count once the session is gone.
        updateIPECountInfoToQvhal();
        mPostProc.store(nullptr, std::memory_order_release);
    }
    // No request or callback is in flight by the host's contract.
    mOutputMeta.clear();
    mFlushedFrames.clear();
    mInProcessFrames.clear();
    mFinishedFrames.clear();
}

// The library is asked even without a session: it accepts a null handle.
void OfflineISPBase::reset() {
    mFlushing.store(false, std::memory_order_release);
    HWPostProcIntf::GetInstance().reset(mPostProc.load(std::memory_order_acquire));
}

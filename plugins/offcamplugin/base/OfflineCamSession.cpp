// Node set-up and hardware session creation: initialize, preProcess (the
// session ahead of the first request plus the adapter's pre-processing of a
// template request) and onProcessRequest (flush refusal and lazy creation at
// the start of every request). Also the node's side of the resource report.
#include <cstring>
#include <string>
#include <utility>

#include "MetaRead.h"
#include "QvLog.h"
#include "QvMetadata.h"
#include "offcamplugin/base/HWResource.h"
#include "offcamplugin/base/OfflineAppModule.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineRequestLog.h"
#include "offcamplugin/base/OfflineSessionRules.h"

namespace {

// A port the map lacks yields a default-constructed QvaFrameInfo and leaves the map unchanged, so
// callers may ask for any port number without checking first.
QvaFrameInfo portFormat(const std::map<uint32_t, QvaFrameInfo>& formats, uint32_t port) {
    auto it = formats.find(port);
    return it != formats.end() ? it->second : QvaFrameInfo();
}

}  // namespace

// Fails with -1 only for a null createInfo, before any member is touched; every later path returns
// 0. The order matters: state of an earlier session is cleared first, then the create parameters
// are filled, then the session metadata is copied and settled.
int OfflineCamBase::initialize(CreateInfo* createInfo, QvaNodeInterface nodeInterface) {
    if (createInfo == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CreateInfo is NULL");
        return -1;
    }

    const QvaFrameInfo input0 = portFormat(createInfo->inputFormats, 0);
    QVLOGI(qvdebug::kGroupOffline,
           "nodeFlags 0x%x instance %s propertyId %u opMode 0x%x fwkCameraId %u "
           "logicalCameraId %u input0 wxh %ux%u cameraId %u",
           createInfo->nodeFlags, createInfo->nodeInstance.c_str(), createInfo->propertyId,
           createInfo->operationMode, createInfo->frameworkCameraId, createInfo->logicalCameraId,
           input0.width, input0.height, input0.cameraId);

    // No request is in flight here; the locks only keep late adapter
    // callbacks of an earlier session out.
    {
        // The flag and the three frame records are reset under one hold of mFlushLock, the lock
        // onProcessRequest takes for its refusal check, so a request cannot see a flag from one
        // session with frames from another.
        std::lock_guard<std::mutex> guard(mFlushLock);
        mFlushing.store(false, std::memory_order_release);
        mFlushedFrames.clear();
        mInProcessFrames.clear();
        mFinishedFrames.clear();
    }
    {
        std::lock_guard<std::mutex> guard(mRequestInfoLock);
        mOffRequestInfoMap.clear();
    }
    {
        std::lock_guard<std::mutex> guard(mOutputMetaLock);
        mLargerOutMeta.clear();
    }

    // Runs before the four assignments below, so modeType, processResultCb, nodeProcessMode and
    // appModule end up with the values set here whatever this call wrote to them.
    offcam::takeCreateInfo(*this, *createInfo, nodeInterface);
    mCreateParams.modeType = 25;
    mCreateParams.processResultCb = &OfflineCamBase::processResultCb;
    mCreateParams.nodeProcessMode = createInfo->processMode;
    mCreateParams.appModule =
        static_cast<uint32_t>(offcam::readAppModule(createInfo->sessionMetadata.get()));

    // Runs with the create parameters filled in, but before mAiCameraEnabled and mSessionMeta are
    // set for this session; code in onInitialization must not count on those two.
    onInitialization();

    mAiCameraEnabled = createInfo->aiCameraEnabled;

    // A host without session parameters gets an empty copy.
    mSessionMeta = std::make_shared<QvMetadata>(false);
    // The entries are copied into a container the node owns instead of keeping the host's pointer,
    // so mSessionMeta is non-null even when the host passed no metadata.
    if (createInfo->sessionMetadata != nullptr) {
        mSessionMeta->update(*createInfo->sessionMetadata);
    }
    // Both answers end in 0; true only skips the closing log line.
    if (offcam::settleSession(*this, *createInfo, mSessionMeta, false)) return 0;

    QVLOGI(qvdebug::kGroupOffline,
           "[%s] processMode %u modeType %u propertyId %u opMode 0x%x aiCamera %u",
           mNodeInstance.c_str(), mCreateParams.processMode, mCreateParams.modeType,
           createInfo->propertyId, mCreateParams.operationMode, mAiCameraEnabled);
    return 0;
}

int OfflineCamBase::preProcess(PreProcessInfo info) {
    // Held for the whole call, whatever the hooks do with info.metadata.
    std::shared_ptr<QvMetadata> metadata = info.metadata;
    const uint32_t operationMode = mCreateParams.operationMode;
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] E operationMode 0x%x inputNum %d outputNum %d",
           mNodeInstance.c_str(), static_cast<void*>(this), operationMode,
           static_cast<int>(info.inputFormats.size()), static_cast<int>(info.outputFormats.size()));
    if (info.inputFormats.empty() || info.outputFormats.empty()) {
        return 0;
    }

    if (offcam::isManualRawNode(operationMode, mNodeInstance.c_str())) {
        // Kept to re-create the session after a sensor-mode change, which
        // the request road does on its own thread: guarded by the session lock.
        std::lock_guard<std::mutex> guard(mSessionLock);
        mSavedPreProcessInfo = info;
    }

    if (!supportPreProcess()) {
        QVLOGI(qvdebug::kGroupOffline, "[%s][%p] skip preProcess", mNodeInstance.c_str(),
               static_cast<void*>(this));
        return 0;
    }

    // This base labels both directions as input.
    offcam::logPortFormats(mNodeInstance.c_str(), qvdebug::kGroupOffline, "INPUTINFO", "input",
                           info.inputFormats);
    offcam::logPortFormats(mNodeInstance.c_str(), qvdebug::kGroupOffline, "INPUTINFO", "output",
                           info.outputFormats);

    int result = 0;
    std::lock_guard<std::mutex> session(mSessionLock);
    if (!mSessionCreated.load(std::memory_order_acquire)) {
        mCreateParams.inputNum = static_cast<uint32_t>(info.inputFormats.size());
        mCreateParams.outputNum = static_cast<uint32_t>(info.outputFormats.size());
        mCreateParams.cameraId = portFormat(info.inputFormats, 0).cameraId;
        OffCamAdapterIntf* adapter = HWPostProcIntf::mInstance.adapter();
        const bool created = adapter != nullptr && adapter->create(this, &mCreateParams) == 0;
        mSessionCreated.store(created, std::memory_order_release);
        if (!created) {
            QVLOGI(qvdebug::kGroupOffline, "ChiPostProc create failed");
            result = -1;
        } else {
            updateIPECountInfoToQvhal();

            // The template describes ports 0..n-1 whatever the host's port
            // numbers are.
            adapter::PostProcProcessParams templ;
            templ.defaultProcessMode = mDefaultProcessMode;
            for (uint32_t i = 0; i < mCreateParams.inputNum; ++i) {
                const QvaFrameInfo f = portFormat(info.inputFormats, i);
                adapter::PostProcBufferParams buffer;
                buffer.format = f.format;
                buffer.width = f.width;
                buffer.height = f.height;
                buffer.cameraId = f.cameraId;
                buffer.bpp = getBpp(f.format, info.metadata, true);
                QVLOGI(qvdebug::kGroupOffline, "[%s] input format %d bpp %d",
                       mNodeInstance.c_str(), static_cast<int>(f.format),
                       static_cast<int>(buffer.bpp));
                templ.inputs[i] = {buffer};
                if (i == 0) templ.processCameraId = static_cast<int32_t>(f.cameraId);
            }
            const bool gainMap = isGainMapProcessor();
            const uint32_t factor = static_cast<uint32_t>(gainMapScaleFactor(operationMode));
            for (uint32_t j = 0; j < mCreateParams.outputNum; ++j) {
                const QvaFrameInfo f = portFormat(info.outputFormats, j);
                adapter::PostProcBufferParams buffer;
                buffer.format = f.format;
                buffer.width = gainMap ? gainMapOutputSize(f.width, factor) : f.width;
                buffer.height = gainMap ? gainMapOutputSize(f.height, factor) : f.height;
                buffer.cameraId = f.cameraId;
                templ.outputs[j] = buffer;
            }
            templ.mainMetadata = info.metadata;
            templ.sessionMetadata = mSessionMeta;

            QVLOGI(qvdebug::kGroupOffline, "[%s][%p] processModeType: %d", mNodeInstance.c_str(),
                   static_cast<void*>(this), static_cast<int>(mCreateParams.modeType));
            updatePluginName(info.metadata);
            updateOfflineOpMode(info.metadata);
            result = adapter->preProcess(this, &templ);
        }
    }
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] X result %d", mNodeInstance.c_str(),
           static_cast<void*>(this), result);
    return result;
}

// Returns 0 when the request may go on and 1 when it is refused. mFlushLock and mSessionLock are
// taken one after the other and never nested, so a slow session creation does not hold up code
// that needs only the flush lock.
int OfflineCamBase::onProcessRequest(uint32_t frameNum, uint32_t inputNum, uint32_t outputNum) {
    {
        std::lock_guard<std::mutex> guard(mFlushLock);
        if (takeFlushRefusalLocked(frameNum)) {
            QVLOGE(qvdebug::kGroupOffline, "[%s][%p] in flush state, frame %u process failed!",
                   mNodeInstance.c_str(), static_cast<void*>(this), frameNum);
            return 1;
        }
    }

    bool created = false;
    {
        // The flag is read under the lock: of two requests arriving together, the second waits for
        // the first one's create and then skips its own.
        std::lock_guard<std::mutex> guard(mSessionLock);
        created = mSessionCreated.load(std::memory_order_acquire);
        if (!created) {
            QVLOGI(qvdebug::kGroupOffline,
                   "[%s][%p] frame:%u need to wait create offlinecameraseession",
                   mNodeInstance.c_str(), static_cast<void*>(this), frameNum);
            // The port counts of the request that creates the session are the ones it is created
            // with; later requests do not change them while the session exists.
            mCreateParams.inputNum = inputNum;
            mCreateParams.outputNum = outputNum;
            updateIPECountInfoToQvhal();
            OffCamAdapterIntf* adapter = HWPostProcIntf::mInstance.adapter();
            created = adapter != nullptr && adapter->create(this, &mCreateParams) == 0;
            mSessionCreated.store(created, std::memory_order_release);
            QVLOGI(qvdebug::kGroupOffline,
                   "[%s][%p] before frame:%u process, create offlineCameraSession",
                   mNodeInstance.c_str(), static_cast<void*>(this), frameNum);
        }
    }
    if (created) {
        return 0;
    }

    QVLOGE(qvdebug::kGroupOffline, "[%s][%p] frame:%u CameraPostProc_Create failed!",
           mNodeInstance.c_str(), static_cast<void*>(this), frameNum);
    // The failed frame is recorded as finished before 1 is returned; recordFinishedLocked expects
    // mFlushLock to be held, and the refusal check above has already released it.
    std::lock_guard<std::mutex> guard(mFlushLock);
    recordFinishedLocked(frameNum);
    return 1;
}

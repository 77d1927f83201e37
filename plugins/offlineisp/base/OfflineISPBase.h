// Base of every offline node of the stabilisation deliverable. It drives the
// offline feature library (PostProcIntf.h) through a session handle and runs
// every request synchronously: the library's process call returns when the
// frame is done, so a request is finished before processRequest returns.
//
// The hooks keep the offline camera base's names and answers; what both
// bases do alike comes from the code under offcamplugin/base: the
// explicit-argument operations (OfflineCommon, OfflinePrepare,
// OfflineMetaUpdate, OfflineOutputMeta, HWResource, FeatureUtils,
// OfflineSessionRules, OfflineLateBuffer, OfflineRequestLog,
// OfflineBaseProperties, and the node rules: OfflineNodeKinds,
// OfflineEnableDecision, OfflineOutputFormats, OfflineMotionRecords,
// OfflineInputCount, OfflineInputSort, OfflineFlushBookkeeping,
// OfflineProcessEntry, OfflineMasterLivePhoto, OfflineAppModule), the steps
// run over the node's members (OfflineRequestFront, OfflineNodeInit,
// OfflineNodeDumps, the late-buffer steps of OfflineLateBuffer; their friend
// list is OfflineStepFriends). Each base writes its own members as short
// calls of these.
//
// Where the bodies live: OfflineISPBase.cpp holds the process-wide objects,
// construction and the answers of this base's own hooks; OfflineISPSession.cpp
// the node set-up, session creation, flush, destroy and reset;
// OfflineISPRequest.cpp the request road and the late output-buffer
// callbacks; OfflineISPBaseShared.cpp the members defined alike with the
// split base; the Prepare, Meta, GainMap, Dump and Simulation files their
// concerns.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "PluginWraper.h"
#include "QvaTypes.h"
#include "offcamplugin/base/HWResource.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineStepFriends.h"
#include "offcamplugin/base/OfflineTypes.h"
#include "offlineisp/base/PostProcIntf.h"

class QvMetadata;

namespace adapter {
struct QcomPostProcInfo;
}

class OfflineISPBase : public PluginWraper {
public:
    using PortFormats = std::map<int, QvaFrameInfo>;

    OfflineISPBase();
    ~OfflineISPBase() override;
    OfflineISPBase(const OfflineISPBase&) = delete;
    OfflineISPBase& operator=(const OfflineISPBase&) = delete;

    // ---- plug-in interface, in its slot order --------------------------
    int initialize(CreateInfo* createInfo, QvaNodeInterface nodeInterface) override;
    int preProcess(PreProcessInfo info) override;
    int processRequest(ProcessRequestInfo* request) override;
    int processRequest(ProcessRequestInfoV2* request) override;
    void customizeOutBufferFormats(PortFormats& outFormats, const PortFormats& inFormats,
                                   const PortFormats& otherFormats,
                                   const qvalgo2::customizeOutExtend& extend) override;
    int flushRequest(FlushRequestInfo* info) override;
    void destroy() override;
    bool isEnabled(QvaParams params) override;
    void reset() override;
    // A session handle exists; read without the session lock.
    bool isPreProcessed() override;
    // True: the interface's needPreProcess asks isEnabled until a session exists.
    bool supportPreProcess() override;

    // ---- hooks, in slot order --------------------------------------------
    // The leaf sets its process mode and mode type in the create parameters.
    virtual void onInitialization() = 0;
    // The leaf's per-request enable rule.
    virtual bool needEnable(QvaParams& params) = 0;
    virtual bool needEnableForGainMap(QvaParams& params);
    virtual bool needEnableForSDK(QvaParams& params);
    virtual int validateRequest(ProcessRequestInfo* request);
    virtual int validateRequest(ProcessRequestInfoV2* request);
    virtual void customizeNodeOutBufferFormats(PortFormats& outFormats, const PortFormats& inFormats,
                                               const PortFormats& otherFormats,
                                               const qvalgo2::customizeOutExtend& extend);
    virtual int onProcessRequestDone(ProcessRequestInfo* request);
    virtual void processMotionInfo(PortImages& inputs);
    virtual void processVideoMotionInfo(PortImages& inputs);
    // Writes the planner's text into the request's EXIF record ("gainmap").
    virtual void updateMetaForGainMap(std::vector<ImageParams>& images, PortImages* outputs,
                                      QvExifMgr::QvExifIntf& exif);
    virtual void updateMetaForAICam(std::shared_ptr<QvMetadata> meta, const char* stage,
                                    uint8_t appModule);
    virtual void updateInputMatadata(std::shared_ptr<QvMetadata> requestMeta,
                                     std::shared_ptr<QvMetadata> imageMeta, int width, int height,
                                     int cameraId);
    virtual void updateSessionSettings(std::shared_ptr<QvMetadata> session);
    virtual void updateSessionMetaFromInput(std::shared_ptr<QvMetadata> session,
                                            std::shared_ptr<QvMetadata> input);
    // Takes and erases the frame's entry of the per-frame output metadata.
    virtual void updateOutputMetadata(PostProcProcessParams& params);
    virtual void updateSensorInfo(ProcessRequestInfo* request);
    virtual void beforePrepareInput(PortImages& inputs, PortImages* outputs,
                                    std::shared_ptr<QvMetadata>& inputMeta);
    // outputs is null for in-place requests.
    virtual void prepareInput(PortImages& inputs, PostProcProcessParams& params,
                              std::shared_ptr<QvMetadata>& inputMeta, PortImages* outputs,
                              int64_t timeStamp, uint32_t fwkFrameNum, QvExifMgr::QvExifIntf& exif);
    virtual void prepareOutput(PortImages& outputs, PostProcProcessParams& params);
    virtual void updateISOMetadata(std::shared_ptr<QvMetadata> meta);
    virtual uint8_t getBpp(uint32_t format, std::shared_ptr<QvMetadata> meta, bool isPreProcess);
    // The last step of getBpp.
    virtual void overrideBpp(std::shared_ptr<QvMetadata> meta, uint8_t& bpp);
    virtual void adjustInputCount(std::shared_ptr<QvMetadata>& inputMeta, int& count);
    virtual void updateInputSizeMeta(std::shared_ptr<QvMetadata> meta, int width, int height);
    // Index of the reference image of the first input port.
    virtual int getInputBufferReference(PortImages& inputs);
    virtual void sortInputBufferOrder(PortImages& inputs, int& inputNum);
    virtual void updateExifInfo(PostProcProcessParams& params, std::shared_ptr<QvMetadata> outMeta,
                                std::shared_ptr<QvMetadata> inputMeta, QvExifMgr::QvExifIntf& exif);
    virtual void updatePluginName(std::shared_ptr<QvMetadata>& meta);
    virtual void updateMainInputMeta(std::shared_ptr<QvMetadata>& inputMeta);
    virtual void updateReferenceInput(std::vector<ImageParams>& images, int reference);
    virtual void updateDebugData(PostProcBufferParams& buffer, std::vector<ImageParams>& images,
                                 std::shared_ptr<QvMetadata> meta, uint32_t frameNum,
                                 uint32_t fwkFrameNum, int64_t timeStamp, int index);
    virtual void onInplaceRequestDone(std::shared_ptr<QvMetadata> meta, uint32_t frameNum,
                                      uint32_t fwkFrameNum, int64_t timeStamp);
    virtual void dumpInputBuffer(uint32_t frameNum, PortImages& inputs, uint32_t port, int index);
    // outputs is the caller's own copy; this may change it.
    virtual void dumpOutputBuffer(uint32_t frameNum, PortImages& outputs);
    // The caller zeroes name (32 characters) and reqIndex first.
    virtual void getSimulationMeta(std::shared_ptr<QvMetadata>& meta, char* name, uint8_t& reqIndex);
    virtual void simulationForOfflineISP(std::shared_ptr<QvMetadata>& meta, bool dump,
                                         uint32_t frameNum);
    virtual bool needLSCSimulation();
    virtual void simulationForLSCDump(float* values, char* path);
    virtual bool simulationForLSCRead(float* values, char* path);
    virtual void simulationForLSC(std::shared_ptr<QvMetadata>& meta, bool dump);
    virtual void simulationForASDDump(AiSceneClsResult* result, char* path);
    virtual bool simulationForASDRead(AiSceneClsResult* result, char* path);
    virtual void simulationForASD(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t frameNum);
    virtual bool simulationForFaceRead(AIspFaceInfo* info, char* path);
    virtual void simulationForFaceDump(AIspFaceInfo* info, char* path);
    virtual void simulationForFaceASD(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t frameNum);
    virtual void simulationForAstralModeDump(int mode, char* path);
    virtual bool simulationForAstralModeRead(int& mode, char* path);
    virtual void simulationForAstralMode(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t frameNum);
    virtual void simulationForellFaceDump(float* prevFaceLuma, float* faceLuma, char* path);
    virtual bool simulationForellFaceRead(float* prevFaceLuma, float* faceLuma, char* path);
    // The base records nothing.
    virtual void recordDumpedRequest(uint32_t* frameNum, std::vector<std::string>* dumpedInputPaths,
                                     int inputNum, void* reserved, CreateInfo* node, void* reserved2);
    virtual bool simulationForanchorRead(int* value, char* path);
    virtual bool validateInputNum(int inputNum);
    virtual bool isGainMapProcessor();
    virtual bool isSDKInstance();
    // True skips that input image, respectively the whole input port.
    virtual bool skipInputImage(std::shared_ptr<QvMetadata>& inputMeta, int index, int reference,
                                uint32_t port);
    virtual bool checkFormatConversion(uint32_t inputFormat, uint32_t outputFormat);
    virtual bool skipInputPort(uint32_t port);
    virtual bool needAttachDebugData();
    virtual bool isEvxGainMode();
    virtual bool needSortInputBuffer();
    virtual bool needUpdateCropRegion();
    virtual bool needMergeOutputMetadata();
    virtual bool needUpdateISOMetadata(std::shared_ptr<QvMetadata> meta);
    virtual bool isBypassRequest(std::shared_ptr<QvMetadata> firstImageMeta);
    virtual void updateResourceCountToQvhal(HWResourceCountInfo info, AdjustType type);
    virtual void getHWResourceCountInfo(std::string feature, std::string type, std::string key,
                                        HWResourceCountInfo& info);
    virtual void updateIPECountInfoToQvhal();
    virtual bool needDump();

    // ---- not virtual -----------------------------------------------------
    void simulationForellFaceMode(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t frameNum);
    void simulationForAnchorMode(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t frameNum);

    // ---- library callbacks (handed over in the create parameters) --------
    static int requestStreamBufferCb(void* plugin, const std::string& imageName, uint32_t frameNum,
                                     uint32_t stream, void* pBufferParams);
    static void preRequestStreamBufferCb(void* plugin, const std::string& imageName, uint32_t stream);

    // ---- process-wide objects --------------------------------------------
    // Down-scale factors of gain-map outputs, read at load.
    static const int32_t sGainMapScaleFactor;         // persist.vendor.camera.gainmap.scaleFactor
    static const int32_t sSuperHdGainMapScaleFactor;  // ...gainmap.superhd.scaleFactor
    // Delayed output buffers by frame number, shared by every node.
    static std::map<uint32_t, std::vector<ImageParams>> mDelayOutPutBufferInfo;
    static std::shared_mutex mDelayOutPutBufferMutex;
    // persist.vendor.camera.algoengine.chioffline.dump, read at load.
    static const int32_t sDumpSwitch;
    // Length of the finished-frame history.
    static constexpr size_t kFinishedHistory = 8;

    // The gain-map scale factor that applies in an operation mode.
    static int32_t gainMapScaleFactor(uint32_t operationMode);

protected:
    // initialize's host record and session, the sensor-mode rule of a
    // separate-output request and the late-buffer steps the offline bases
    // share.
    QV_OFFLINE_SHARED_STEP_FRIENDS;
    // 0 when the frame may be processed and a session exists, with that
    // session in `session`; 1 when it is flushed or no session could be
    // created. Never pre-processes.
    int onProcessRequest(uint32_t frameNum, uint32_t inputNum, uint32_t outputNum, void*& session);
    // The library's process answer on the session onProcessRequest confirmed
    // (another request's sensor-mode rule may have dropped mPostProc since);
    // 1 when the frame may not be processed.
    int finalProcess(PostProcProcessParams& params, void* session);
    // Caller holds mFlushLock. True, and the frame's flush mark gone, when
    // the node is flushing or the frame was flushed.
    bool takeFlushRefusalLocked(uint32_t frameNum);
    // Caller holds mFlushLock. The frame leaves the flushed set and enters
    // the finished-frame history.
    void recordFinishedLocked(uint32_t frameNum);
    // Keeps the host post-processing record behind an input's privPhyResult
    // alive until the frame's library call has returned.
    void holdPostProcInfo(uint32_t frameNum, std::shared_ptr<adapter::QcomPostProcInfo> info);
    void releasePostProcInfo(uint32_t frameNum);
    offcam::NodeRef nodeRef() const {
        return {mNodeInstance.c_str(), this, mCreateParams.operationMode};
    }

    // Written under the session lock by the creations, without it by destroy
    // and the sensor-mode rule; read without a lock from any host thread.
    std::atomic<void*> mPostProc{nullptr};
    QvaNodeInterface mNodeInterface{};
    uint32_t mLogicalCameraId = 0;
    uint32_t mFrameworkCameraId = 0;
    PostProcCreateParams mCreateParams{};
    std::string mNodeInstance;  // the "[%s]" of the node's log lines
    std::string mPipelineName;
    std::string mComponentName;
    bool mDefaultProcessMode = false;  // CreateInfo::processMode is 0
    uint32_t mAiCameraEnabled = 0;
    std::mutex mSessionLock;  // session creation; mSavedPreProcessInfo
    std::mutex mOutputMetaLock;  // mOutputMeta
    // Frame number -> metadata of the frame's first output.
    std::map<uint32_t, std::shared_ptr<QvMetadata>> mOutputMeta;
    std::mutex mFlushLock;  // the three frame collections below
    std::atomic<bool> mFlushing{false};
    std::set<uint32_t> mFlushedFrames;    // flushed before they reached the library
    std::set<uint32_t> mInProcessFrames;  // inside the library's process call
    std::deque<uint32_t> mFinishedFrames;  // last frames that ended, oldest first, at most 8
    std::vector<MotionRecord> mMotionRecords;
    std::shared_ptr<QvMetadata> m_pSessionSettings;
    uint8_t mAppModule = 0;  // "velora.app.module" of the session, 0 when absent
    // ANDROID_CONTROL_AE_COMPENSATION_STEP; denominator 0: not cached.
    std::atomic<int32_t> mAeCompStepNumerator{0};
    std::atomic<int32_t> mAeCompStepDenominator{0};
    uint32_t mDumpFrameNum = 0;
    std::vector<std::string> mInputDumpNames;
    std::mutex mInputDumpNamesLock;  // requests of one node may dump at once
    PreProcessInfo mSavedPreProcessInfo{};  // for the sensor-mode rule
    int32_t mLastSensorControlMode = 0;
    std::mutex mPostProcInfoLock;  // mHeldPostProcInfo
    std::map<uint32_t, std::vector<std::shared_ptr<adapter::QcomPostProcInfo>>> mHeldPostProcInfo;
};

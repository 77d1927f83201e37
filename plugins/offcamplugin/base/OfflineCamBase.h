// Base of every offline camera node of the camsplitter deliverable. It hands
// snapshot frames to the hardware post-processing pipeline through the
// adapter library (PostProcIntf.h) and breaks every step into a virtual hook,
// so a leaf customises the road by overriding small operations.
//
// Shared with the stabilisation base: only what does not include this
// header (OfflineTypes.h, FeatureUtils.h, HWResource.h, ...); this header and
// PostProcIntf.h are the camsplitter deliverable's own.
//
// Where the bodies live: OfflineCamBase.cpp holds construction, destruction,
// the process-wide objects and the answers of this base's own hooks;
// OfflineCamBaseShared.cpp the members defined alike with the stabilisation
// base as short calls of the shared operations (the enable decision, the
// base hook answers, the resource report, ...); each larger concern has its
// own file next to it (OfflineCamSession, OfflineCamRequest, OfflineDelayedOutput,
// OfflineCamBasePrepare, OfflineCamBaseMeta, OfflineInPlace, OfflineFlush,
// OfflineCamBaseGainMap, OfflineCamBaseDump, OfflineCamBaseSimulation).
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
#include "offcamplugin/base/OfflineSimulation.h"
#include "offcamplugin/base/OfflineTypes.h"
#include "offcamplugin/base/PostProcIntf.h"
#include "sdk/QvLog.h"

class QvMetadata;

class OfflineCamBase : public PluginWraper {
public:
    // The per-frame request record, one per frame in flight. A plain value:
    // copies share the metadata containers.
    struct OffRequestInfo {
        uint32_t frameNum = 0;
        std::shared_ptr<QvMetadata> pOutPutMeta;
        adapter::PostProcProcessParams processParams;
        ProcessRequestInfo requestInfo;
        ProcessRequestInfoV2 requestInfoV2;
        bool isV2 = false;
        std::string offInfo;
    };

    using PortFormats = std::map<int, QvaFrameInfo>;

    OfflineCamBase();
    ~OfflineCamBase() override;
    OfflineCamBase(const OfflineCamBase&) = delete;
    OfflineCamBase& operator=(const OfflineCamBase&) = delete;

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
    // The session-created flag; read without the session lock.
    bool isPreProcessed() override;
    // True: the interface's needPreProcess asks isEnabled until a session exists.
    bool supportPreProcess() override;

    // ---- hooks, in slot order --------------------------------------------
    // The leaf sets its processing mode and mode type in the create parameters.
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
    virtual void updateMetaForGainMap(std::vector<ImageParams>& images, PortImages* outputs,
                                      std::string& info);
    virtual void updateMetaForAICam(std::shared_ptr<QvMetadata> meta, const char* stage,
                                    uint8_t appModule);
    virtual void updateInputMatadata(std::shared_ptr<QvMetadata> requestMeta,
                                     std::shared_ptr<QvMetadata> imageMeta, int width, int height,
                                     int cameraId);
    virtual void updateSessionSettings(std::shared_ptr<QvMetadata> session);
    virtual void updateSessionMetaFromInput(std::shared_ptr<QvMetadata> session,
                                            std::shared_ptr<QvMetadata> input);
    virtual void updateOutputMetadata(OffRequestInfo& info);
    virtual void updateSensorInfo(ProcessRequestInfo* request);
    virtual void updateLivePhotoInfo(ProcessRequestInfo* request);
    virtual void beforePrepareInput(PortImages& inputs, PortImages* outputs,
                                    std::shared_ptr<QvMetadata>& inputMeta);
    // outputs is null for in-place requests; info is the request's info text.
    virtual void prepareInput(PortImages& inputs, adapter::PostProcProcessParams& params,
                              std::shared_ptr<QvMetadata>& inputMeta, PortImages* outputs,
                              std::string& info, int64_t timeStamp, uint32_t fwkFrameNum);
    virtual void prepareOutput(PortImages& outputs, adapter::PostProcProcessParams& params);
    virtual void updateISOMetadata(std::shared_ptr<QvMetadata> meta);
    virtual uint8_t getBpp(uint32_t format, std::shared_ptr<QvMetadata> meta, bool isPreProcess);
    // The last step of getBpp.
    virtual void overrideBpp(std::shared_ptr<QvMetadata> meta, uint8_t& bpp);
    virtual void adjustInputCount(std::shared_ptr<QvMetadata>& inputMeta, int& count);
    virtual void updateInputSizeMeta(std::shared_ptr<QvMetadata> meta, int width, int height);
    // Index of the reference image of the first input port.
    virtual int getInputBufferReference(PortImages& inputs);
    virtual void sortInputBufferOrder(PortImages& inputs, int& inputNum);
    virtual void updateExifInfo(adapter::PostProcProcessParams& params,
                                std::shared_ptr<QvMetadata> outMeta,
                                std::shared_ptr<QvMetadata> inputMeta, QvExifMgr::QvExifIntf& exif);
    virtual void updatePluginName(std::shared_ptr<QvMetadata>& meta);
    virtual void updateOfflineOpMode(std::shared_ptr<QvMetadata>& meta);
    virtual void updateStreamFormatInfo(std::shared_ptr<QvMetadata>& meta);
    // Whether the frame carries a quad-CFA pattern; nothing here calls it.
    virtual bool updateCfaPattern(std::shared_ptr<QvMetadata>& meta);
    virtual int getStreamFormatValue();
    virtual void updateMainInputMeta(std::shared_ptr<QvMetadata>& inputMeta);
    virtual void updateReferenceInput(std::vector<ImageParams>& images, int reference);
    virtual void updateDebugData(adapter::PostProcBufferParams& buffer, std::vector<ImageParams>& images,
                                 std::shared_ptr<QvMetadata> meta, uint32_t frameNum,
                                 uint32_t fwkFrameNum, int64_t timeStamp, int index);
    virtual void onInplaceRequestDone(std::shared_ptr<QvMetadata> meta, uint32_t frameNum,
                                      uint32_t fwkFrameNum, int64_t timeStamp);
    virtual void resizeLensShadingMap(std::shared_ptr<QvMetadata> meta, uint32_t frameNum,
                                      uint32_t fwkFrameNum, int64_t timeStamp);
    virtual void dumpInputBuffer(uint32_t frameNum, PortImages& inputs, uint32_t port, int index);
    // outputs is the caller's own copy; this may change it.
    virtual void dumpOutputBuffer(uint32_t frameNum, PortImages& outputs);
    // The caller zeroes name (32 characters) and reqIndex first.
    virtual void getSimulationMeta(std::shared_ptr<QvMetadata>& meta, char* name, uint8_t& reqIndex);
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
    virtual void simulationForellFaceMode(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t frameNum);
    // Never called in this deliverable.
    virtual void recordDumpedRequest(uint32_t* frameNum, std::vector<std::string>* dumpedInputPaths,
                                     int inputNum, void* reserved, CreateInfo* node, void* reserved2);
    virtual bool validateInputNum(int inputNum);
    virtual bool isGainMapProcessor();
    virtual bool isSDKInstance();
    // True skips that input image, respectively the whole input port.
    virtual bool skipInputImage(std::shared_ptr<QvMetadata>& inputMeta, int index, int reference,
                                uint32_t port);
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
    // The answer is also kept in mFormatConversion.
    virtual bool checkFormatConversion(uint32_t inputFormat, uint32_t outputFormat);

    // ---- adapter callbacks (handed over in the create parameters) --------
    static int requestStreamBufferCb(void* plugin, const std::string& imageName, uint32_t frameNum,
                                     uint32_t stream, void* pBufferParams);
    static void preRequestStreamBufferCb(void* plugin, const std::string& imageName, uint32_t stream);
    static void processResultCb(void* plugin, adapter::PostProcResultInfo result);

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
    // The configured output formats and the session template both use it.
    static uint32_t gainMapOutputSize(uint32_t size, uint32_t factor) {
        return offcam::gainMapOutputSize(size, factor);
    }

protected:
    // initialize's host record and session, the sensor-mode rule of a
    // separate-output request and the late-buffer steps the offline bases
    // share.
    QV_OFFLINE_SHARED_STEP_FRIENDS;
    // 0 when the frame may run and a session exists; 1 when it is flushed
    // or the session cannot be created.
    int onProcessRequest(uint32_t frameNum, uint32_t inputNum, uint32_t outputNum);
    // The adapter's status, or 1 when the frame may not run or there is no adapter.
    int excuteProcess(adapter::PostProcProcessParams& params);
    // Finishes a frame's request; isSuccess is only logged. False when the
    // frame had no request record (finished already, or never recorded).
    bool finalizeProcess(uint32_t frameNum, bool isSuccess);
    // Once the adapter's session is gone: finishes, as failed, every request
    // still waiting for the adapter and tells the host of each one it
    // finished (not of one a late callback finished meanwhile).
    void finishAbandonedRequests();
    // The in-place branch of finalizeProcess (a record with isV2 set): fills
    // and commits the finish's EXIF record, then onInplaceRequestDone.
    void finalizeInplaceRequest(OffRequestInfo& record, QvExifMgr::QvExifIntf& exif);
    // Both request forms: a session created for the request runs on the
    // camera of port 0's reference image. The hook is asked without the
    // session lock.
    void chooseSessionCamera(PortImages& inputs);
    // Both request forms: finishes the frame by the adapter's status and
    // gives processRequest's answer.
    int finishByStatus(uint32_t frameNum, int status);
    // Takes the frame's mLargerOutMeta entry out, logs it at the caller's
    // place and, as the last owner, frees it outside the lock.
    void releaseLargerOutMeta(uint32_t frameNum, qvsdk::LogPlace place = {});
    // Caller holds mFlushLock. True, and the frame's flush mark gone, when
    // the node is flushing or the frame was flushed.
    bool takeFlushRefusalLocked(uint32_t frameNum);
    // Caller holds mFlushLock. The frame leaves the flushed set and enters
    // the finished-frame history.
    void recordFinishedLocked(uint32_t frameNum);
    // The node's getSimulationMeta for one request's metadata, and its
    // AI-scene file operations, as the shared simulation steps take them.
    offcam::SimulationMetaQuery simulationMetaOf(std::shared_ptr<QvMetadata>& meta);
    offcam::AiSceneDump asdDumpOperation();
    offcam::AiSceneRead asdReadOperation();
    offcam::NodeRef nodeRef() const {
        return {mNodeInstance.c_str(), this, mCreateParams.operationMode};
    }

    QvaNodeInterface mNodeInterface{};
    uint32_t mLogicalCameraId = 0;
    uint32_t mFrameworkCameraId = 0;
    // Its processMode, modeType, operationMode and nodeProcessMode are the
    // node's processing mode, mode type, operation mode and process mode.
    adapter::PostProcCreateParams mCreateParams{};
    std::string mNodeInstance;  // the "[%s]" of the node's log lines
    std::string mPipelineName;
    std::string mComponentName;
    bool mDefaultProcessMode = false;  // CreateInfo::processMode is 0
    uint32_t mAiCameraEnabled = 0;
    std::map<uint32_t, std::shared_ptr<QvMetadata>> mLargerOutMeta;
    std::mutex mOutputMetaLock;  // mLargerOutMeta
    std::mutex mSessionLock;     // creation of the hardware session
    // Changed under the session lock and by destroy, read without it.
    std::atomic<bool> mSessionCreated{false};
    std::mutex mRequestInfoLock;  // mOffRequestInfoMap
    std::map<uint32_t, OffRequestInfo> mOffRequestInfoMap;
    // initialize and destroy clear the frame collections and the request
    // records under their locks: a late adapter callback may still run.
    std::mutex mFlushLock;  // the three frame collections below
    std::atomic<bool> mFlushing{false};
    std::set<uint32_t> mFlushedFrames;    // flushed before they started
    std::set<uint32_t> mInProcessFrames;  // handed to the adapter, not finished
    std::deque<uint32_t> mFinishedFrames;  // last finished or failed, oldest first, at most 8
    std::vector<MotionRecord> mMotionRecords;
    std::shared_ptr<QvMetadata> mSessionMeta;
    uint8_t mAppModule = 0;  // "velora.app.module" of the session, 0 when absent
    // ANDROID_CONTROL_AE_COMPENSATION_STEP; denominator 0: not cached.
    // Written numerator first, denominator last.
    std::atomic<int32_t> mAeCompStepNumerator{0};
    std::atomic<int32_t> mAeCompStepDenominator{0};
    PreProcessInfo mSavedPreProcessInfo{};  // for re-creation after a sensor-mode change
    int32_t mLastSensorControlMode = 0;
    std::mutex mInputDumpNamesLock;  // requests of one node may dump at once
    std::vector<std::string> mInputDumpNames;
    // Last answer of checkFormatConversion; requests of one node may come on
    // several host threads at once.
    std::atomic<bool> mFormatConversion{false};
};

// The members of the offline ISP base over the operations both offline
// bases share: those it defines alike with the split base (the enable
// decision and output formats by node kind, the motion records, the input
// order, the metadata updaters, the resource report, the output-buffer
// notice, the flush bookkeeping and the hooks' base answers), and the debug
// data over its own buffer record.
#include <memory>
#include <string>
#include <vector>

#include "QvMetadata.h"
#include "offcamplugin/base/HWResource.h"
#include "offcamplugin/base/OfflineEnableDecision.h"
#include "offcamplugin/base/OfflineFlushBookkeeping.h"
#include "offcamplugin/base/OfflineInputCount.h"
#include "offcamplugin/base/OfflineInputSort.h"
#include "offcamplugin/base/OfflineLateBuffer.h"
#include "offcamplugin/base/OfflineMetaUpdate.h"
#include "offcamplugin/base/OfflineMotionRecords.h"
#include "offcamplugin/base/OfflineNodeKinds.h"
#include "offcamplugin/base/OfflineOutputFormats.h"
#include "offcamplugin/base/OfflineOutputMeta.h"
#include "offcamplugin/base/OfflineTypes.h"
#include "offlineisp/base/OfflineISPBase.h"

bool OfflineISPBase::isEnabled(QvaParams params) { return offcam::enableDecision(*this, params); }

bool OfflineISPBase::isSDKInstance() { return offcam::isSdkInstanceName(mNodeInstance); }

bool OfflineISPBase::isGainMapProcessor() { return offcam::isGainMapInstanceName(mNodeInstance); }

void OfflineISPBase::customizeOutBufferFormats(PortFormats& outFormats,
                                               const PortFormats& inFormats,
                                               const PortFormats& otherFormats,
                                               const qvalgo2::customizeOutExtend& extend) {
    offcam::customizeOutFormatsByKind(*this, mNodeInstance.c_str(), mCreateParams.operationMode,
                                      outFormats, inFormats, otherFormats, extend);
}

// The synchronous road calls this after admission and before prepareInput, so a refused request
// leaves the motion records untouched. The in-place road does not call it.
void OfflineISPBase::processMotionInfo(PortImages& inputs) {
    offcam::processMotionInfo(*this, mMotionRecords, mCreateParams.operationMode, inputs);
}

// The base answer of needSortInputBuffer is false, so a leaf has to override that hook for its own
// order. The gain-map answer is passed separately and follows from the instance name alone.
void OfflineISPBase::sortInputBufferOrder(PortImages& inputs, int& inputNum) {
    offcam::sortInputBufferOrder(needSortInputBuffer(), isGainMapProcessor(), inputs, inputNum,
                                 mNodeInstance.c_str());
}

void OfflineISPBase::updatePluginName(std::shared_ptr<QvMetadata>& meta) {
    offcam::updatePluginName(nodeRef(), meta);
}

// updateOutputMetadata calls this while holding mOutputMetaLock, a non-recursive mutex, so taking
// that lock in here would deadlock.
void OfflineISPBase::updateISOMetadata(std::shared_ptr<QvMetadata> meta) {
    offcam::updateISOMetadata(nodeRef(), meta);
}

// processRequest calls this for its sensor-reporting modes even when the library's process call
// failed.
void OfflineISPBase::updateSensorInfo(ProcessRequestInfo* request) {
    offcam::updateNodeSensorInfo(*this, nodeRef(), mNodeInterface, request);
}

void OfflineISPBase::updateResourceCountToQvhal(HWResourceCountInfo info, AdjustType type) {
    hwres::updateResourceCountToQvhal(mNodeInterface, mNodeInstance, info, type);
}

void OfflineISPBase::getHWResourceCountInfo(std::string feature, std::string type, std::string key,
                                            HWResourceCountInfo& info) {
    hwres::getHWResourceCountInfo(mNodeInstance, mComponentName, feature, type, key, info);
}

// Runs under the session lock during a creation, so nothing reached from here may take that lock
// again.
void OfflineISPBase::updateIPECountInfoToQvhal() { hwres::updateIPECountInfoToQvhal(*this); }

// The node comes back as an untyped pointer; the template argument names the type it is taken as,
// so plugin must point to an OfflineISPBase.
void OfflineISPBase::preRequestStreamBufferCb(void* plugin, const std::string& imageName,
                                              uint32_t stream) {
    offcam::noticeFromNode<OfflineISPBase>(plugin, imageName, stream);
}

// The caller holds mFlushLock, which guards both the flushing flag and the flushed frames.
bool OfflineISPBase::takeFlushRefusalLocked(uint32_t frameNum) {
    return offcam::takeFlushRefusal(mFlushing, mFlushedFrames, frameNum);
}

// The caller holds mFlushLock. A bypassed in-place frame never reaches finalProcess, where
// leaveProcess does this bookkeeping, so that branch has to record the frame here itself.
void OfflineISPBase::recordFinishedLocked(uint32_t frameNum) {
    offcam::recordFinished(mFlushedFrames, mFinishedFrames, kFinishedHistory, frameNum);
}

int32_t OfflineISPBase::gainMapScaleFactor(uint32_t operationMode) {
    return offcam::gainMapScaleFactor(operationMode, sGainMapScaleFactor,
                                      sSuperHdGainMapScaleFactor);
}

bool OfflineISPBase::needDump() { return sDumpSwitch != 0; }

// processRequest passes 0 when the input-number tag is missing. A false answer comes after
// preparation, so the caller must then drop the frame's output metadata and its held
// post-processing record.
bool OfflineISPBase::validateInputNum(int inputNum) { return offcam::validateInputNum(inputNum); }

// The base answers of the hooks; a leaf overrides what it needs. Neither
// offline base takes in-place requests.
bool OfflineISPBase::supportPreProcess() { return true; }

bool OfflineISPBase::needEnableForGainMap(QvaParams&) { return false; }

bool OfflineISPBase::needEnableForSDK(QvaParams&) { return false; }

// Any non-zero answer makes processRequest return 1 before a session is asked for, so a leaf must
// override this to serve separate-output requests.
int OfflineISPBase::validateRequest(ProcessRequestInfo*) { return -1; }

int OfflineISPBase::validateRequest(ProcessRequestInfoV2*) { return -1; }

void OfflineISPBase::customizeNodeOutBufferFormats(PortFormats&, const PortFormats&,
                                                   const PortFormats&,
                                                   const qvalgo2::customizeOutExtend&) {}

// The last step of a processed request, reached after a failed process too but not after an early
// refusal. The caller ignores the returned value.
int OfflineISPBase::onProcessRequestDone(ProcessRequestInfo*) { return 0; }

void OfflineISPBase::processVideoMotionInfo(PortImages&) {}

void OfflineISPBase::updateSessionSettings(std::shared_ptr<QvMetadata>) {}

// Called before finalProcess with the same session settings object that goes into the description,
// so what an override writes there is in place for the current frame.
void OfflineISPBase::updateSessionMetaFromInput(std::shared_ptr<QvMetadata>,
                                                std::shared_ptr<QvMetadata>) {}

void OfflineISPBase::beforePrepareInput(PortImages&, PortImages*, std::shared_ptr<QvMetadata>&) {}

// getBpp returns the depth as this hook leaves it: if the shared rule gives 10 and an override
// sets 12, the answer is 12.
void OfflineISPBase::overrideBpp(std::shared_ptr<QvMetadata>, uint8_t&) {}

void OfflineISPBase::adjustInputCount(std::shared_ptr<QvMetadata>&, int&) {}

void OfflineISPBase::updateInputSizeMeta(std::shared_ptr<QvMetadata>, int, int) {}

int OfflineISPBase::getInputBufferReference(PortImages&) { return 0; }

void OfflineISPBase::updateMainInputMeta(std::shared_ptr<QvMetadata>&) {}

void OfflineISPBase::updateReferenceInput(std::vector<ImageParams>&, int) {}

// Called after bypassed and failed frames as well, with no result passed. The metadata is null
// when the request holds no image.
void OfflineISPBase::onInplaceRequestDone(std::shared_ptr<QvMetadata>, uint32_t, uint32_t,
                                          int64_t) {}

bool OfflineISPBase::needLSCSimulation() { return false; }

// The CreateInfo is a local of processRequest, so an override must copy what it needs and not keep
// the pointer.
void OfflineISPBase::recordDumpedRequest(uint32_t*, std::vector<std::string>*, int, void*,
                                         CreateInfo*, void*) {}

bool OfflineISPBase::skipInputImage(std::shared_ptr<QvMetadata>&, int, int, uint32_t) {
    return false;
}

bool OfflineISPBase::skipInputPort(uint32_t) { return false; }

bool OfflineISPBase::needAttachDebugData() { return false; }

bool OfflineISPBase::isEvxGainMode() { return false; }

bool OfflineISPBase::needSortInputBuffer() { return false; }

// Answering false skips the zoom and multi-camera reads, but the crop is still finished and the
// size and plugin name are still updated.
bool OfflineISPBase::needUpdateCropRegion() { return true; }

bool OfflineISPBase::needMergeOutputMetadata() { return true; }

// Asked after the read-back simulations, so an override sees the metadata as they left it.
bool OfflineISPBase::needUpdateISOMetadata(std::shared_ptr<QvMetadata>) { return false; }

// Answering true skips preparation and the library call; the frame counts as finished and the
// request answers 0. The argument is null without an image.
bool OfflineISPBase::isBypassRequest(std::shared_ptr<QvMetadata>) { return false; }

void OfflineISPBase::updateDebugData(PostProcBufferParams& buffer, std::vector<ImageParams>& images,
                                     std::shared_ptr<QvMetadata> meta, uint32_t frameNum,
                                     uint32_t fwkFrameNum, int64_t timeStamp, int index) {
    offcam::updateDebugData(mNodeInterface, needAttachDebugData(), buffer.cameraId, images, meta,
                            frameNum, fwkFrameNum, timeStamp, index);
}

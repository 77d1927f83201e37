// The members the offline base defines alike with the stabilisation base:
// the enable decision and output formats by node kind, the motion records,
// the input order, the metadata updaters, the resource report, the
// output-buffer notice, the flush bookkeeping and the hooks' base answers.
#include <memory>
#include <string>
#include <vector>

#include "QvMetadata.h"
#include "offcamplugin/base/HWResource.h"
#include "offcamplugin/base/OfflineCamBase.h"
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

// Binds the node's state to the shared offcam and hwres functions and supplies the default answers
// of the hooks. The forwarding members pass the instance name, operation mode, records or host
// interface, so the rules themselves live in those functions. The hook defaults decide how a plain
// node behaves in the request road: it refuses requests, merges pipeline metadata, allows crop
// updates and leaves the optional steps out. A leaf changes that behaviour by overriding single
// hooks.
bool OfflineCamBase::isEnabled(QvaParams params) { return offcam::enableDecision(*this, params); }

bool OfflineCamBase::isSDKInstance() { return offcam::isSdkInstanceName(mNodeInstance); }

// The kind is worked out from the instance name at each call; updateOutputMetadata relies on it to
// leave the merge out.
bool OfflineCamBase::isGainMapProcessor() { return offcam::isGainMapInstanceName(mNodeInstance); }

void OfflineCamBase::customizeOutBufferFormats(PortFormats& outFormats,
                                               const PortFormats& inFormats,
                                               const PortFormats& otherFormats,
                                               const qvalgo2::customizeOutExtend& extend) {
    offcam::customizeOutFormatsByKind(*this, mNodeInstance.c_str(), mCreateParams.operationMode,
                                      outFormats, inFormats, otherFormats, extend);
}

void OfflineCamBase::processMotionInfo(PortImages& inputs) {
    offcam::processMotionInfo(*this, mMotionRecords, mCreateParams.operationMode, inputs);
}

// Both conditions are evaluated here and handed over as flags. The input number goes by reference,
// so the shared function can change the caller's value.
void OfflineCamBase::sortInputBufferOrder(PortImages& inputs, int& inputNum) {
    offcam::sortInputBufferOrder(needSortInputBuffer(), isGainMapProcessor(), inputs, inputNum,
                                 mNodeInstance.c_str());
}

void OfflineCamBase::updatePluginName(std::shared_ptr<QvMetadata>& meta) {
    offcam::updatePluginName(nodeRef(), meta);
}

void OfflineCamBase::updateISOMetadata(std::shared_ptr<QvMetadata> meta) {
    offcam::updateISOMetadata(nodeRef(), meta);
}

void OfflineCamBase::updateSensorInfo(ProcessRequestInfo* request) {
    offcam::updateNodeSensorInfo(*this, nodeRef(), mNodeInterface, request);
}

void OfflineCamBase::updateResourceCountToQvhal(HWResourceCountInfo info, AdjustType type) {
    hwres::updateResourceCountToQvhal(mNodeInterface, mNodeInstance, info, type);
}

void OfflineCamBase::getHWResourceCountInfo(std::string feature, std::string type, std::string key,
                                            HWResourceCountInfo& info) {
    hwres::getHWResourceCountInfo(mNodeInstance, mComponentName, feature, type, key, info);
}

void OfflineCamBase::updateIPECountInfoToQvhal() { hwres::updateIPECountInfoToQvhal(*this); }

void OfflineCamBase::preRequestStreamBufferCb(void* plugin, const std::string& imageName,
                                              uint32_t stream) {
    offcam::noticeFromNode<OfflineCamBase>(plugin, imageName, stream);
}

// Takes no lock itself. The flush flag and the flushed frames are guarded by mFlushLock in the
// process road, so the caller must already hold it.
bool OfflineCamBase::takeFlushRefusalLocked(uint32_t frameNum) {
    return offcam::takeFlushRefusal(mFlushing, mFlushedFrames, frameNum);
}

// The same rule applies here: the caller holds mFlushLock while both frame lists are used.
// kFinishedHistory is handed over along with the list of finished frames.
void OfflineCamBase::recordFinishedLocked(uint32_t frameNum) {
    offcam::recordFinished(mFlushedFrames, mFinishedFrames, kFinishedHistory, frameNum);
}

// The operation mode selects between the two static factors, so a change to either reaches all
// nodes of the process.
int32_t OfflineCamBase::gainMapScaleFactor(uint32_t operationMode) {
    return offcam::gainMapScaleFactor(operationMode, sGainMapScaleFactor,
                                      sSuperHdGainMapScaleFactor);
}

bool OfflineCamBase::needDump() { return sDumpSwitch != 0; }

// A false answer makes processRequest give up the request before it is recorded or handed to the
// adapter.
bool OfflineCamBase::validateInputNum(int inputNum) { return offcam::validateInputNum(inputNum); }

// The base answers of the hooks; a leaf overrides what it needs. Neither
// offline base takes in-place requests.
bool OfflineCamBase::supportPreProcess() { return true; }

bool OfflineCamBase::needEnableForGainMap(QvaParams&) { return false; }

bool OfflineCamBase::needEnableForSDK(QvaParams&) { return false; }

// processRequest goes on only with 0, so a leaf that takes separate-output requests must override
// this.
int OfflineCamBase::validateRequest(ProcessRequestInfo*) { return -1; }

// The same refusal for the other request type; a leaf that takes it must override this overload
// too.
int OfflineCamBase::validateRequest(ProcessRequestInfoV2*) { return -1; }

void OfflineCamBase::customizeNodeOutBufferFormats(PortFormats&, const PortFormats&,
                                                   const PortFormats&,
                                                   const qvalgo2::customizeOutExtend&) {}

// finalizeProcess ignores the returned value, so a leaf cannot report a failure this way.
int OfflineCamBase::onProcessRequestDone(ProcessRequestInfo*) { return 0; }

void OfflineCamBase::processVideoMotionInfo(PortImages&) {}

void OfflineCamBase::updateSessionSettings(std::shared_ptr<QvMetadata>) {}

// processRequest calls this just before it puts the session metadata into the parameters. The
// pointers come by value: a leaf can change the containers, but replacing a pointer has no effect
// on the caller.
void OfflineCamBase::updateSessionMetaFromInput(std::shared_ptr<QvMetadata>,
                                                std::shared_ptr<QvMetadata>) {}

void OfflineCamBase::beforePrepareInput(PortImages&, PortImages*, std::shared_ptr<QvMetadata>&) {}

// getBpp uses whatever value is left in the reference, so doing nothing keeps the shared result.
void OfflineCamBase::overrideBpp(std::shared_ptr<QvMetadata>, uint8_t&) {}

void OfflineCamBase::adjustInputCount(std::shared_ptr<QvMetadata>&, int&) {}

// Called from updateInputMatadata only when the crop step succeeded.
void OfflineCamBase::updateInputSizeMeta(std::shared_ptr<QvMetadata>, int, int) {}

// The answer is an index into the images of input port 0, whose camera the session takes; 0 means
// the first image.
int OfflineCamBase::getInputBufferReference(PortImages&) { return 0; }

void OfflineCamBase::updateMainInputMeta(std::shared_ptr<QvMetadata>&) {}

void OfflineCamBase::updateReferenceInput(std::vector<ImageParams>&, int) {}

void OfflineCamBase::onInplaceRequestDone(std::shared_ptr<QvMetadata>, uint32_t, uint32_t,
                                          int64_t) {}

bool OfflineCamBase::needLSCSimulation() { return false; }

void OfflineCamBase::recordDumpedRequest(uint32_t*, std::vector<std::string>*, int, void*,
                                         CreateInfo*, void*) {}

bool OfflineCamBase::skipInputImage(std::shared_ptr<QvMetadata>&, int, int, uint32_t) {
    return false;
}

bool OfflineCamBase::skipInputPort(uint32_t) { return false; }

bool OfflineCamBase::needAttachDebugData() { return false; }

bool OfflineCamBase::isEvxGainMode() { return false; }

bool OfflineCamBase::needSortInputBuffer() { return false; }

// Takes effect only for an image whose metadata is present and not empty.
bool OfflineCamBase::needUpdateCropRegion() { return true; }

bool OfflineCamBase::needMergeOutputMetadata() { return true; }

// With false, updateOutputMetadata leaves updateISOMetadata out.
bool OfflineCamBase::needUpdateISOMetadata(std::shared_ptr<QvMetadata>) { return false; }

bool OfflineCamBase::isBypassRequest(std::shared_ptr<QvMetadata>) { return false; }

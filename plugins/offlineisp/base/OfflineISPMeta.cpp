// The enable decision, the output formats, the metadata updaters and the
// resource report of the offline ISP base: thin members over the operations
// both offline bases share.
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineLateBuffer.h"
#include "offcamplugin/base/OfflineMetaUpdate.h"
#include "offcamplugin/base/OfflineNodeRules.h"
#include "offcamplugin/base/OfflineOutputMeta.h"
#include "offlineisp/base/OfflineISPBase.h"

// Settles what the node tells the host about itself: whether it is enabled, which output formats
// it offers, what it adds to the metadata and how many hardware resources it reports. The instance
// name divides gain-map nodes, whose output formats come from a shared rule, from other nodes,
// which answer through a hook. Reporting takes two steps, filling a count record and then sending
// it through the node interface.
bool OfflineISPBase::isEnabled(QvaParams params) { return offcam::enableDecision(*this, params); }

bool OfflineISPBase::isSDKInstance() { return offcam::isSdkInstanceName(mNodeInstance); }

bool OfflineISPBase::isGainMapProcessor() { return offcam::isGainMapInstanceName(mNodeInstance); }

void OfflineISPBase::customizeOutBufferFormats(PortFormats& outFormats, const PortFormats& inFormats,
                                               const PortFormats& otherFormats,
                                               const qvalgo2::customizeOutExtend& extend) {
    // With the hook's empty default body, outFormats stays as the host passed it.
    if (!isGainMapProcessor()) {
        customizeNodeOutBufferFormats(outFormats, inFormats, otherFormats, extend);
        return;
    }
    // The factor comes from the same function that sizes the outputs of the preProcess template,
    // so the announced and the prepared sizes follow one scale. otherFormats and extend play no
    // part for a gain-map node.
    offcam::customizeOutBufferFormats(
        mNodeInstance.c_str(), outFormats, inFormats,
        static_cast<uint32_t>(gainMapScaleFactor(mCreateParams.operationMode)));
}

void OfflineISPBase::sortInputBufferOrder(PortImages& inputs, int& inputNum) {
    offcam::sortInputBufferOrder(needSortInputBuffer(), isGainMapProcessor(), inputs, inputNum,
                                 mNodeInstance.c_str());
}

void OfflineISPBase::updatePluginName(std::shared_ptr<QvMetadata>& meta) {
    offcam::updatePluginName(nodeRef(), meta);
}

void OfflineISPBase::updateISOMetadata(std::shared_ptr<QvMetadata> meta) {
    offcam::updateISOMetadata(nodeRef(), meta);
}

void OfflineISPBase::updateSensorInfo(ProcessRequestInfo* request) {
    if (request == nullptr) return;
    // The lambda lends the node's getBpp to the shared code. It captures a raw this, so it must
    // not outlive the node.
    offcam::updateSensorInfo(nodeRef(), mNodeInterface, *request,
                             [this](uint32_t format, std::shared_ptr<QvMetadata> meta) {
                                 // preProcess passes true as the last argument for its template
                                 // inputs; here it is false.
                                 return getBpp(format, std::move(meta), false);
                             });
}

void OfflineISPBase::updateDebugData(PostProcBufferParams& buffer, std::vector<ImageParams>& images,
                                     std::shared_ptr<QvMetadata> meta, uint32_t frameNum,
                                     uint32_t fwkFrameNum, int64_t timeStamp, int index) {
    offcam::updateDebugData(mNodeInterface, needAttachDebugData(), buffer.cameraId, images, meta,
                            frameNum, fwkFrameNum, timeStamp, index);
}

void OfflineISPBase::updateResourceCountToQvhal(HWResourceCountInfo info, AdjustType type) {
    hwres::updateResourceCountToQvhal(mNodeInterface, mNodeInstance, info, type);
}

void OfflineISPBase::getHWResourceCountInfo(std::string feature, std::string type, std::string key,
                                            HWResourceCountInfo& info) {
    hwres::getHWResourceCountInfo(mNodeInstance, mComponentName, feature, type, key, info);
}

void OfflineISPBase::updateIPECountInfoToQvhal() {
    HWResourceCountInfo info;
    // Must come before the report, which takes info by value and so sends whatever it holds at
    // that moment.
    getHWResourceCountInfo(kIPEFeature, kICPNumRequest, kICPNumKey, info);
    updateResourceCountToQvhal(info, ADJUST_TYPE_REPORT);
}

void OfflineISPBase::preRequestStreamBufferCb(void* plugin, const std::string& imageName,
                                              uint32_t stream) {
    // void* carries no type, so the registered pointer must have been an OfflineISPBase*. A null
    // one is passed on with an empty name and a null interface instead of being dereferenced.
    auto* node = static_cast<OfflineISPBase*>(plugin);
    offcam::preRequestStreamBufferCb(node != nullptr ? node->mNodeInstance.c_str() : "",
                                     node != nullptr ? &node->mNodeInterface : nullptr, plugin,
                                     imageName, stream);
}

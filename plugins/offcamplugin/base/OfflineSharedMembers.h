// Members both offline bases define alike: each base declares them in its
// own slot order, and its source expands QV_OFFLINE_SHARED_MEMBERS once for
// the bodies. They run over names both bases have: mNodeInstance,
// mCreateParams, mComponentName, mNodeInterface, mMotionRecords, nodeRef()
// and the hooks.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "QvMetadata.h"
#include "QvaTypes.h"
#include "offcamplugin/base/HWResource.h"
#include "offcamplugin/base/OfflineLateBuffer.h"
#include "offcamplugin/base/OfflineMetaUpdate.h"
#include "offcamplugin/base/OfflineNodeRules.h"
#include "offcamplugin/base/OfflineOutputMeta.h"
#include "offcamplugin/base/OfflineTypes.h"

// The enable decision by node kind, the output formats the host asks when
// the pipeline is configured, the motion records, the input order, the
// metadata updaters, the resource report and the output-buffer notice.
#define QV_OFFLINE_SHARED_MEMBERS(Base)                                                          \
    bool Base::isEnabled(QvaParams params) { return offcam::enableDecision(*this, params); }      \
                                                                                                 \
    bool Base::isSDKInstance() { return offcam::isSdkInstanceName(mNodeInstance); }               \
                                                                                                 \
    bool Base::isGainMapProcessor() { return offcam::isGainMapInstanceName(mNodeInstance); }      \
                                                                                                 \
    void Base::customizeOutBufferFormats(PortFormats& outFormats, const PortFormats& inFormats,   \
                                         const PortFormats& otherFormats,                         \
                                         const qvalgo2::customizeOutExtend& extend) {             \
        if (!isGainMapProcessor()) {                                                             \
            customizeNodeOutBufferFormats(outFormats, inFormats, otherFormats, extend);          \
            return;                                                                              \
        }                                                                                        \
        offcam::customizeOutBufferFormats(                                                       \
            mNodeInstance.c_str(), outFormats, inFormats,                                        \
            static_cast<uint32_t>(gainMapScaleFactor(mCreateParams.operationMode)));             \
    }                                                                                            \
                                                                                                 \
    void Base::processMotionInfo(PortImages& inputs) {                                           \
        mMotionRecords.clear();                                                                  \
        if (offcam::isVideoMotionMode(mCreateParams.operationMode)) {                            \
            processVideoMotionInfo(inputs);                                                      \
        }                                                                                        \
    }                                                                                            \
                                                                                                 \
    void Base::sortInputBufferOrder(PortImages& inputs, int& inputNum) {                         \
        offcam::sortInputBufferOrder(needSortInputBuffer(), isGainMapProcessor(), inputs,        \
                                     inputNum, mNodeInstance.c_str());                           \
    }                                                                                            \
                                                                                                 \
    void Base::updatePluginName(std::shared_ptr<QvMetadata>& meta) {                             \
        offcam::updatePluginName(nodeRef(), meta);                                               \
    }                                                                                            \
                                                                                                 \
    void Base::updateISOMetadata(std::shared_ptr<QvMetadata> meta) {                             \
        offcam::updateISOMetadata(nodeRef(), meta);                                              \
    }                                                                                            \
                                                                                                 \
    void Base::updateSensorInfo(ProcessRequestInfo* request) {                                   \
        if (request == nullptr) return;                                                          \
        offcam::updateSensorInfo(nodeRef(), mNodeInterface, *request,                            \
                                 [this](uint32_t format, std::shared_ptr<QvMetadata> meta) {     \
                                     return getBpp(format, std::move(meta), false);              \
                                 });                                                             \
    }                                                                                            \
                                                                                                 \
    void Base::updateResourceCountToQvhal(HWResourceCountInfo info, AdjustType type) {           \
        hwres::updateResourceCountToQvhal(mNodeInterface, mNodeInstance, info, type);            \
    }                                                                                            \
                                                                                                 \
    void Base::getHWResourceCountInfo(std::string feature, std::string type, std::string key,    \
                                      HWResourceCountInfo& info) {                               \
        hwres::getHWResourceCountInfo(mNodeInstance, mComponentName, feature, type, key, info);  \
    }                                                                                            \
                                                                                                 \
    void Base::updateIPECountInfoToQvhal() {                                                     \
        HWResourceCountInfo info;                                                                \
        getHWResourceCountInfo(kIPEFeature, kICPNumRequest, kICPNumKey, info);                   \
        updateResourceCountToQvhal(info, ADJUST_TYPE_REPORT);                                    \
    }                                                                                            \
                                                                                                 \
    void Base::preRequestStreamBufferCb(void* plugin, const std::string& imageName,              \
                                        uint32_t stream) {                                       \
        auto* node = static_cast<Base*>(plugin);                                                 \
        offcam::preRequestStreamBufferCb(node != nullptr ? node->mNodeInstance.c_str() : "",     \
                                         node != nullptr ? &node->mNodeInterface : nullptr,      \
                                         plugin, imageName, stream);                             \
    }                                                                                            \
    static_assert(true, "QV_OFFLINE_SHARED_MEMBERS ends with a semicolon")

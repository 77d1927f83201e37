// Members both offline bases define alike: each base declares them in its
// own slot order, and one source of each base expands the macros below once
// for the bodies. They run over names both bases have: mNodeInstance,
// mCreateParams, mComponentName, mNodeInterface, mMotionRecords, the flush
// collections, nodeRef(), the process-wide factors and dump switch, and the
// hooks.
#pragma once

#include <cutils/properties.h>

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "QvMetadata.h"
#include "QvaTypes.h"
#include "offcamplugin/base/HWResource.h"
#include "offcamplugin/base/OfflineLateBuffer.h"
#include "offcamplugin/base/OfflineMetaUpdate.h"
#include "offcamplugin/base/OfflineNodeDumps.h"
#include "offcamplugin/base/OfflineNodeRules.h"
#include "offcamplugin/base/OfflineOutputMeta.h"
#include "offcamplugin/base/OfflineSimulation.h"
#include "offcamplugin/base/OfflineTypes.h"

// The enable decision by node kind, the output formats the host asks when
// the pipeline is configured, the motion records, the input order, the
// metadata updaters, the resource report, the output-buffer notice and the
// flush bookkeeping under the flush lock.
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
                                                                                                 \
    bool Base::takeFlushRefusalLocked(uint32_t frameNum) {                                       \
        return offcam::takeFlushRefusal(mFlushing, mFlushedFrames, frameNum);                    \
    }                                                                                            \
                                                                                                 \
    void Base::recordFinishedLocked(uint32_t frameNum) {                                         \
        offcam::recordFinished(mFlushedFrames, mFinishedFrames, kFinishedHistory, frameNum);     \
    }                                                                                            \
    static_assert(true, "QV_OFFLINE_SHARED_MEMBERS ends with a semicolon")

// The base answers of the hooks both offline bases answer alike: a leaf
// overrides what it needs. Neither base takes in-place requests.
#define QV_OFFLINE_DEFAULT_HOOKS(Base)                                                           \
    bool Base::supportPreProcess() { return true; }                                              \
                                                                                                 \
    bool Base::needEnableForGainMap(QvaParams&) { return false; }                                \
                                                                                                 \
    bool Base::needEnableForSDK(QvaParams&) { return false; }                                    \
                                                                                                 \
    int Base::validateRequest(ProcessRequestInfo*) { return -1; }                                \
                                                                                                 \
    int Base::validateRequest(ProcessRequestInfoV2*) { return -1; }                              \
                                                                                                 \
    void Base::customizeNodeOutBufferFormats(PortFormats&, const PortFormats&,                   \
                                             const PortFormats&,                                 \
                                             const qvalgo2::customizeOutExtend&) {}              \
                                                                                                 \
    int Base::onProcessRequestDone(ProcessRequestInfo*) { return 0; }                            \
                                                                                                 \
    void Base::processVideoMotionInfo(PortImages&) {}                                            \
                                                                                                 \
    void Base::updateSessionSettings(std::shared_ptr<QvMetadata>) {}                             \
                                                                                                 \
    void Base::updateSessionMetaFromInput(std::shared_ptr<QvMetadata>,                           \
                                          std::shared_ptr<QvMetadata>) {}                        \
                                                                                                 \
    void Base::beforePrepareInput(PortImages&, PortImages*, std::shared_ptr<QvMetadata>&) {}     \
                                                                                                 \
    void Base::overrideBpp(std::shared_ptr<QvMetadata>, uint8_t&) {}                             \
                                                                                                 \
    void Base::adjustInputCount(std::shared_ptr<QvMetadata>&, int&) {}                           \
                                                                                                 \
    void Base::updateInputSizeMeta(std::shared_ptr<QvMetadata>, int, int) {}                     \
                                                                                                 \
    int Base::getInputBufferReference(PortImages&) { return 0; }                                 \
                                                                                                 \
    void Base::updateMainInputMeta(std::shared_ptr<QvMetadata>&) {}                              \
                                                                                                 \
    void Base::updateReferenceInput(std::vector<ImageParams>&, int) {}                           \
                                                                                                 \
    void Base::onInplaceRequestDone(std::shared_ptr<QvMetadata>, uint32_t, uint32_t, int64_t) {} \
                                                                                                 \
    bool Base::needLSCSimulation() { return false; }                                             \
                                                                                                 \
    void Base::recordDumpedRequest(uint32_t*, std::vector<std::string>*, int, void*,             \
                                   CreateInfo*, void*) {}                                        \
                                                                                                 \
    bool Base::validateInputNum(int inputNum) { return offcam::validateInputNum(inputNum); }     \
                                                                                                 \
    bool Base::skipInputImage(std::shared_ptr<QvMetadata>&, int, int, uint32_t) {                \
        return false;                                                                            \
    }                                                                                            \
                                                                                                 \
    bool Base::skipInputPort(uint32_t) { return false; }                                         \
                                                                                                 \
    bool Base::needAttachDebugData() { return false; }                                           \
                                                                                                 \
    bool Base::isEvxGainMode() { return false; }                                                 \
                                                                                                 \
    bool Base::needSortInputBuffer() { return false; }                                           \
                                                                                                 \
    bool Base::needUpdateCropRegion() { return true; }                                           \
                                                                                                 \
    bool Base::needMergeOutputMetadata() { return true; }                                        \
                                                                                                 \
    bool Base::needUpdateISOMetadata(std::shared_ptr<QvMetadata>) { return false; }              \
                                                                                                 \
    bool Base::isBypassRequest(std::shared_ptr<QvMetadata>) { return false; }                    \
                                                                                                 \
    bool Base::needDump() { return sDumpSwitch != 0; }                                           \
                                                                                                 \
    int32_t Base::gainMapScaleFactor(uint32_t operationMode) {                                   \
        return offcam::usesSuperHdGainMapScale(operationMode) ? sSuperHdGainMapScaleFactor       \
                                               : sGainMapScaleFactor;                            \
    }                                                                                            \
    static_assert(true, "QV_OFFLINE_DEFAULT_HOOKS ends with a semicolon")

// The simulation file operations and steps both offline bases run alike, over
// the node's own (virtual) operations so a leaf can replace any of them.
#define QV_OFFLINE_SIMULATION_MEMBERS(Base)                                                      \
    void Base::getSimulationMeta(std::shared_ptr<QvMetadata>& meta, char* name,                  \
                                 uint8_t& reqIndex) {                                            \
        offcam::simulationMeta(meta, name, reqIndex);                                            \
    }                                                                                            \
                                                                                                 \
    void Base::simulationForLSCDump(float* values, char* path) {                                 \
        offcam::writeLensShadingFile(values, path);                                              \
    }                                                                                            \
                                                                                                 \
    bool Base::simulationForLSCRead(float* values, char* path) {                                 \
        return offcam::readLensShadingFile(values, path);                                        \
    }                                                                                            \
                                                                                                 \
    void Base::simulationForLSC(std::shared_ptr<QvMetadata>& meta, bool dump) {                  \
        offcam::runLensShadingStep(*this, mNodeInstance.c_str(), meta, dump);                    \
    }                                                                                            \
                                                                                                 \
    void Base::simulationForASDDump(AiSceneClsResult* result, char* path) {                      \
        offcam::dumpAiSceneRecord(result, path);                                                 \
    }                                                                                            \
                                                                                                 \
    bool Base::simulationForASDRead(AiSceneClsResult* result, char* path) {                      \
        return offcam::readAiSceneRecord(result, path);                                          \
    }                                                                                            \
                                                                                                 \
    bool Base::simulationForFaceRead(AIspFaceInfo* info, char* path) {                           \
        return offcam::readFaceRecord(info, path);                                               \
    }                                                                                            \
                                                                                                 \
    void Base::simulationForFaceDump(AIspFaceInfo* info, char* path) {                           \
        offcam::writeFaceFile(info, path);                                                       \
    }                                                                                            \
                                                                                                 \
    void Base::simulationForFaceASD(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t) {    \
        offcam::runFaceStep(*this, meta, dump);                                                  \
    }                                                                                            \
                                                                                                 \
    void Base::simulationForAstralModeDump(int mode, char* path) {                               \
        offcam::writeAstralFile(mode, path);                                                     \
    }                                                                                            \
                                                                                                 \
    bool Base::simulationForAstralModeRead(int& mode, char* path) {                              \
        return offcam::readAstralFile(mode, path);                                               \
    }                                                                                            \
                                                                                                 \
    void Base::simulationForAstralMode(std::shared_ptr<QvMetadata>& meta, bool dump,             \
                                       uint32_t) {                                               \
        offcam::runAstralStep(*this, meta, dump);                                                \
    }                                                                                            \
                                                                                                 \
    void Base::simulationForellFaceDump(float* prevFaceLuma, float* faceLuma, char* path) {      \
        offcam::dumpEllFaceRecord(prevFaceLuma, faceLuma, path);                                 \
    }                                                                                            \
                                                                                                 \
    bool Base::simulationForellFaceRead(float* prevFaceLuma, float* faceLuma, char* path) {      \
        return offcam::readEllFaceRecord(prevFaceLuma, faceLuma, path);                          \
    }                                                                                            \
                                                                                                 \
    void Base::simulationForellFaceMode(std::shared_ptr<QvMetadata>& meta, bool dump,            \
                                        uint32_t) {                                              \
        offcam::runEllFaceStep(*this, meta, dump);                                               \
    }                                                                                            \
    static_assert(true, "QV_OFFLINE_SIMULATION_MEMBERS ends with a semicolon")

// The process-wide objects of an offline base, built at load in this order
// and destroyed in reverse: the gain-map scale factors, the delayed-output
// map with its lock, the dump switch and the resource table.
#define QV_OFFLINE_PROCESS_WIDE_OBJECTS(Base)                                                    \
    const int32_t Base::sGainMapScaleFactor =                                                    \
        offcam::readScaleFactorProperty("persist.vendor.camera.gainmap.scaleFactor", 2);         \
    const int32_t Base::sSuperHdGainMapScaleFactor =                                             \
        offcam::readScaleFactorProperty("persist.vendor.camera.gainmap.superhd.scaleFactor", 4); \
    std::map<uint32_t, std::vector<ImageParams>> Base::mDelayOutPutBufferInfo;                   \
    std::shared_mutex Base::mDelayOutPutBufferMutex;                                             \
    const int32_t Base::sDumpSwitch =                                                            \
        property_get_int32("persist.vendor.camera.algoengine.chioffline.dump", 0);               \
    const std::map<std::string, HWResourceType> HWJsonToTypeMap = hwres::jsonToTypeRows()

// Construction, destruction, the process-wide objects of the offline ISP
// base, and the hooks whose base answer is fixed. The larger operations live
// in the files of their concern beside this one.
#include "offlineisp/base/OfflineISPBase.h"

#include <cutils/properties.h>

#include "QvLog.h"
#include "QvMetadata.h"
#include "adapter/QcomPostProcInfo.h"
#include "offcamplugin/base/OfflineNodeRules.h"

// Process-wide objects, built at load in this order and destroyed in reverse.
// The library loader is not among them: it is built at its first use.
const int32_t OfflineISPBase::sGainMapScaleFactor =
    offcam::readScaleFactorProperty("persist.vendor.camera.gainmap.scaleFactor", 2);
const int32_t OfflineISPBase::sSuperHdGainMapScaleFactor =
    offcam::readScaleFactorProperty("persist.vendor.camera.gainmap.superhd.scaleFactor", 4);
std::map<uint32_t, std::vector<ImageParams>> OfflineISPBase::mDelayOutPutBufferInfo;
std::shared_mutex OfflineISPBase::mDelayOutPutBufferMutex;
const int32_t OfflineISPBase::sDumpSwitch =
    property_get_int32("persist.vendor.camera.algoengine.chioffline.dump", 0);
const std::map<std::string, HWResourceType> HWJsonToTypeMap = hwres::jsonToTypeRows();

OfflineISPBase::OfflineISPBase() = default;

// Does not end the library session: the host calls destroy() first.
OfflineISPBase::~OfflineISPBase() {
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p]", mNodeInstance.c_str(), static_cast<void*>(this));
}

int32_t OfflineISPBase::gainMapScaleFactor(uint32_t operationMode) {
    return offcam::usesSuperHdGainMapScale(operationMode) ? sSuperHdGainMapScaleFactor
                                                          : sGainMapScaleFactor;
}

bool OfflineISPBase::isPreProcessed() {
    return mPostProc.load(std::memory_order_acquire) != nullptr;
}

bool OfflineISPBase::supportPreProcess() { return true; }

bool OfflineISPBase::needEnableForGainMap(QvaParams&) { return false; }

bool OfflineISPBase::needEnableForSDK(QvaParams&) { return false; }

int OfflineISPBase::validateRequest(ProcessRequestInfo*) { return -1; }

int OfflineISPBase::validateRequest(ProcessRequestInfoV2*) { return -1; }

void OfflineISPBase::customizeNodeOutBufferFormats(PortFormats&, const PortFormats&,
                                                   const PortFormats&,
                                                   const qvalgo2::customizeOutExtend&) {}

int OfflineISPBase::onProcessRequestDone(ProcessRequestInfo*) { return 0; }

void OfflineISPBase::processVideoMotionInfo(PortImages&) {}

void OfflineISPBase::updateSessionSettings(std::shared_ptr<QvMetadata>) {}

void OfflineISPBase::updateSessionMetaFromInput(std::shared_ptr<QvMetadata>,
                                                std::shared_ptr<QvMetadata>) {}

void OfflineISPBase::beforePrepareInput(PortImages&, PortImages*, std::shared_ptr<QvMetadata>&) {}

void OfflineISPBase::overrideBpp(std::shared_ptr<QvMetadata>, uint8_t&) {}

void OfflineISPBase::adjustInputCount(std::shared_ptr<QvMetadata>&, int&) {}

void OfflineISPBase::updateInputSizeMeta(std::shared_ptr<QvMetadata>, int, int) {}

int OfflineISPBase::getInputBufferReference(PortImages&) { return 0; }

void OfflineISPBase::updateExifInfo(PostProcProcessParams&, std::shared_ptr<QvMetadata>,
                                    std::shared_ptr<QvMetadata>, QvExifMgr::QvExifIntf&) {}

void OfflineISPBase::updateMainInputMeta(std::shared_ptr<QvMetadata>&) {}

void OfflineISPBase::updateReferenceInput(std::vector<ImageParams>&, int) {}

void OfflineISPBase::onInplaceRequestDone(std::shared_ptr<QvMetadata>, uint32_t, uint32_t, int64_t) {}

bool OfflineISPBase::needLSCSimulation() { return false; }

void OfflineISPBase::recordDumpedRequest(uint32_t*, std::vector<std::string>*, int, void*,
                                         CreateInfo*, void*) {}

bool OfflineISPBase::validateInputNum(int inputNum) { return offcam::validateInputNum(inputNum); }

bool OfflineISPBase::skipInputImage(std::shared_ptr<QvMetadata>&, int, int, uint32_t) {
    return false;
}

// Nothing keeps the answer in this base.
bool OfflineISPBase::checkFormatConversion(uint32_t, uint32_t) { return false; }

bool OfflineISPBase::skipInputPort(uint32_t) { return false; }

bool OfflineISPBase::needAttachDebugData() { return false; }

bool OfflineISPBase::isEvxGainMode() { return false; }

bool OfflineISPBase::needSortInputBuffer() { return false; }

bool OfflineISPBase::needUpdateCropRegion() { return true; }

bool OfflineISPBase::needMergeOutputMetadata() { return true; }

bool OfflineISPBase::needUpdateISOMetadata(std::shared_ptr<QvMetadata>) { return false; }

bool OfflineISPBase::isBypassRequest(std::shared_ptr<QvMetadata>) { return false; }

bool OfflineISPBase::needDump() { return sDumpSwitch != 0; }

void OfflineISPBase::holdPostProcInfo(uint32_t frameNum,
                                      std::shared_ptr<adapter::QcomPostProcInfo> info) {
    if (info == nullptr) return;
    std::lock_guard<std::mutex> guard(mPostProcInfoLock);
    mHeldPostProcInfo[frameNum].push_back(std::move(info));
}

void OfflineISPBase::releasePostProcInfo(uint32_t frameNum) {
    std::vector<std::shared_ptr<adapter::QcomPostProcInfo>> released;
    {
        std::lock_guard<std::mutex> guard(mPostProcInfoLock);
        auto node = mHeldPostProcInfo.extract(frameNum);
        if (!node.empty()) released = std::move(node.mapped());
    }
    // The host's records may go with the last reference, outside the lock.
}

// Construction, destruction, the process-wide objects of the offline base,
// and the hooks whose base answer is fixed. The larger operations live in
// the files of their concern beside this one.
#include "offcamplugin/base/OfflineCamBase.h"

#include <cutils/properties.h>

#include "QvLog.h"
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineNodeRules.h"

// Process-wide objects, built at load in this order and destroyed in reverse.
// The adapter loader comes last so that the library is closed before
// anything else of the base goes away.
const int32_t OfflineCamBase::sGainMapScaleFactor =
    offcam::readScaleFactorProperty("persist.vendor.camera.gainmap.scaleFactor", 2);
const int32_t OfflineCamBase::sSuperHdGainMapScaleFactor =
    offcam::readScaleFactorProperty("persist.vendor.camera.gainmap.superhd.scaleFactor", 4);
std::map<uint32_t, std::vector<ImageParams>> OfflineCamBase::mDelayOutPutBufferInfo;
std::shared_mutex OfflineCamBase::mDelayOutPutBufferMutex;
const int32_t OfflineCamBase::sDumpSwitch =
    property_get_int32("persist.vendor.camera.algoengine.chioffline.dump", 0);
const std::map<std::string, HWResourceType> HWJsonToTypeMap = hwres::jsonToTypeRows();
HWPostProcIntf HWPostProcIntf::mInstance;

OfflineCamBase::OfflineCamBase() = default;

// Does not call the adapter: a session still held is the adapter's until
// destroy() runs.
OfflineCamBase::~OfflineCamBase() {
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p]", mNodeInstance.c_str(), static_cast<void*>(this));
}

int32_t OfflineCamBase::gainMapScaleFactor(uint32_t operationMode) {
    return offcam::usesSuperHdGainMapScale(operationMode) ? sSuperHdGainMapScaleFactor
                                                          : sGainMapScaleFactor;
}

bool OfflineCamBase::isPreProcessed() { return mSessionCreated.load(); }

bool OfflineCamBase::supportPreProcess() { return true; }

bool OfflineCamBase::needEnableForGainMap(QvaParams&) { return false; }

bool OfflineCamBase::needEnableForSDK(QvaParams&) { return false; }

int OfflineCamBase::validateRequest(ProcessRequestInfo*) { return -1; }

// No plug-in of this deliverable takes in-place requests.
int OfflineCamBase::validateRequest(ProcessRequestInfoV2*) { return -1; }

void OfflineCamBase::customizeNodeOutBufferFormats(PortFormats&, const PortFormats&,
                                                   const PortFormats&,
                                                   const qvalgo2::customizeOutExtend&) {}

int OfflineCamBase::onProcessRequestDone(ProcessRequestInfo*) { return 0; }

void OfflineCamBase::processVideoMotionInfo(PortImages&) {}

void OfflineCamBase::updateSessionSettings(std::shared_ptr<QvMetadata>) {}

void OfflineCamBase::updateSessionMetaFromInput(std::shared_ptr<QvMetadata>,
                                                std::shared_ptr<QvMetadata>) {}

void OfflineCamBase::beforePrepareInput(PortImages&, PortImages*, std::shared_ptr<QvMetadata>&) {}

void OfflineCamBase::overrideBpp(std::shared_ptr<QvMetadata>, uint8_t&) {}

void OfflineCamBase::adjustInputCount(std::shared_ptr<QvMetadata>&, int&) {}

void OfflineCamBase::updateInputSizeMeta(std::shared_ptr<QvMetadata>, int, int) {}

int OfflineCamBase::getInputBufferReference(PortImages&) { return 0; }

void OfflineCamBase::updateExifInfo(adapter::PostProcProcessParams&, std::shared_ptr<QvMetadata>,
                                    std::shared_ptr<QvMetadata>, QvExifMgr::QvExifIntf&) {}

void OfflineCamBase::updateOfflineOpMode(std::shared_ptr<QvMetadata>&) {}

int OfflineCamBase::getStreamFormatValue() { return 0; }

void OfflineCamBase::updateMainInputMeta(std::shared_ptr<QvMetadata>&) {}

void OfflineCamBase::updateReferenceInput(std::vector<ImageParams>&, int) {}

void OfflineCamBase::onInplaceRequestDone(std::shared_ptr<QvMetadata>, uint32_t, uint32_t, int64_t) {}

void OfflineCamBase::resizeLensShadingMap(std::shared_ptr<QvMetadata>, uint32_t, uint32_t, int64_t) {}

bool OfflineCamBase::needLSCSimulation() { return false; }

void OfflineCamBase::recordDumpedRequest(uint32_t*, std::vector<std::string>*, int, void*,
                                         CreateInfo*, void*) {}

bool OfflineCamBase::validateInputNum(int inputNum) { return offcam::validateInputNum(inputNum); }

bool OfflineCamBase::skipInputImage(std::shared_ptr<QvMetadata>&, int, int, uint32_t) {
    return false;
}

bool OfflineCamBase::skipInputPort(uint32_t) { return false; }

bool OfflineCamBase::needAttachDebugData() { return false; }

bool OfflineCamBase::isEvxGainMode() { return false; }

bool OfflineCamBase::needSortInputBuffer() { return false; }

bool OfflineCamBase::needUpdateCropRegion() { return true; }

bool OfflineCamBase::needMergeOutputMetadata() { return true; }

bool OfflineCamBase::needUpdateISOMetadata(std::shared_ptr<QvMetadata>) { return false; }

bool OfflineCamBase::isBypassRequest(std::shared_ptr<QvMetadata>) { return false; }

bool OfflineCamBase::needDump() { return sDumpSwitch != 0; }

bool OfflineCamBase::checkFormatConversion(uint32_t, uint32_t) {
    mFormatConversion = false;
    return mFormatConversion;
}

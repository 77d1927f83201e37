// Construction, destruction, the process-wide objects of the offline base,
// and the base answers of its own hooks (those it shares with the
// stabilisation base are in OfflineCamBaseShared.cpp). The larger
// operations live in the files of their concern beside this one.
#include "offcamplugin/base/OfflineCamBase.h"

#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "QvLog.h"
#include "QvMetadata.h"
#include "offcamplugin/base/HWResource.h"
#include "offcamplugin/base/OfflineBaseProperties.h"
#include "offcamplugin/base/OfflineTypes.h"

// Process-wide objects, built at load in this order and destroyed in reverse:
// the gain-map scale factors, the delayed-output map with its lock, the dump
// switch and the resource table. The adapter loader comes last so that the
// library is closed before anything else of the base goes away.
const int32_t OfflineCamBase::sGainMapScaleFactor = offcam::readGainMapScaleFactor();
const int32_t OfflineCamBase::sSuperHdGainMapScaleFactor = offcam::readSuperHdGainMapScaleFactor();
std::map<uint32_t, std::vector<ImageParams>> OfflineCamBase::mDelayOutPutBufferInfo;
std::shared_mutex OfflineCamBase::mDelayOutPutBufferMutex;
const int32_t OfflineCamBase::sDumpSwitch = offcam::readDumpSwitch();
// The deliverable's one definition of the table (OfflineTypes.h).
const std::map<std::string, HWResourceType> HWJsonToTypeMap = hwres::jsonToTypeRows();
HWPostProcIntf HWPostProcIntf::mInstance;

OfflineCamBase::OfflineCamBase() = default;

// Does not call the adapter: a session still held is the adapter's until
// destroy() runs.
OfflineCamBase::~OfflineCamBase() {
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p]", mNodeInstance.c_str(), static_cast<void*>(this));
}

bool OfflineCamBase::isPreProcessed() { return mSessionCreated.load(); }

void OfflineCamBase::updateExifInfo(adapter::PostProcProcessParams&, std::shared_ptr<QvMetadata>,
                                    std::shared_ptr<QvMetadata>, QvExifMgr::QvExifIntf&) {}

void OfflineCamBase::updateOfflineOpMode(std::shared_ptr<QvMetadata>&) {}

int OfflineCamBase::getStreamFormatValue() { return 0; }

void OfflineCamBase::resizeLensShadingMap(std::shared_ptr<QvMetadata>, uint32_t, uint32_t, int64_t) {}

bool OfflineCamBase::checkFormatConversion(uint32_t, uint32_t) {
    mFormatConversion = false;
    return mFormatConversion;
}

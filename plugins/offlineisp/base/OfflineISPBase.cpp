// Construction, destruction, the process-wide objects of the offline ISP
// base, and the base answers of its own hooks (those it shares with the
// split base are in OfflineISPBaseShared.cpp). The larger operations live
// in the files of their concern beside this one.
#include "offlineisp/base/OfflineISPBase.h"

#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "QvLog.h"
#include "QvMetadata.h"
#include "adapter/QcomPostProcInfo.h"
#include "offcamplugin/base/HWResource.h"
#include "offcamplugin/base/OfflineBaseProperties.h"
#include "offcamplugin/base/OfflineTypes.h"

// Process-wide objects, built at load in this order and destroyed in reverse:
// the gain-map scale factors, the delayed-output map with its lock, the dump
// switch and the resource table. The library loader is not among them: it is
// built at its first use.
const int32_t OfflineISPBase::sGainMapScaleFactor = offcam::readGainMapScaleFactor();
const int32_t OfflineISPBase::sSuperHdGainMapScaleFactor = offcam::readSuperHdGainMapScaleFactor();
std::map<uint32_t, std::vector<ImageParams>> OfflineISPBase::mDelayOutPutBufferInfo;
std::shared_mutex OfflineISPBase::mDelayOutPutBufferMutex;
const int32_t OfflineISPBase::sDumpSwitch = offcam::readDumpSwitch();
// The deliverable's one definition of the table (OfflineTypes.h).
const std::map<std::string, HWResourceType> HWJsonToTypeMap = hwres::jsonToTypeRows();

OfflineISPBase::OfflineISPBase() = default;

// Does not end the library session: the host calls destroy() first.
OfflineISPBase::~OfflineISPBase() {
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p]", mNodeInstance.c_str(), static_cast<void*>(this));
}

bool OfflineISPBase::isPreProcessed() {
    return mPostProc.load(std::memory_order_acquire) != nullptr;
}

void OfflineISPBase::updateExifInfo(PostProcProcessParams&, std::shared_ptr<QvMetadata>,
                                    std::shared_ptr<QvMetadata>, QvExifMgr::QvExifIntf&) {}

// Nothing keeps the answer in this base.
bool OfflineISPBase::checkFormatConversion(uint32_t, uint32_t) { return false; }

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

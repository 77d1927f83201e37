/*
 * Decides what an offline node does with a request from its instance name, the frame metadata and
 * the flush state, and shapes its input order and output formats. The flush part is a small state
 * machine: enterProcess admits a frame or refuses it, leaveProcess moves it to the finished
 * history, and flushTarget looks in both places before it marks a frame for later refusal. The
 * sets and the history belong to the caller, and all of these steps must run under one flush lock.
 * enterProcess and leaveProcess take that lock themselves; the other flush functions expect it to
 * be held.
 */
#include "offcamplugin/base/OfflineNodeRules.h"

#include <algorithm>
#include <mutex>

#include "MetaRead.h"
#include "QvLog.h"
#include "QvMetadata.h"
#include "offcamplugin/base/FeatureUtils.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflinePrepare.h"
#include "offcamplugin/base/OfflineTypes.h"

namespace offcam {

namespace {

constexpr const char* kSdkMarker = "InstanceSdk";
constexpr const char* kGainMapMarker = "InstanceGainmap";

}  // namespace

// The marker may stand anywhere in the name and case counts: "XInstanceSdk2" matches,
// "InstanceSDK" does not.
bool isSdkInstanceName(const std::string& instance) {
    return instance.find(kSdkMarker) != std::string::npos;
}

bool isGainMapInstanceName(const std::string& instance) {
    return instance.find(kGainMapMarker) != std::string::npos;
}

bool sdkSwitchOn(const std::shared_ptr<QvMetadata>& meta) { return FeatureUtils::isSDKEnabled(meta); }

void customizeOutBufferFormats(const char* instance, std::map<int, QvaFrameInfo>& outFormats,
                       const std::map<int, QvaFrameInfo>& inFormats, uint32_t factor) {
    if (inFormats.empty()) {
        QVLOGE(qvdebug::kGroupOffline, "[%s]: no input format, output formats kept", instance);
        return;
    }
    // The map is ordered by port, so the source is the lowest port present: with ports 1 and 3 it
    // is port 1.
    const QvaFrameInfo& source = inFormats.begin()->second;
    // Everything after the height (camera, stride, scanline and the rest)
    // is the source's.
    QvaFrameInfo out = source;
    out.format = kFormatFlexibleYuv;
    out.width = gainMapOutputSize(source.width, factor);
    out.height = gainMapOutputSize(source.height, factor);
    // Creates or replaces port 0 only; entries for other output ports stay as they were.
    outFormats[0] = out;
    QVLOGI(qvdebug::kGroupOffline, "[%s]: set customOutSize size(%d,%d),fmt=%d", instance,
           static_cast<int>(out.width), static_cast<int>(out.height),
           static_cast<int>(kFormatFlexibleYuv));
}

bool validateInputNum(int inputNum) {
    if (inputNum > 0) return true;
    QVLOGE(qvdebug::kGroupOffline, "error inputnum %d", inputNum);
    return false;
}

bool needEnableForSDK(const char* instance, const std::shared_ptr<QvMetadata>& meta) {
    const uint8_t value = FeatureUtils::get3rdYuvSnapshotValue(meta);
    if (value == 1) {
        QVLOGD(qvdebug::kGroupOffline, "[%s] SarnSdk Yuv mode enabled~", instance);
    } else {
        QVLOGD(qvdebug::kGroupOffline, "[%s] SarnSdk Yuv mode disabled", instance);
    }
    // Only the exact value 1 enables the node; any other non-zero value counts as disabled.
    return value == 1;
}

// Both tags default to 0, so a frame without them yields false for both flags. The two tests
// differ: any positive value sets master, but only exactly 2 sets highTemp.
MasterLivePhotoState masterLivePhotoState(const std::shared_ptr<QvMetadata>& meta) {
    constexpr int32_t kHighTemperature = 2;
    MasterLivePhotoState state;
    state.master = readInt(meta, "com.velora.sessionparams.enableMasterLivePhoto", 0) > 0;
    state.highTemp =
        readInt(meta, "com.velora.camera.masterLivePhoto.highTempStatus", 0) == kHighTemperature;
    return state;
}

}  // namespace offcam

namespace offcam {

void sortInputBufferOrder(bool needSort, bool gainMapNode, PortImages& inputs, int& inputNum,
                          const char* instance) {
    // The emptiness test must come before begin() is dereferenced. Only the first port's size
    // decides, yet the sort then covers every port and may lower inputNum.
    const bool sort =
        needSort || (gainMapNode && !inputs.empty() && inputs.begin()->second.size() >= 2);
    if (sort) sortByAnchorOrder(inputs, inputNum, instance);
}

}  // namespace offcam

namespace offcam {

// A mark works once. With 12 in flushed and no flush running, the first call for 12 returns true
// and erases it, and a second call returns false. A refusal during a running flush uses up the
// mark as well.
bool takeFlushRefusal(const std::atomic<bool>& flushing, std::set<uint32_t>& flushed,
                      uint32_t frameNum) {
    if (!flushing.load(std::memory_order_acquire) && flushed.count(frameNum) == 0) return false;
    flushed.erase(frameNum);
    return true;
}

void recordFinished(std::set<uint32_t>& flushed, std::deque<uint32_t>& finished, size_t history,
                    uint32_t frameNum) {
    flushed.erase(frameNum);
    // Without this return, a history of 0 would reach pop_front on an empty deque, which is
    // undefined.
    if (history == 0) return;
    // The oldest entry goes before the new one is added: with history 3, [5,6,7] becomes [6,7,8]
    // when frame 8 finishes.
    if (finished.size() >= history) finished.pop_front();
    finished.push_back(frameNum);
}

// The refusal check and the insertion share one lock, so a flush cannot slip between them and mark
// a frame that has just been admitted. A true answer must be paired with leaveProcess, or the
// frame stays in process.
bool enterProcess(std::mutex& flushLock, const std::atomic<bool>& flushing,
                  std::set<uint32_t>& flushed, std::set<uint32_t>& inProcess, uint32_t frameNum) {
    std::lock_guard<std::mutex> guard(flushLock);
    if (takeFlushRefusal(flushing, flushed, frameNum)) return false;
    inProcess.insert(frameNum);
    return true;
}

// Both moves happen under one lock, so a flush never finds the frame in neither place and marks it
// although it has already run.
void leaveProcess(std::mutex& flushLock, std::set<uint32_t>& inProcess, std::set<uint32_t>& flushed,
                  std::deque<uint32_t>& finished, size_t history, uint32_t frameNum) {
    std::lock_guard<std::mutex> guard(flushLock);
    inProcess.erase(frameNum);
    recordFinished(flushed, finished, history, frameNum);
}

// A frame that has dropped out of the finished history counts as not seen and is marked, so the
// history length sets how late a flush can still be recognised.
FlushTarget flushTarget(const std::set<uint32_t>& inProcess, const std::deque<uint32_t>& finished,
                        std::set<uint32_t>& flushed, uint32_t frameNum) {
    if (inProcess.count(frameNum) != 0) return FlushTarget::InProcess;
    if (std::find(finished.begin(), finished.end(), frameNum) != finished.end()) {
        return FlushTarget::Finished;
    }
    flushed.insert(frameNum);
    return FlushTarget::Marked;
}

}  // namespace offcam

namespace offcam {

int32_t readAppModule(const QvMetadata* meta) {
    constexpr const char* kAppModuleTag = "velora.app.module";
    if (meta == nullptr) return 0;
    const camera_metadata_ro_entry_t entry = meta->find(kAppModuleTag);
    // The type check picks the width of the read: a one-byte entry goes through the uint8_t
    // overload, and everything else, an absent entry included, is tried as int32.
    if (entry.count > 0 && entry.type == TYPE_BYTE) {
        uint8_t value = 0;
        return qvmeta::readValue(meta, kAppModuleTag, value) ? value : 0;
    }
    int32_t value = 0;
    return qvmeta::readValue(meta, kAppModuleTag, value) ? value : 0;
}

}  // namespace offcam

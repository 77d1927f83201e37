// Flush, destroy and reset: what the host's pipeline calls when it flushes or
// closes. They work on the flush bookkeeping the request road keeps too.
#include <mutex>

#include "QvLog.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineFlushBookkeeping.h"

// -1 when nothing was flushed through the adapter, else the adapter's answer.
int OfflineCamBase::flushRequest(FlushRequestInfo* info) {
    if (info == nullptr) return -1;
    const uint32_t frameNum = info->frameNum;
    const bool isForced = info->isForced;
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p]  FlushFrame:%u isForced:%d", mNodeInstance.c_str(),
           static_cast<void*>(this), frameNum, isForced ? 1 : 0);

    int answer = -1;
    OffCamAdapterIntf* adapter = HWPostProcIntf::mInstance.adapter();
    if (mSessionCreated.load(std::memory_order_acquire) && isForced && frameNum != 0) {
        if (frameNum == kQvFlushAllFrames) {
            // From here on every frame that asks to start is refused.
            mFlushing.store(true, std::memory_order_release);
            if (adapter != nullptr) answer = adapter->flush(this, frameNum);
        } else {
            // Held across the adapter call: the frame cannot finish or start
            // meanwhile. The adapter does not call back before it returns.
            std::lock_guard<std::mutex> guard(mFlushLock);
            // A frame not started yet is marked and refused when it arrives.
            if (offcam::flushTarget(mInProcessFrames, mFinishedFrames, mFlushedFrames, frameNum) ==
                    offcam::FlushTarget::InProcess &&
                adapter != nullptr) {
                answer = adapter->flush(this, frameNum);
            }
        }
    }

    QVLOGI(qvdebug::kGroupOffline, "[%s][%p]  FlushFrame:%u isForced:%d end",
           mNodeInstance.c_str(), static_cast<void*>(this), frameNum, isForced ? 1 : 0);
    return answer;
}

// Leaves the flushing flag, mLargerOutMeta, the delayed outputs and the
// session metadata as they are.
void OfflineCamBase::destroy() {
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p]", mNodeInstance.c_str(), static_cast<void*>(this));
    if (mSessionCreated.load(std::memory_order_acquire)) {
        if (OffCamAdapterIntf* adapter = HWPostProcIntf::mInstance.adapter()) {
            adapter->destroy(this);
            // The adapter completes nothing of this node from here on.
            finishAbandonedRequests();
        }
        // The resource count once the session is gone.
        updateIPECountInfoToQvhal();
        mSessionCreated.store(false, std::memory_order_release);
    }
    // No request is in flight by the host's contract; the locks keep out a
    // callback of the adapter that is late all the same.
    {
        std::lock_guard<std::mutex> guard(mRequestInfoLock);
        mOffRequestInfoMap.clear();
    }
    std::lock_guard<std::mutex> guard(mFlushLock);
    mFlushedFrames.clear();
    mInProcessFrames.clear();
    mFinishedFrames.clear();
}

void OfflineCamBase::reset() {
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p]", mNodeInstance.c_str(), static_cast<void*>(this));
    mFlushing.store(false, std::memory_order_release);
    if (OffCamAdapterIntf* adapter = HWPostProcIntf::mInstance.adapter()) {
        adapter->reset(this);
    }
}

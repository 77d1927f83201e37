/*
 * Keeps a frame's flush mark and its place in the finished history in step, changing only the
 * containers the caller passes in.
 */
#include "offcamplugin/base/OfflineFlushBookkeeping.h"

#include <algorithm>

namespace offcam {

bool takeFlushRefusal(const std::atomic<bool>& flushing, std::set<uint32_t>& flushed,
                      uint32_t frameNum) {
    if (!flushing.load(std::memory_order_acquire) && flushed.count(frameNum) == 0) return false;
    // During a flush of the whole node the frame may carry no mark; the erase then does nothing.
    flushed.erase(frameNum);
    return true;
}

void recordFinished(std::set<uint32_t>& flushed, std::deque<uint32_t>& finished, size_t history,
                    uint32_t frameNum) {
    flushed.erase(frameNum);
    if (history == 0) return;
    // Dropping the oldest first holds the size: with history 3, frames 4, 5, 6 become 5, 6, 7.
    if (finished.size() >= history) finished.pop_front();
    finished.push_back(frameNum);
}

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

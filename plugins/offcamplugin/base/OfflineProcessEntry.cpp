#include "offcamplugin/base/OfflineProcessEntry.h"

#include "offcamplugin/base/OfflineFlushBookkeeping.h"

namespace offcam {

bool enterProcess(std::mutex& flushLock, const std::atomic<bool>& flushing,
                  std::set<uint32_t>& flushed, std::set<uint32_t>& inProcess, uint32_t frameNum) {
    std::lock_guard<std::mutex> guard(flushLock);
    if (takeFlushRefusal(flushing, flushed, frameNum)) return false;
    inProcess.insert(frameNum);
    return true;
}

void leaveProcess(std::mutex& flushLock, std::set<uint32_t>& inProcess, std::set<uint32_t>& flushed,
                  std::deque<uint32_t>& finished, size_t history, uint32_t frameNum) {
    std::lock_guard<std::mutex> guard(flushLock);
    inProcess.erase(frameNum);
    recordFinished(flushed, finished, history, frameNum);
}

}  // namespace offcam

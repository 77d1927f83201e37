// A frame entering and leaving an offline node's process, under the node's
// flush lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>

namespace offcam {

// The frame on its way into the pipeline: false when the flush refuses it
// (as takeFlushRefusal), otherwise it joins inProcess.
bool enterProcess(std::mutex& flushLock, const std::atomic<bool>& flushing,
                  std::set<uint32_t>& flushed, std::set<uint32_t>& inProcess, uint32_t frameNum);
// The frame out of the pipeline: it leaves inProcess and is recorded
// finished (as recordFinished).
void leaveProcess(std::mutex& flushLock, std::set<uint32_t>& inProcess, std::set<uint32_t>& flushed,
                  std::deque<uint32_t>& finished, size_t history, uint32_t frameNum);

}  // namespace offcam

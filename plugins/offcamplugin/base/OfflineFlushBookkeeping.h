// The flush bookkeeping of an offline node: which frames a flush refuses,
// the finished-frame history, and where a single-frame flush finds its
// frame. The caller holds the node's flush lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>

namespace offcam {

// True, and the frame's flush mark gone, when the node is flushing or the
// frame was flushed.
bool takeFlushRefusal(const std::atomic<bool>& flushing, std::set<uint32_t>& flushed,
                      uint32_t frameNum);
// The frame leaves the flushed set and enters the finished-frame history,
// which keeps the last `history` frames.
void recordFinished(std::set<uint32_t>& flushed, std::deque<uint32_t>& finished, size_t history,
                    uint32_t frameNum);

// Where a single-frame flush finds its frame. A frame not seen yet is
// marked, so it is refused when it arrives.
enum class FlushTarget { InProcess, Finished, Marked };
FlushTarget flushTarget(const std::set<uint32_t>& inProcess, const std::deque<uint32_t>& finished,
                        std::set<uint32_t>& flushed, uint32_t frameNum);

}  // namespace offcam

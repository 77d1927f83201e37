/*
 * Frames sit in a vector in opening order, each owning its store through a pointer, so the
 * reference open() gives out stays valid while the vector grows or closes gaps, until that frame
 * is released.
 */
#include "FrameBuffers.h"

#include <algorithm>

namespace qvhost {

qvtest::ImageStore& FrameBuffers::open(uint32_t frameNum) {
    Frame f;
    f.frameNum = frameNum;
    f.store = std::make_unique<qvtest::ImageStore>();
    mFrames.push_back(std::move(f));
    return *mFrames.back().store;
}

void FrameBuffers::returned(uint32_t frameNum, size_t needed) {
    // Newest first, so when a frame number repeats, the latest frame still waiting for its return
    // is marked.
    for (auto it = mFrames.rbegin(); it != mFrames.rend(); ++it) {
        if (it->frameNum == frameNum && !it->returned) {
            it->returned = true;
            it->needed = needed;
            return;
        }
    }
}

std::vector<uint32_t> FrameBuffers::release(const std::function<size_t(uint32_t)>& done) {
    std::vector<uint32_t> released;
    auto finished = [&](const Frame& f) {
        if (!f.returned || (f.needed != 0 && done(f.frameNum) < f.needed)) return false;
        released.push_back(f.frameNum);
        return true;
    };
    mFrames.erase(std::remove_if(mFrames.begin(), mFrames.end(), finished), mFrames.end());
    return released;
}

std::vector<uint32_t> FrameBuffers::releaseAll() {
    // The largest size_t meets any need, but a frame whose call has not returned still stays.
    return release([](uint32_t) { return ~size_t(0); });
}

size_t FrameBuffers::live() const {
    size_t n = 0;
    for (const Frame& f : mFrames) n += f.store->count();
    return n;
}

}  // namespace qvhost

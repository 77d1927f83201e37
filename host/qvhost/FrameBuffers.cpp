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
    // The frame's images are all made by now: the most this frame holds.
    mPeak = std::max(mPeak, live());
    for (auto it = mFrames.rbegin(); it != mFrames.rend(); ++it) {
        if (it->frameNum == frameNum && !it->returned) {
            it->returned = true;
            it->needed = needed;
            return;
        }
    }
}

void FrameBuffers::release(const std::function<size_t(uint32_t)>& done) {
    mFrames.erase(std::remove_if(mFrames.begin(), mFrames.end(),
                                 [&](const Frame& f) {
                                     return f.returned && (f.needed == 0 || done(f.frameNum) >= f.needed);
                                 }),
                  mFrames.end());
}

void FrameBuffers::releaseAll() { mFrames.clear(); }

size_t FrameBuffers::live() const {
    size_t n = 0;
    for (const Frame& f : mFrames) n += f.store->count();
    return n;
}

}  // namespace qvhost

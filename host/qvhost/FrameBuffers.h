// The image buffers of the frames a run has in flight. A frame's buffers go
// once its call has returned and the host has heard of every completion it
// owes, so a long run holds a few frames' buffers, not all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qvtest/Images.h"

namespace qvhost {

class FrameBuffers {
public:
    // A store for the images of a new frame.
    qvtest::ImageStore& open(uint32_t frameNum);
    // The frame's call has returned; its buffers stay until the host has
    // seen `needed` requests done for that frame number (0: none owed).
    void returned(uint32_t frameNum, size_t needed);
    // Releases every returned frame whose completions have all arrived;
    // done(frameNum) answers how many the host has seen. Answers the frame
    // numbers released.
    std::vector<uint32_t> release(const std::function<size_t(uint32_t)>& done);
    std::vector<uint32_t> releaseAll();

    size_t live() const;  // buffers held now

private:
    struct Frame {
        uint32_t frameNum = 0;
        bool returned = false;
        size_t needed = 0;
        std::unique_ptr<qvtest::ImageStore> store;
    };
    std::vector<Frame> mFrames;
};

}  // namespace qvhost

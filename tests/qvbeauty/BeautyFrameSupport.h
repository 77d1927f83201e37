// Preview frames for the beautifier tests: a request with one input and one
// output image of real memory (the input a grid, the output the pool's pad),
// the beauty tags that enable a front or rear node, and what came out.
#pragma once

#include <cutils/native_handle.h>

#include <memory>
#include <vector>

#include "BeautyTestSupport.h"
#include "qvtest/Images.h"

namespace beautytest {

constexpr uint32_t kFormatFlexible = 35;
constexpr uint8_t kOutputPad = 0x5A;

// Beauty on (mode 2) with sliders that make the engine stand-in smooth
// visibly: the front skin smoothing row; the rear one, with one face in the
// middle of the image.
inline MetaBuilder frontBeauty() {
    MetaBuilder b;
    b.i32("velora.beauty.beautyMode", 2).i32("velora.beauty.skinSmoothRatio", 80);
    return b;
}

inline MetaBuilder rearBeauty(uint32_t width, uint32_t height) {
    RawFaceRecord raw;
    raw.count = 1;
    raw.rect[0] = RawFaceRect{int32_t(width / 4), int32_t(height / 4), int32_t(width * 3 / 4), int32_t(height * 3 / 4)};
    raw.refWidth = width;
    raw.refHeight = height;
    MetaBuilder b;
    b.i32("velora.beauty.beautyMode", 2)
        .i32("velora.beauty.skinSmoothRatio", 30)
        .bytes("velora.fd.qvfdrawsnapshotparam", &raw, sizeof(raw));
    return b;
}

class Frame {
public:
    Frame(uint32_t width, uint32_t height, Meta metadata, uint32_t format = kFormatFlexible) {
        ImageParams in = mStore.make({format, width, height, width + 64, height + 16}, 0x11);
        qvtest::ImageStore::fillGrid(in, 16);
        in.pMetadata = metadata;
        in.phHandle = &mHandles[0];
        ImageParams out = mStore.make({format, width, height, width + 32, height + 8}, kOutputPad);
        out.pMetadata = std::make_shared<QvMetadata>(false);
        out.phHandle = &mHandles[1];
        request.inputs[0].push_back(in);
        request.outputs[0].push_back(out);
        request.metadata = metadata;
        request.frameNum = 7;
        mInputBytes = qvtest::visibleBytes(in);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    ImageParams& input() { return request.inputs[0][0]; }
    ImageParams& output() { return request.outputs[0][0]; }
    const native_handle_t* inputHandle() const { return &mHandles[0]; }
    const native_handle_t* outputHandle() const { return &mHandles[1]; }

    std::vector<uint8_t> outputBytes() { return qvtest::visibleBytes(output()); }
    const std::vector<uint8_t>& inputBytes() const { return mInputBytes; }
    bool copied() { return outputBytes() == mInputBytes; }
    // Written, and not a copy of the input.
    bool processed() {
        std::vector<uint8_t> out = outputBytes();
        return out != mInputBytes && !untouched(out);
    }
    bool untouched() { return untouched(outputBytes()); }

    ProcessRequestInfo request;

private:
    static bool untouched(const std::vector<uint8_t>& out) {
        for (uint8_t b : out) {
            if (b != kOutputPad) return false;
        }
        return true;
    }

    qvtest::ImageStore mStore;
    native_handle_t mHandles[2] = {{12, 1, 0}, {12, 1, 0}};
    std::vector<uint8_t> mInputBytes;
};

// Holds engine starts while it lives; declared after the node, it lets a
// held start go before the node's destruction waits for it.
class HeldStart {
public:
    HeldStart() { engine::holdInitialize(); }
    ~HeldStart() { engine::releaseInitialize(); }
    HeldStart(const HeldStart&) = delete;
    HeldStart& operator=(const HeldStart&) = delete;
};

// A rear node's first frame, which starts its engine on the start thread;
// the frame's answer.
inline int startRearWithAFrame(SkinBeautifierPreviewPlugin& node, bool* copied = nullptr) {
    constexpr uint32_t kWidth = 96;
    constexpr uint32_t kHeight = 64;
    Frame frame(kWidth, kHeight, rearBeauty(kWidth, kHeight));
    const int result = node.processRequest(&frame.request);
    if (copied != nullptr) *copied = frame.copied();
    return result;
}

// isEnabled, then processRequest when it answered true; -1 when it did not.
inline int runFrame(SkinBeautifierPreviewPlugin& node, Frame& frame) {
    if (!node.isEnabled(paramsOf(frame.request.metadata))) return -1;
    return node.processRequest(&frame.request);
}

}  // namespace beautytest

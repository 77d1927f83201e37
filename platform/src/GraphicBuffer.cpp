/*
 * Implements reference counting, the buffer wrapper and its C interface over one process-wide
 * record. Constructing a wrapper raises the live count and writes its arguments into the ring
 * under the log's lock; destroying it lowers only the live count. An AHardwareBuffer pointer is a
 * GraphicBuffer pointer under another type, so buffers allocated through the C functions are
 * recorded as wraps too, with a null handle.
 */
#include <ui/GraphicBuffer.h>

#include <array>
#include <atomic>
#include <mutex>

#include "qvplat/GraphicBufferRecord.h"

namespace {

// The lock guards ring and count together. count keeps growing past the ring's size, and its
// remainder picks the slot to write.
struct WrapLog {
    std::mutex lock;
    std::array<qvplat::GraphicBufferWrap, qvplat::kGraphicBufferWrapsKept> ring{};
    uint64_t count = 0;
};

WrapLog& wrapLog() {
    // Never destroyed: wrappers may go from static destructors too.
    static WrapLog* log = new WrapLog;
    return *log;
}

std::atomic<int> gLive{0};

}  // namespace

namespace android {

void RefBase::incStrong(const void*) const { mStrong.fetch_add(1, std::memory_order_relaxed); }

void RefBase::decStrong(const void*) const {
    // fetch_sub returns the value before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other owners' writes visible before the delete.
    if (mStrong.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

RefBase::~RefBase() = default;

GraphicBuffer::GraphicBuffer(const native_handle_t* handle, HandleWrapMethod method, uint32_t width,
                             uint32_t height, int format, uint32_t layerCount, uint64_t usage, uint32_t stride)
    : mHandle(handle),
      mWidth(width),
      mHeight(height),
      mFormat(format),
      mLayerCount(layerCount),
      mUsage(usage),
      mStride(stride) {
    gLive.fetch_add(1, std::memory_order_relaxed);
    WrapLog& log = wrapLog();
    std::lock_guard<std::mutex> guard(log.lock);
    log.ring[log.count % log.ring.size()] =
        qvplat::GraphicBufferWrap{handle, method, width, height, format, layerCount, usage, stride};
    ++log.count;
}

GraphicBuffer::~GraphicBuffer() { gLive.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace android

extern "C" int AHardwareBuffer_allocate(const AHardwareBuffer_Desc* desc, AHardwareBuffer** outBuffer) {
    if (desc == nullptr || outBuffer == nullptr) return -22;
    auto* gb = new android::GraphicBuffer(nullptr, android::GraphicBuffer::WRAP_HANDLE, desc->width, desc->height,
                                          static_cast<int>(desc->format), desc->layers, desc->usage, desc->stride);
    // A new object has a count of 0; this gives the caller the one reference that
    // AHardwareBuffer_release later drops.
    gb->incStrong(outBuffer);
    *outBuffer = gb->toAHardwareBuffer();
    return 0;
}

extern "C" void AHardwareBuffer_release(AHardwareBuffer* buffer) {
    if (buffer != nullptr) android::GraphicBuffer::fromAHardwareBuffer(buffer)->decStrong(buffer);
}

extern "C" void AHardwareBuffer_describe(const AHardwareBuffer* buffer, AHardwareBuffer_Desc* outDesc) {
    if (outDesc == nullptr) return;
    *outDesc = AHardwareBuffer_Desc{};
    if (buffer == nullptr) return;
    const android::GraphicBuffer* gb = android::GraphicBuffer::fromAHardwareBuffer(buffer);
    outDesc->width = gb->getWidth();
    outDesc->height = gb->getHeight();
    outDesc->layers = gb->getLayerCount();
    outDesc->format = static_cast<uint32_t>(gb->getPixelFormat());
    outDesc->usage = gb->getUsage();
    outDesc->stride = gb->getStride();
}

namespace qvplat {

std::vector<GraphicBufferWrap> graphicBufferWraps() {
    WrapLog& log = wrapLog();
    std::lock_guard<std::mutex> guard(log.lock);
    const uint64_t kept = log.count < log.ring.size() ? log.count : log.ring.size();
    std::vector<GraphicBufferWrap> out;
    out.reserve(kept);
    // Walks the wrap numbers still held, oldest first. With 40 wraps and 32 slots, i runs from 8
    // to 39, reading slots 8 to 31 and then 0 to 7.
    for (uint64_t i = log.count - kept; i < log.count; ++i) out.push_back(log.ring[i % log.ring.size()]);
    return out;
}

uint64_t graphicBufferWrapCount() {
    WrapLog& log = wrapLog();
    std::lock_guard<std::mutex> guard(log.lock);
    return log.count;
}

void clearGraphicBufferWraps() {
    WrapLog& log = wrapLog();
    std::lock_guard<std::mutex> guard(log.lock);
    // The old records stay in the ring but can't be reached with a count of 0. The live count is
    // left alone.
    log.count = 0;
}

int liveGraphicBuffers() { return gLive.load(std::memory_order_relaxed); }

}  // namespace qvplat

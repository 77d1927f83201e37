// android::GraphicBuffer, as far as the plug-ins use it: wrapping a buffer
// handle the camera already owns, and its NDK view. The wrap records what it
// was given and keeps the handle as it is (no import, no clone).
#pragma once

#include <android/hardware_buffer.h>
#include <cutils/native_handle.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <cstdint>

namespace android {

class GraphicBuffer : public RefBase {
public:
    enum HandleWrapMethod : uint8_t {
        WRAP_HANDLE = 0,  // neither taken over nor cloned
        TAKE_HANDLE,
        TAKE_UNREGISTERED_HANDLE,
        CLONE_HANDLE,
    };

    GraphicBuffer(const native_handle_t* handle, HandleWrapMethod method, uint32_t width, uint32_t height,
                  int format, uint32_t layerCount, uint64_t usage, uint32_t stride);

    AHardwareBuffer* toAHardwareBuffer() { return reinterpret_cast<AHardwareBuffer*>(this); }
    const AHardwareBuffer* toAHardwareBuffer() const { return reinterpret_cast<const AHardwareBuffer*>(this); }
    static GraphicBuffer* fromAHardwareBuffer(AHardwareBuffer* buffer) {
        return reinterpret_cast<GraphicBuffer*>(buffer);
    }
    static const GraphicBuffer* fromAHardwareBuffer(const AHardwareBuffer* buffer) {
        return reinterpret_cast<const GraphicBuffer*>(buffer);
    }

    const native_handle_t* getNativeBuffer() const { return mHandle; }
    uint32_t getWidth() const { return mWidth; }
    uint32_t getHeight() const { return mHeight; }
    uint32_t getStride() const { return mStride; }
    uint32_t getLayerCount() const { return mLayerCount; }
    uint64_t getUsage() const { return mUsage; }
    int getPixelFormat() const { return mFormat; }

private:
    ~GraphicBuffer() override;

    const native_handle_t* mHandle;
    uint32_t mWidth;
    uint32_t mHeight;
    int mFormat;
    uint32_t mLayerCount;
    uint64_t mUsage;
    uint32_t mStride;
};

}  // namespace android

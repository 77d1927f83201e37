/*
 * Models a hardware buffer as a heap copy of its description and nothing else: allocation copies
 * the caller's descriptor, describing copies it back out, and there is no pixel storage behind the
 * handle.
 */
#include <android/hardware_buffer.h>

#include <cstring>
#include <new>

struct AHardwareBuffer {
    AHardwareBuffer_Desc desc;
};

int AHardwareBuffer_allocate(const AHardwareBuffer_Desc* desc, AHardwareBuffer** outBuffer) {
    if (desc == nullptr || outBuffer == nullptr) return -22;
    *outBuffer = new (std::nothrow) AHardwareBuffer{*desc};
    return *outBuffer != nullptr ? 0 : -12;
}

void AHardwareBuffer_release(AHardwareBuffer* buffer) { delete buffer; }

void AHardwareBuffer_describe(const AHardwareBuffer* buffer, AHardwareBuffer_Desc* outDesc) {
    if (outDesc == nullptr) return;
    if (buffer == nullptr) {
        memset(outDesc, 0, sizeof(*outDesc));
        return;
    }
    *outDesc = buffer->desc;
}

// The NDK's view of a graphic buffer: an opaque handle and its description.
#ifndef QV_PLATFORM_ANDROID_HARDWARE_BUFFER_H
#define QV_PLATFORM_ANDROID_HARDWARE_BUFFER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AHardwareBuffer AHardwareBuffer;

typedef struct AHardwareBuffer_Desc {
    uint32_t width;
    uint32_t height;
    uint32_t layers;
    uint32_t format;
    uint64_t usage;
    uint32_t stride;  // in pixels
    uint32_t rfu0;
    uint64_t rfu1;
} AHardwareBuffer_Desc;

// 0 and a buffer of *desc (no memory behind it: only its description) in
// *outBuffer; -22 for a null argument.
int AHardwareBuffer_allocate(const AHardwareBuffer_Desc* desc, AHardwareBuffer** outBuffer);
// Drops a reference of AHardwareBuffer_allocate; null is ignored.
void AHardwareBuffer_release(AHardwareBuffer* buffer);
// Fills *outDesc from the buffer; all zero for a null buffer.
void AHardwareBuffer_describe(const AHardwareBuffer* buffer, AHardwareBuffer_Desc* outDesc);

#ifdef __cplusplus
}
#endif

#endif  // QV_PLATFORM_ANDROID_HARDWARE_BUFFER_H

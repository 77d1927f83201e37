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

// Fills *outDesc from the buffer; a null buffer or desc leaves it untouched.
void AHardwareBuffer_describe(const AHardwareBuffer* buffer, AHardwareBuffer_Desc* outDesc);

#ifdef __cplusplus
}
#endif

#endif  // QV_PLATFORM_ANDROID_HARDWARE_BUFFER_H

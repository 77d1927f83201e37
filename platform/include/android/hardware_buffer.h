// Android's hardware buffer interface, as far as the plug-ins use it. A buffer
// here holds only its description: the pixels stay with whoever wrapped them.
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

// 0 and a buffer carrying *desc (stride included) in *outBuffer; -22 for a
// null argument.
int AHardwareBuffer_allocate(const AHardwareBuffer_Desc* desc, AHardwareBuffer** outBuffer);
// Drops the buffer; null is ignored.
void AHardwareBuffer_release(AHardwareBuffer* buffer);
// The buffer's description; all zero for a null buffer.
void AHardwareBuffer_describe(const AHardwareBuffer* buffer, AHardwareBuffer_Desc* outDesc);

#ifdef __cplusplus
}
#endif

#endif

// A buffer handle as gralloc hands it out. Only its address travels through
// the plug-ins; nothing here reads the descriptors behind it.
#ifndef QV_PLATFORM_CUTILS_NATIVE_HANDLE_H
#define QV_PLATFORM_CUTILS_NATIVE_HANDLE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct native_handle {
    int version;  // sizeof(native_handle_t)
    int numFds;
    int numInts;
} native_handle_t;

#ifdef __cplusplus
}
#endif

#endif  // QV_PLATFORM_CUTILS_NATIVE_HANDLE_H

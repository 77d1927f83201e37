// The process-wide loader of the offline feature library
// "libcom.velora.offlinefeatureintf.so": opened at the first use of the
// loader, its seven CameraPostProc_ entry points bound by name, closed when
// the deliverable unloads. A session with the library is an opaque handle;
// every call but the creation takes it.
//
// Same class name as the camsplitter deliverable's adapter loader: the two
// never meet in one binary (each deliverable keeps its symbols to itself).
#pragma once

#include <cstdint>

#include "offlineisp/base/PostProcParams.h"

class HWPostProcIntf {
public:
    static constexpr const char* kLibraryName = "libcom.velora.offlinefeatureintf.so";

    // The deliverable's loader, built by the first caller.
    static HWPostProcIntf& GetInstance();

    // Loads a library the way the deliverable's loader loads its own; tests
    // load the broken variants through this.
    explicit HWPostProcIntf(const char* libraryName);
    ~HWPostProcIntf();
    HWPostProcIntf(const HWPostProcIntf&) = delete;
    HWPostProcIntf& operator=(const HWPostProcIntf&) = delete;

    // Each wrapper passes its arguments through; a missing entry point
    // logs and gives the fixed answer noted beside it.
    void* create(PostProcCreateParams* params);                    // null
    int preProcess(void* handle, PostProcProcessParams* params);  // -1
    int process(void* handle, PostProcProcessParams* params);     // 1
    int flush(void* handle, uint32_t frameNum);                   // -1
    void releaseResources(void* handle, void* resource, PostProcResourceType type);
    void destroy(void* handle);
    void reset(void* handle);

    void* handle() const { return mHandle; }

private:
    void* mHandle = nullptr;
    CameraPostProcCreateFn mCreate = nullptr;
    CameraPostProcPreProcessFn mPreProcess = nullptr;
    CameraPostProcProcessFn mProcess = nullptr;
    CameraPostProcFlushFn mFlush = nullptr;
    CameraPostProcResetFn mReset = nullptr;
    CameraPostProcReleaseResourcesFn mReleaseResources = nullptr;
    CameraPostProcDestroyFn mDestroy = nullptr;
};

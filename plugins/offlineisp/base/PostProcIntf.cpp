/*
 * Loads the offline feature library with dlopen and forwards session calls to functions found in
 * it by name. The constructor binds everything; afterwards each wrapper tests only its own
 * pointer, so a library lacking one entry point still serves the others. The handle from create is
 * passed on unchanged by the other wrappers. Sessions are not tracked here, so callers must end
 * theirs before this object closes the library.
 */
#include "offlineisp/base/PostProcIntf.h"

#include <dlfcn.h>

#include "QvLog.h"
#include "offcamplugin/base/OfflineCommon.h"

namespace {

template <class Fn>
Fn lookUp(void* library, const char* name) {
    // The cast is unchecked: Fn must match the library's real signature, because dlsym returns
    // only an untyped address.
    return reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

HWPostProcIntf& HWPostProcIntf::GetInstance() {
    // Initialised once even when threads race to the first call. A failed load is kept as well:
    // later callers get the same object with null pointers, without a retry.
    static HWPostProcIntf mInstance(kLibraryName);
    return mInstance;
}

// Local symbol visibility: the library's symbols stay its own.
HWPostProcIntf::HWPostProcIntf(const char* libraryName) {
    // RTLD_NOW resolves undefined functions during loading, so a missing dependency fails here
    // rather than in the middle of a frame.
    mHandle = dlopen(libraryName, RTLD_NOW);
    if (mHandle == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "No chipostproc lib, dlopen failed");
        // Returning before the lookups matters: on common platforms dlsym takes a null library as
        // the global scope and could bind a same-named symbol from elsewhere.
        return;
    }
    mCreate = lookUp<CameraPostProcCreateFn>(mHandle, "CameraPostProc_Create");
    if (mCreate == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_Create is NULL, dlsym failed");
    }
    mPreProcess = lookUp<CameraPostProcPreProcessFn>(mHandle, "CameraPostProc_PreProcess");
    if (mPreProcess == nullptr) {
        // Only information, as for Flush and Reset; the other four absences log errors. Calling
        // the wrapper later logs an error in every case.
        QVLOGI(qvdebug::kGroupOffline, "CameraPostProc_PreProcess is NULL, dlsym failed");
    }
    mProcess = lookUp<CameraPostProcProcessFn>(mHandle, "CameraPostProc_Process");
    if (mProcess == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_Process is NULL, dlsym failed");
    }
    mFlush = lookUp<CameraPostProcFlushFn>(mHandle, "CameraPostProc_Flush");
    if (mFlush == nullptr) {
        QVLOGI(qvdebug::kGroupOffline, "CameraPostProc_Flush is NULL, dlsym failed");
    }
    mReset = lookUp<CameraPostProcResetFn>(mHandle, "CameraPostProc_Reset");
    if (mReset == nullptr) {
        QVLOGI(qvdebug::kGroupOffline, "CameraPostProc_Reset is NULL, dlsym failed");
    }
    mReleaseResources =
        lookUp<CameraPostProcReleaseResourcesFn>(mHandle, "CameraPostProc_ReleaseResources");
    if (mReleaseResources == nullptr) {
        // The text is the pipeline's own, name slip included.
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_ReleaseSources is NULL, dlsym failed");
    }
    mDestroy = lookUp<CameraPostProcDestroyFn>(mHandle, "CameraPostProc_Destroy");
    if (mDestroy == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_Destroy is NULL, dlsym failed");
    }
}

HWPostProcIntf::~HWPostProcIntf() { offcam::closeLibrary(mHandle); }

void* HWPostProcIntf::create(PostProcCreateParams* params) {
    if (mCreate == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_Create is NULL");
        return nullptr;
    }
    return mCreate(params);
}

int HWPostProcIntf::preProcess(void* handle, PostProcProcessParams* params) {
    if (mPreProcess == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_PreProcess is NULL");
        return -1;
    }
    return mPreProcess(handle, params);
}

int HWPostProcIntf::process(void* handle, PostProcProcessParams* params) {
    if (mProcess == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_Process is NULL");
        // Positive, unlike the -1 of preProcess and flush, so a check for negative results alone
        // would miss it.
        return 1;
    }
    return mProcess(handle, params);
}

int HWPostProcIntf::flush(void* handle, uint32_t frameNum) {
    if (mFlush == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_Flush is NULL");
        return -1;
    }
    return mFlush(handle, frameNum);
}

void HWPostProcIntf::releaseResources(void* handle, void* resource, PostProcResourceType type) {
    if (mReleaseResources == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_ReleaseResources is NULL");
        return;
    }
    mReleaseResources(handle, resource, type);
}

void HWPostProcIntf::destroy(void* handle) {
    if (mDestroy == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_Destroy is NULL");
        return;
    }
    mDestroy(handle);
}

void HWPostProcIntf::reset(void* handle) {
    if (mReset == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "CameraPostProc_Reset is NULL");
        return;
    }
    mReset(handle);
}

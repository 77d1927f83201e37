/*
 * Loads the adapter library and fetches its adapter object through the entry function; a failure
 * is logged and leaves the object null.
 */
#include "offcamplugin/base/PostProcIntf.h"

#include <dlfcn.h>

#include "QvLog.h"
#include "offcamplugin/base/OfflineCommon.h"

HWPostProcIntf::HWPostProcIntf() : HWPostProcIntf(kLibraryName) {}

HWPostProcIntf::HWPostProcIntf(const char* libraryName) {
    mHandle = dlopen(libraryName, RTLD_NOW | RTLD_GLOBAL);
    if (mHandle != nullptr) {
        auto entry = reinterpret_cast<GetOffCamAdapterIntfFn>(dlsym(mHandle, OFFCAM_ADAPTER_ENTRY_NAME));
        if (entry != nullptr) {
            mAdapter = entry();
        }
    } else {
        QVLOGE(qvdebug::kGroupOffline, "No chipostproc lib, dlopen failed");
    }
    // A failed dlopen logs here too, as its second error; a missing entry function or a null
    // answer logs only this one.
    if (mAdapter == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "OffCamAdapterIntf is NULL");
    }
}

// The adapter object belongs to the library and is not touched.
HWPostProcIntf::~HWPostProcIntf() { offcam::closeLibrary(mHandle); }

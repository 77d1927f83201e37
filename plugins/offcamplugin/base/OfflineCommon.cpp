/*
 * Backs the shared offline helpers: bounded formatting, library closing and two system properties,
 * each a function-local static and so built once per process on first use.
 */
#include "offcamplugin/base/OfflineCommon.h"

#include <cutils/properties.h>
#include <dlfcn.h>

#include <cstdio>

#include "QvLog.h"

namespace offcam {

bool formatFits(char* out, size_t size, const char* format, va_list args) {
    const int n = std::vsnprintf(out, size, format, args);
    // The count leaves out the terminating null: with size 8, seven characters fit and eight do
    // not. A negative count is a formatting error.
    return n >= 0 && static_cast<size_t>(n) < size;
}

int32_t LatchedProperty::get() {
    if (!mRead.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(mLock);
        // Checked again because another thread may have read the property while this one waited
        // for the lock.
        if (!mRead.load(std::memory_order_relaxed)) {
            mValue.store(property_get_int32(mKey, mDefault), std::memory_order_relaxed);
            mRead.store(true, std::memory_order_release);
        }
    }
    return mValue.load(std::memory_order_relaxed);
}

void LatchedProperty::resetForTest() {
    std::lock_guard<std::mutex> guard(mLock);
    mRead.store(false, std::memory_order_release);
}

LatchedProperty& aiCameraProperty() {
    static LatchedProperty property("persist.vendor.algoengine.postproc.aicam", -1);
    return property;
}

LatchedProperty& readbackProperty() {
    static LatchedProperty property("persist.vendor.camlog.readback", 0);
    return property;
}

void closeLibrary(void* handle) {
    if (handle != nullptr && dlclose(handle) != 0) {
        const char* error = dlerror();
        QVLOGE(qvdebug::kGroupOffline, "dlclose error: %s", error != nullptr ? error : "N/A");
    }
}

}  // namespace offcam

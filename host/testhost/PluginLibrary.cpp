/*
 * Loads a plug-in's shared library, calls its entry point with this object's registry and hands
 * out the provider and nodes found there. A failed load or a missing entry point leaves a text in
 * mError. Nodes run code from the library, so they must be destroyed before unload() or the
 * destructor.
 */
#include "qvtest/PluginLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace qvtest {

std::string deliverablePath(const std::string& nameOrPath) {
    if (nameOrPath.find('/') != std::string::npos) {
        return nameOrPath;
    }
    std::string file = nameOrPath;
    // "foo" and "foo.so" both end as "foo.so"; the size test keeps the subtraction from wrapping
    // on shorter names.
    if (file.size() < 3 || file.compare(file.size() - 3, 3, ".so") != 0) {
        file += ".so";
    }
    const char* dir = std::getenv("QV_DELIVERABLE_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/" + file;
}

PluginLibrary::PluginLibrary(const std::string& nameOrPath, bool refuseProvider)
    : mPath(deliverablePath(nameOrPath)) {
    // Must come before the entry call below, which is when the plug-in meets the registry.
    mRegistry.setRefuse(refuseProvider);
    mHandle = dlopen(mPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        const char* err = dlerror();
        mError = err != nullptr ? err : "dlopen failed";
        return;
    }
    using Entry = bool (*)(qvalgo2::ProviderManager&);
    auto entry = reinterpret_cast<Entry>(dlsym(mHandle, "sarnconnect"));
    if (entry == nullptr) {
        mError = "no sarnconnect in " + mPath;
        return;
    }
    mConnectResult = entry(mRegistry);
}

PluginLibrary::~PluginLibrary() { unload(); }

void* PluginLibrary::symbol(const char* name) const {
    return mHandle != nullptr ? dlsym(mHandle, name) : nullptr;
}

PluginWraperProvider* PluginLibrary::provider() const {
    auto kept = mRegistry.providers();
    return kept.empty() ? nullptr : static_cast<PluginWraperProvider*>(kept.front());
}

std::unique_ptr<PluginWraper> PluginLibrary::createNode() const {
    PluginWraperProvider* p = provider();
    return std::unique_ptr<PluginWraper>(p != nullptr ? p->create() : nullptr);
}

bool PluginLibrary::unload() {
    mRegistry.clear();
    if (mHandle == nullptr) {
        return true;
    }
    dlclose(mHandle);
    mHandle = nullptr;
    // RTLD_NOLOAD yields a handle only if the library is still resident. That handle adds a
    // reference of its own, so it is closed before reporting false.
    void* still = dlopen(mPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still != nullptr) {
        dlclose(still);
        return false;
    }
    return true;
}

}  // namespace qvtest

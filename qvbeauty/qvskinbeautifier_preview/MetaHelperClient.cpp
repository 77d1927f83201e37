/*
 * Loads the helper library through a table of three loader calls and keeps its handle and factory.
 * Construction tries the load at once, and getMetaHelper tries again under mLock as long as that
 * has not worked. mLoaded is stored with release order after both pointers, and getMetaHelper
 * reads it with acquire order, so a thread that sees 1 also sees the factory.
 */
#include "MetaHelperClient.h"

#include <dlfcn.h>

#include <string>

#include "qvplat/SysPath.h"

namespace metahelper {
namespace {

void* systemOpen(const char* path, int mode) { return dlopen(path, mode); }
void* systemSymbol(void* handle, const char* name) { return dlsym(handle, name); }
int systemClose(void* handle) { return dlclose(handle); }

constexpr MetaHelperClient::LibraryCalls kSystemCalls{&systemOpen, &systemSymbol, &systemClose};

}  // namespace

MetaHelperClient& MetaHelperClient::getInstance() {
    // Built on the first call, which therefore also pays for loading the library; C++ makes
    // concurrent first callers wait.
    static MetaHelperClient gMetaHelperClient;
    return gMetaHelperClient;
}

MetaHelperClient::MetaHelperClient() : MetaHelperClient(kSystemCalls) {}

MetaHelperClient::MetaHelperClient(const LibraryCalls& calls) : mCalls(calls) {
    std::lock_guard<std::mutex> guard(mLock);
    load();
}

MetaHelperClient::~MetaHelperClient() {
    std::lock_guard<std::mutex> guard(mLock);
    if (mHandle != nullptr) {
        mCalls.close(mHandle);
    }
    mHandle = nullptr;
    mFactory = nullptr;
    mLoaded.store(0, std::memory_order_release);
}

void MetaHelperClient::load() {
    mHandle = nullptr;
    mFactory = nullptr;
    mLoaded.store(0, std::memory_order_relaxed);

    const std::string path = qvplat::sysPath(kLibraryPath);
    // RTLD_NOW resolves the library's undefined functions here, so an unresolved one fails the
    // open and not a later call.
    void* handle = mCalls.open(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        return;
    }
    auto entry = reinterpret_cast<GetInstanceFn>(mCalls.symbol(handle, kEntryName));
    if (entry == nullptr) {
        // Each failed step gives the handle back, so repeated attempts do not pile up open
        // references.
        mCalls.close(handle);
        return;
    }
    MetaHelperFactory* factory = entry();
    if (factory == nullptr) {
        mCalls.close(handle);
        return;
    }
    // Runs before the factory is published, so no other thread can get it uninitialised.
    factory->init();
    mHandle = handle;
    mFactory = factory;
    mLoaded.store(1, std::memory_order_release);
}

void MetaHelperClient::reload() {
    if (mHandle != nullptr) {
        mCalls.close(mHandle);
        mHandle = nullptr;
    }
    load();
}

std::shared_ptr<MetaHelper> MetaHelperClient::getMetaHelper() {
    MetaHelperFactory* factory = nullptr;
    if (mLoaded.load(std::memory_order_acquire) > 0) {
        factory = mFactory;
    } else {
        std::lock_guard<std::mutex> guard(mLock);
        // Another thread may have loaded it while this one waited.
        if (mLoaded.load(std::memory_order_relaxed) <= 0) {
            reload();
        }
        factory = mFactory;
    }
    // Called outside the lock, so several threads may be inside the factory at once.
    return factory != nullptr ? factory->getMetaHelper() : std::shared_ptr<MetaHelper>();
}

}  // namespace metahelper

// The process's one client of the metadata helper library
// "/odm/lib64/libmetadataHelper.so": opens it, takes its factory from
// "GetInstance" and hands out the helper. A library that is missing or gives
// no factory is tried again at every getMetaHelper.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "MetaHelper.h"

namespace metahelper {

class MetaHelperClient {
public:
    // How the client reaches the dynamic loader; tests count and check calls.
    struct LibraryCalls {
        void* (*open)(const char* path, int mode);
        void* (*symbol)(void* handle, const char* name);
        int (*close)(void* handle);
    };

    static constexpr const char* kLibraryPath = "/odm/lib64/libmetadataHelper.so";
    static constexpr const char* kEntryName = "GetInstance";

    static MetaHelperClient& getInstance();

    // Both load the library at once.
    MetaHelperClient();
    explicit MetaHelperClient(const LibraryCalls& calls);
    // Closes the library when it is open; the library's objects are its own.
    ~MetaHelperClient();
    MetaHelperClient(const MetaHelperClient&) = delete;
    MetaHelperClient& operator=(const MetaHelperClient&) = delete;

    // Loads first while unloaded; empty without a factory.
    std::shared_ptr<MetaHelper> getMetaHelper();

private:
    // Caller holds mLock.
    void load();
    void reload();

    LibraryCalls mCalls;
    void* mHandle = nullptr;
    MetaHelperFactory* mFactory = nullptr;
    // Set (release) only once handle and factory are kept; they stay as they
    // are while it is 1, so a loaded client is read without the lock.
    std::atomic<int> mLoaded{0};
    std::mutex mLock;
};

}  // namespace metahelper

// Loads a deliverable the way the host does: dlopen, sarnconnect, provider.
#pragma once

#include <memory>
#include <string>

#include "PluginWraperProvider.h"
#include "qvalgo2/ProviderManager.h"

namespace qvtest {

// Full path of a built deliverable ("com.velora.plugin.lensfix" ->
// <deliverable dir>/com.velora.plugin.lensfix.so); a path is kept as it is.
std::string deliverablePath(const std::string& nameOrPath);

class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& nameOrPath, bool refuseProvider = false);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const { return mHandle != nullptr; }
    const std::string& error() const { return mError; }
    const std::string& path() const { return mPath; }
    bool connectResult() const { return mConnectResult; }
    void* symbol(const char* name) const;

    qvalgo2::ProviderManager& registry() { return mRegistry; }
    // The provider the deliverable registered, null when refused.
    PluginWraperProvider* provider() const;

    // Nodes belong to the caller; delete them before unload().
    std::unique_ptr<PluginWraper> createNode() const;

    // Destroys the providers and closes the library; true when the library
    // is really gone from the process afterwards.
    bool unload();

private:
    std::string mPath;
    std::string mError;
    void* mHandle = nullptr;
    bool mConnectResult = false;
    qvalgo2::ProviderManager mRegistry;
};

}  // namespace qvtest

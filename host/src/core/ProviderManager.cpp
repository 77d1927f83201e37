/*
 * Owns a list of raw provider pointers: add() takes ownership, and clear() or the destructor
 * deletes them.
 */
#include "qvalgo2/ProviderManager.h"

#include "PluginWraperProvider.h"

namespace qvalgo2 {

Provider::~Provider() = default;

ProviderManager::~ProviderManager() { clear(); }

bool ProviderManager::add(Provider* provider) {
    if (provider == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mLock);
    if (mRefuse) {
        // A refused provider is deleted here, so the caller must not touch or free it after this
        // false.
        delete provider;
        return false;
    }
    mProviders.push_back(provider);
    return true;
}

void ProviderManager::setRefuse(bool refuse) {
    std::lock_guard<std::mutex> guard(mLock);
    mRefuse = refuse;
}

// Copies the list, not the providers: the pointers dangle after clear().
std::vector<Provider*> ProviderManager::providers() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mProviders;
}

void ProviderManager::clear() {
    std::vector<Provider*> kept;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Emptying the list under the lock and deleting outside it lets a provider's destructor
        // call this manager without deadlock.
        kept.swap(mProviders);
    }
    for (Provider* p : kept) {
        delete p;
    }
}

}  // namespace qvalgo2

// Distinctive values, so a copy compiled into a deliverable would show.
const unsigned int PluginWraperProvider::PLUMA_INTERFACE_VERSION = 0x51560203u;
const std::string PluginWraperProvider::PLUMA_PROVIDER_TYPE = "QvPluginWraperProvider.host";

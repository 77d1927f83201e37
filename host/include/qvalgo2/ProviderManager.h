// The host's provider registry (Pluma-style naming).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#ifndef QV_HOST_API
#define QV_HOST_API __attribute__((visibility("default")))
#endif

namespace qvalgo2 {

class QV_HOST_API Provider {
public:
    virtual ~Provider();
    virtual unsigned int getVersion() const = 0;
    virtual std::string plumaGetType() const = 0;
};

class QV_HOST_API ProviderManager {
public:
    ProviderManager() = default;
    ~ProviderManager();
    ProviderManager(const ProviderManager&) = delete;
    ProviderManager& operator=(const ProviderManager&) = delete;

    // Keeps the provider; in refuse mode deletes it and answers false.
    bool add(Provider* provider);

    // Host side.
    void setRefuse(bool refuse);
    std::vector<Provider*> providers() const;
    void clear();  // destroys every kept provider

private:
    mutable std::mutex mLock;
    std::vector<Provider*> mProviders;
    bool mRefuse = false;
};

}  // namespace qvalgo2

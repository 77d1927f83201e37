// Entry function and provider of a deliverable.
#pragma once

#include <cstring>
#include <new>
#include <string>

#include "PluginWraperProvider.h"

namespace qvsdk {

// Zero-filled storage, then construction; the storage is freed when the
// construction throws. Plug-in classes also initialise every member in
// class, since a compiler may drop the fill before construction.
template <typename T>
PluginWraper* zeroFillCreate() {
    void* storage = ::operator new(sizeof(T));
    std::memset(storage, 0, sizeof(T));
    try {
        return new (storage) T;
    } catch (...) {
        ::operator delete(storage);
        throw;
    }
}

}  // namespace qvsdk

// Declares the deliverable's provider class: it creates PluginClass objects and
// answers the registered name.
#define QV_DECLARE_PROVIDER(ProviderClass, PluginClass, RegisteredName)           \
    class ProviderClass : public PluginWraperProvider {                           \
    public:                                                                       \
        PluginWraper* create() const override {                                   \
            return qvsdk::zeroFillCreate<PluginClass>();                          \
        }                                                                         \
        std::string getName() const override { return std::string(RegisteredName); } \
    }

// The deliverable's one exported symbol.
#define QV_PLUGIN_ENTRY(ProviderClass)                                             \
    extern "C" __attribute__((visibility("default"))) bool sarnconnect(           \
        qvalgo2::ProviderManager& host) {                                          \
        host.add(new ProviderClass());                                             \
        return true;                                                               \
    }

// Provider interface for PluginWraper plug-ins. The two constants belong to
// the host; a deliverable only reads them.
#pragma once

#include <string>

#include "PluginWraper.h"
#include "qvalgo2/ProviderManager.h"

class PluginWraperProvider : public qvalgo2::Provider {
public:
    QV_HOST_API static const unsigned int PLUMA_INTERFACE_VERSION;
    QV_HOST_API static const std::string PLUMA_PROVIDER_TYPE;

    unsigned int getVersion() const override;
    std::string plumaGetType() const override;
    virtual PluginWraper* create() const = 0;
    virtual std::string getName() const = 0;
};

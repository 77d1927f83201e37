/*
 * Answers the version and type queries from the host's constants.
 */
#include "PluginWraperProvider.h"

unsigned int PluginWraperProvider::getVersion() const { return PLUMA_INTERFACE_VERSION; }

std::string PluginWraperProvider::plumaGetType() const { return PLUMA_PROVIDER_TYPE; }

// The class the stabilizer provider creates; it adds nothing to the EIS node.
#pragma once

#include "PluginEntry.h"
#include "offlineisp/yuv2yuv/yuveis/OfflineYuvEis.h"

class YuvEisPlugin : public OfflineYuvEis {};

QV_DECLARE_PROVIDER(YuvEisPluginProvider, YuvEisPlugin, "com.velora.plugin.stabilizer");

// The class the camsplitter provider creates; it adds nothing to the split node.
#pragma once

#include "PluginEntry.h"
#include "offcamplugin/yuv2yuv/yuvsplit/OfflineYuvSplit.h"

class YuvSplitPlugin : public OfflineYuvSplit {};

QV_DECLARE_PROVIDER(YuvSplitPluginProvider, YuvSplitPlugin, "com.velora.plugin.camsplitter");

// The camsplitter deliverable's entry function.
#include "offcamplugin/yuv2yuv/yuvsplit/YuvSplitPlugin.h"

QV_PLUGIN_ENTRY(YuvSplitPluginProvider)

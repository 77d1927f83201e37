// The stabilizer deliverable's entry function.
#include "offlineisp/yuv2yuv/yuveis/YuvEisPlugin.h"

QV_PLUGIN_ENTRY(YuvEisPluginProvider)

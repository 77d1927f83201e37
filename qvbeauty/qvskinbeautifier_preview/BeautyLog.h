// The beautifier's log points: group 0x800, and the messages that begin
// "%s: " carry the module tag.
#pragma once

#include "QvLog.h"

constexpr const char* kSkinBeautifierTag = "QVSKINBEAUTIFIER_RT";

#define BEAUTYLOGD(fmt, ...) QVLOGD(::qvdebug::kGroupPlugin, "%s: " fmt, kSkinBeautifierTag, ##__VA_ARGS__)
#define BEAUTYLOGI(fmt, ...) QVLOGI(::qvdebug::kGroupPlugin, "%s: " fmt, kSkinBeautifierTag, ##__VA_ARGS__)
#define BEAUTYLOGW(fmt, ...) QVLOGW(::qvdebug::kGroupPlugin, "%s: " fmt, kSkinBeautifierTag, ##__VA_ARGS__)
#define BEAUTYLOGE(fmt, ...) QVLOGE(::qvdebug::kGroupPlugin, "%s: " fmt, kSkinBeautifierTag, ##__VA_ARGS__)

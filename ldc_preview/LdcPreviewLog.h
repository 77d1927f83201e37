// The lens correction's print channel: every line goes to both host print
// functions with the same arguments, prefixed "[file][func()]:[line] ".
//
//   LDCLOGI(fmt, ...)  info    (2)
//   LDCLOGW(fmt, ...)  warning (3)
//   LDCLOGE(fmt, ...)  error   (4)
//
// fmt is the message after the prefix and must be a string literal.
#pragma once

#include <cstdint>

#include "UtilsLog.h"

namespace ldclog {
constexpr int kInfo = 2;
constexpr int kWarning = 3;
constexpr int kError = 4;
constexpr uint32_t kGroup = 0x40;
constexpr const char* kTag = "LDC-PREVIEW";
}  // namespace ldclog

#define LDC_LOG_(level, fmt, ...)                                                             \
    do {                                                                                      \
        const char* ldcFile_ = __UtilsLog_NoDirFileName(__FILE__);                            \
        __UtilsLog_PintOnline((level), ::ldclog::kGroup, ::ldclog::kTag, ldcFile_, __LINE__,  \
                              "[%s][%s()]:[%d] " fmt, ldcFile_, __func__, __LINE__,           \
                              ##__VA_ARGS__);                                                 \
        __UtilsLog_PintOffline((level), ::ldclog::kGroup, ::ldclog::kTag, ldcFile_, __LINE__, \
                               "[%s][%s()]:[%d] " fmt, ldcFile_, __func__, __LINE__,          \
                               ##__VA_ARGS__);                                                \
    } while (0)

#define LDCLOGI(fmt, ...) LDC_LOG_(::ldclog::kInfo, fmt, ##__VA_ARGS__)
#define LDCLOGW(fmt, ...) LDC_LOG_(::ldclog::kWarning, fmt, ##__VA_ARGS__)
#define LDCLOGE(fmt, ...) LDC_LOG_(::ldclog::kError, fmt, ##__VA_ARGS__)

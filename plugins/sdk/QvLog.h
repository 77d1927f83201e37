// The plug-ins' log point.
//
//   QVLOGD(group, fmt, ...)   debug   (3)
//   QVLOGI(group, fmt, ...)   info    (4)
//   QVLOGW(group, fmt, ...)   warning (5)
//   QVLOGE(group, fmt, ...)   error   (6)
//
//   QVLOGD_AS(func, group, fmt, ...) and so on: the same, under the function
//   name func (a C string) instead of the calling function's, for a helper
//   that logs a line of the operation it runs for.
//
// group is one of the qvdebug::kGroup* bits; fmt must be a string literal (it
// is pasted behind the Android line prefix) and is printf-checked against the
// arguments. Each channel evaluates the arguments once, so two channels may
// evaluate them twice: keep them free of side effects.
//
// Online: when the host's level and group allow it, the message is offered to
// the host's catch hook; if the hook does not take it, it goes to the Android
// log as "<group> <file>:<line> <func>()<message>" with tag QV_LOG_TAG.
// Offline, independently: when the offline level and group allow it, and the
// message is an error or the debug mask is set, it goes to the offline log.
#pragma once

#include <android/log.h>

#include <cstdint>

#include "qvdebug/QvDebug.h"

#ifndef QV_LOG_TAG
#define QV_LOG_TAG "QvAlgoEngine"
#endif

#define QV_LOG_POINT_(lvl, letter, lvlName, group, func, fmt, ...)                             \
    do {                                                                                       \
        const uint32_t qvLogGroup_ = (group);                                                  \
        const char* const qvLogFunc_ = (func);                                                 \
        if (::qvdebug::gQvCamLogLevel <= (lvl) && (::qvdebug::gQvCamLogGroup & qvLogGroup_)) { \
            const char* qvLogFile_ = ::qvdebug::Log::getFileName(__FILE__);                    \
            if (::qvdebug::Log::catchLogEncryptLog(qvLogGroup_, qvLogFile_, __LINE__, qvLogFunc_, \
                                                   letter, fmt, ##__VA_ARGS__) == 0) {         \
                __android_log_print((lvl), QV_LOG_TAG, "%s %s:%d %s()" fmt,                    \
                                    ::qvdebug::Log::qvaGroupToString(qvLogGroup_), qvLogFile_, \
                                    __LINE__, qvLogFunc_, ##__VA_ARGS__);                      \
            }                                                                                  \
        }                                                                                      \
        if (::qvdebug::gQvCamOfflineLogLevel <= (lvl) &&                                       \
            (::qvdebug::gQvCamOfflineLogGroup & qvLogGroup_) &&                                \
            ((lvl) == ::qvdebug::kLevelError || ::qvdebug::gQvCamDebugMask != 0)) {            \
            ::qvdebug::Log::logSystem(qvLogGroup_, lvlName, ::qvdebug::Log::getFileName(__FILE__), \
                                      qvLogFunc_, __LINE__, fmt, ##__VA_ARGS__);               \
        }                                                                                      \
    } while (0)

#define QVLOGD_AS(func, group, fmt, ...) \
    QV_LOG_POINT_(::qvdebug::kLevelDebug, 'D', "D", group, func, fmt, ##__VA_ARGS__)
#define QVLOGI_AS(func, group, fmt, ...) \
    QV_LOG_POINT_(::qvdebug::kLevelInfo, 'I', "I", group, func, fmt, ##__VA_ARGS__)
#define QVLOGW_AS(func, group, fmt, ...) \
    QV_LOG_POINT_(::qvdebug::kLevelWarning, 'W', "W", group, func, fmt, ##__VA_ARGS__)
#define QVLOGE_AS(func, group, fmt, ...) \
    QV_LOG_POINT_(::qvdebug::kLevelError, 'E', "E", group, func, fmt, ##__VA_ARGS__)

#define QVLOGD(group, fmt, ...) QVLOGD_AS(__func__, group, fmt, ##__VA_ARGS__)
#define QVLOGI(group, fmt, ...) QVLOGI_AS(__func__, group, fmt, ##__VA_ARGS__)
#define QVLOGW(group, fmt, ...) QVLOGW_AS(__func__, group, fmt, ##__VA_ARGS__)
#define QVLOGE(group, fmt, ...) QVLOGE_AS(__func__, group, fmt, ##__VA_ARGS__)

// The plug-ins' log point.
//
//   QVLOGD(group, fmt, ...)   debug   (3)
//   QVLOGI(group, fmt, ...)   info    (4)
//   QVLOGW(group, fmt, ...)   warning (5)
//   QVLOGE(group, fmt, ...)   error   (6)
//
// Each line carries a place: a file, a line and a function name.
//
//   QVLOGx(group, fmt, ...): the place of the log point itself. For every
//   line logged where it is written.
//   QVLOGx_AT(place, group, fmt, ...): the given qvsdk::LogPlace. For a
//   helper that logs lines of its caller's operation: it takes a LogPlace
//   as its last parameter, defaulted, so each call brings its caller's file,
//   line and function, and its lines read as the caller's.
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

namespace qvsdk {

// Where a line is logged from. Built with no arguments, as a defaulted
// parameter, it is the place of the call that left the parameter out; the
// build's path-prefix mapping applies to its file as to __FILE__.
struct LogPlace {
    constexpr LogPlace(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                       const char* func = __builtin_FUNCTION())
        : file(file), line(line), func(func) {}

    const char* file;
    int line;
    const char* func;
};

}  // namespace qvsdk

#define QV_LOG_POINT_(lvl, letter, lvlName, group, place, fmt, ...)                             \
    do {                                                                                       \
        const uint32_t qvLogGroup_ = (group);                                                  \
        const ::qvsdk::LogPlace qvLogPlace_ = (place);                                         \
        if (::qvdebug::gQvCamLogLevel <= (lvl) && (::qvdebug::gQvCamLogGroup & qvLogGroup_)) { \
            const char* qvLogFile_ = ::qvdebug::Log::getFileName(qvLogPlace_.file);            \
            if (::qvdebug::Log::catchLogEncryptLog(qvLogGroup_, qvLogFile_, qvLogPlace_.line,  \
                                                   qvLogPlace_.func, letter, fmt,              \
                                                   ##__VA_ARGS__) == 0) {                      \
                __android_log_print((lvl), QV_LOG_TAG, "%s %s:%d %s()" fmt,                    \
                                    ::qvdebug::Log::qvaGroupToString(qvLogGroup_), qvLogFile_, \
                                    qvLogPlace_.line, qvLogPlace_.func, ##__VA_ARGS__);        \
            }                                                                                  \
        }                                                                                      \
        if (::qvdebug::gQvCamOfflineLogLevel <= (lvl) &&                                       \
            (::qvdebug::gQvCamOfflineLogGroup & qvLogGroup_) &&                                \
            ((lvl) == ::qvdebug::kLevelError || ::qvdebug::gQvCamDebugMask != 0)) {            \
            ::qvdebug::Log::logSystem(qvLogGroup_, lvlName,                                    \
                                      ::qvdebug::Log::getFileName(qvLogPlace_.file),           \
                                      qvLogPlace_.func, qvLogPlace_.line, fmt, ##__VA_ARGS__); \
        }                                                                                      \
    } while (0)

#define QVLOGD_AT(place, group, fmt, ...) \
    QV_LOG_POINT_(::qvdebug::kLevelDebug, 'D', "D", group, place, fmt, ##__VA_ARGS__)
#define QVLOGI_AT(place, group, fmt, ...) \
    QV_LOG_POINT_(::qvdebug::kLevelInfo, 'I', "I", group, place, fmt, ##__VA_ARGS__)
#define QVLOGW_AT(place, group, fmt, ...) \
    QV_LOG_POINT_(::qvdebug::kLevelWarning, 'W', "W", group, place, fmt, ##__VA_ARGS__)
#define QVLOGE_AT(place, group, fmt, ...) \
    QV_LOG_POINT_(::qvdebug::kLevelError, 'E', "E", group, place, fmt, ##__VA_ARGS__)

// The place of the log point itself.
#define QV_LOG_HERE_ ::qvsdk::LogPlace(__FILE__, __LINE__, __func__)

#define QVLOGD(group, fmt, ...) QVLOGD_AT(QV_LOG_HERE_, group, fmt, ##__VA_ARGS__)
#define QVLOGI(group, fmt, ...) QVLOGI_AT(QV_LOG_HERE_, group, fmt, ##__VA_ARGS__)
#define QVLOGW(group, fmt, ...) QVLOGW_AT(QV_LOG_HERE_, group, fmt, ##__VA_ARGS__)
#define QVLOGE(group, fmt, ...) QVLOGE_AT(QV_LOG_HERE_, group, fmt, ##__VA_ARGS__)

// The host utilities' print functions. Both take the same arguments: a level
// (2 info, 3 warning, 4 error), a log group, the log tag, the source file name
// and line, then a printf format and its arguments. Online lines go to the
// console log, offline lines to the offline log.
#pragma once

#include <cstdint>

void __UtilsLog_PintOnline(int level, uint32_t group, const char* tag, const char* file, int line,
                           const char* fmt, ...) __attribute__((format(printf, 6, 7)));
void __UtilsLog_PintOffline(int level, uint32_t group, const char* tag, const char* file, int line,
                            const char* fmt, ...) __attribute__((format(printf, 6, 7)));

// The part of path after its last '/' (path itself when it has none).
const char* __UtilsLog_NoDirFileName(const char* path);

// The algorithm engine's debug library, as seen by the plug-ins.
//
// The five globals below are read, without a lock, at every log point of the
// plug-ins (sdk/QvLog.h). A host changes them before it drives any node; the
// command-line host sets them directly from its flags.
#pragma once

#include <cstdint>

namespace qvdebug {

// Log levels; each number is also the Android log priority.
constexpr int kLevelDebug = 3;
constexpr int kLevelInfo = 4;
constexpr int kLevelWarning = 5;
constexpr int kLevelError = 6;
// Above every level: a channel set to this prints nothing.
constexpr int kLevelOff = 7;

// Log groups, one bit each.
constexpr uint32_t kGroupGainMap = 0x1;     // gain-map planning, stabiliser pre-processing
constexpr uint32_t kGroupOffline = 0x2;     // offline pipeline, settings reader
constexpr uint32_t kGroupInit = 0x4;        // stabiliser initialisation
constexpr uint32_t kGroupResource = 0x40;   // hardware resource query, refused requests
constexpr uint32_t kGroupPlugin = 0x800;    // plug-in leaf code
constexpr uint32_t kGroupAll = 0xFFFFFFFFu;

// Online log (catch hook, then Android log). Default: info and above, all groups.
extern int gQvCamLogLevel;
extern uint32_t gQvCamLogGroup;
// Offline log file. Default: off (kLevelOff), all groups, debug mask 0.
extern int gQvCamOfflineLogLevel;
extern uint32_t gQvCamOfflineLogGroup;
// Non-zero lets messages below error level into the offline log.
extern uint32_t gQvCamDebugMask;

class Log {
public:
    // Offered every online message first. 0: not taken, the caller prints it
    // to the Android log; non-zero: taken.
    static int catchLogEncryptLog(uint32_t group, const char* file, int line, const char* func,
                                  char level, const char* fmt, ...)
        __attribute__((format(printf, 6, 7)));

    // The name a log line shows for a source path (the path as given).
    static const char* getFileName(const char* path);

    // Short name of one group bit; "UNKNOWN" for anything else.
    static const char* qvaGroupToString(uint32_t group);

    // Appends one line to the offline log file. level is "D", "I", "W" or "E".
    static void logSystem(uint32_t group, const char* level, const char* file, const char* func,
                          int line, const char* fmt, ...)
        __attribute__((format(printf, 6, 7)));

    // Error-report trigger for fatal plug-in states.
    static void harrowTrigger(const char* msg);
};

class QvDebugInterface {
public:
    // The engine's two offline loggers: type 0 writes the offline log file
    // (Log::logSystem); type 1 has nothing to write in this host. Other types
    // answer nullptr.
    static QvDebugInterface* getInstance(int type);

    // Stops this logger for the rest of the process.
    void stopOfflineLogger();

private:
    explicit QvDebugInterface(int type) : mType(type) {}
    int mType;
};

}  // namespace qvdebug

/*
 * Formats log calls and sends them to the offline log file and, when it is active, to LogCapture.
 * System lines take both ways, catch lines go to the capture alone, and harrow triggers go to the
 * Android log and the capture. Two logger objects exist for the whole process, and stopping logger
 * 0 ends the offline file for good. Nothing here creates the capture: each function asks active()
 * first.
 */
#include "qvdebug/QvDebug.h"

#include <android/log.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "../core/VFormat.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/SysPath.h"

namespace qvdebug {

// The log functions below do not consult these settings, so a call that reaches them is handled
// whatever its level or group.
int gQvCamLogLevel = kLevelInfo;
uint32_t gQvCamLogGroup = kGroupAll;
int gQvCamOfflineLogLevel = kLevelOff;
uint32_t gQvCamOfflineLogGroup = kGroupAll;
uint32_t gQvCamDebugMask = 0;

namespace {

constexpr const char* kOfflineLogPath = "/data/vendor/camera/offlinelog/qvalgo.log";

// The offline log file; opened at the first line, closed when logger 0 stops.
// A missing folder just means no offline log.
class OfflineLogFile {
public:
    // Opens the file lazily in append mode, so earlier contents are kept. The lock keeps lines
    // from several threads whole.
    void write(const std::string& line) {
        std::lock_guard<std::mutex> guard(mLock);
        // Needed because stop() sets mFile back to null, which would otherwise make the next line
        // reopen the file.
        if (mStopped) {
            return;
        }
        if (mFile == nullptr && !mOpenFailed) {
            mFile = std::fopen(qvplat::sysPath(kOfflineLogPath).c_str(), "a");
            // One failed open is remembered, so later lines do not try again, even if the folder
            // appears in the meantime.
            mOpenFailed = mFile == nullptr;
        }
        if (mFile != nullptr) {
            std::fputs(line.c_str(), mFile);
            // Flushing each line hands it to the system at once, so a later crash does not lose
            // it.
            std::fflush(mFile);
        }
    }

    void stop() {
        std::lock_guard<std::mutex> guard(mLock);
        mStopped = true;
        if (mFile != nullptr) {
            std::fclose(mFile);
            mFile = nullptr;
        }
    }

private:
    std::mutex mLock;
    FILE* mFile = nullptr;
    bool mOpenFailed = false;
    bool mStopped = false;
};

OfflineLogFile& offlineLog() {
    // Never destroyed: plug-ins may still log while the process exits.
    static OfflineLogFile* file = new OfflineLogFile;
    return *file;
}

std::string timestamp() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    char buf[32];
    const size_t n = std::strftime(buf, sizeof(buf), "%m-%d %H:%M:%S", &local);
    // Appends the milliseconds after the n characters already written: 45678 microseconds / 1000 =
    // 45, printed as ".045".
    std::snprintf(buf + n, sizeof(buf) - n, ".%03ld", static_cast<long>(tv.tv_usec / 1000));
    return buf;
}

}  // namespace

// Returns the answer set by LogCapture::setCatchAnswer(), or 0 without an active capture, in which
// case the message is not even formatted.
int Log::catchLogEncryptLog(uint32_t group, const char* file, int line, const char* func,
                            char level, const char* fmt, ...) {
    if (!LogCapture::active()) {
        return 0;
    }
    va_list ap;
    va_start(ap, fmt);
    std::string text = qvhostfmt::vformat(fmt, ap);
    va_end(ap);
    LogCapture& capture = LogCapture::instance();
    capture.addCatch({group, file ? file : "", line, func ? func : "", level, std::move(text)});
    return capture.catchAnswer();
}

// Returns the path unshortened, folders included; only null is changed, to "".
const char* Log::getFileName(const char* path) {
    return path != nullptr ? path : "";
}

// Compares the whole value and does not test single bits, so a value that equals none of the cases
// gives "UNKNOWN".
const char* Log::qvaGroupToString(uint32_t group) {
    switch (group) {
        case kGroupGainMap:
            return "GAINMAP";
        case kGroupOffline:
            return "OFFLINE";
        case kGroupInit:
            return "INIT";
        case kGroupResource:
            return "RESOURCE";
        case kGroupPlugin:
            return "PLUGIN";
        default:
            return "UNKNOWN";
    }
}

void Log::logSystem(uint32_t group, const char* level, const char* file, const char* func,
                    int line, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = qvhostfmt::vformat(fmt, ap);
    va_end(ap);
    // These go to %s and into strings below, where null is not allowed.
    level = level ? level : "";
    file = file ? file : "";
    func = func ? func : "";

    char head[512];
    // A head longer than 511 characters is cut, losing its end first; the message is appended
    // afterwards and stays whole.
    std::snprintf(head, sizeof(head), "%s %5d %5ld %s %s %s:%d %s() ", timestamp().c_str(),
                  static_cast<int>(getpid()), static_cast<long>(syscall(SYS_gettid)), level,
                  qvaGroupToString(group), file, line, func);
    // Written whether or not a capture is active, and before text is moved away below.
    offlineLog().write(head + text + "\n");

    if (LogCapture::active()) {
        LogCapture::instance().addSystem({group, level, file, func, line, std::move(text)});
    }
}

void Log::harrowTrigger(const char* msg) {
    msg = msg ? msg : "";
    // With the capture's logger installed this line passes through it too, so one trigger can
    // appear both among the Android lines and in the trigger list.
    __android_log_print(ANDROID_LOG_ERROR, "QvDebug", "harrow trigger: %s", msg);
    if (LogCapture::active()) {
        LogCapture::instance().addHarrowTrigger(msg);
    }
}

QvDebugInterface* QvDebugInterface::getInstance(int type) {
    // Both loggers are made at the first call and never deleted, so the pointers stay valid; types
    // other than 0 and 1 give null.
    static QvDebugInterface* loggers[] = {new QvDebugInterface(0), new QvDebugInterface(1)};
    if (type < 0 || type > 1) {
        return nullptr;
    }
    return loggers[type];
}

void QvDebugInterface::stopOfflineLogger() {
    // Only logger 0 closes the file; stopping either one is recorded.
    if (mType == 0) {
        offlineLog().stop();
    }
    if (LogCapture::active()) {
        LogCapture::instance().addStoppedLogger(mType);
    }
}

}  // namespace qvdebug

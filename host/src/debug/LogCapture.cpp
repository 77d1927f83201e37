/*
 * Collects in memory what the process logs, so that it can be read back later. The first
 * instance() call builds the one capture, which installs itself as the Android logger and then
 * raises the active flag. From then on Android lines arrive through the logger hook, while other
 * code checks active() and calls the add functions. One mutex guards all the lists.
 */
#include "qvdebug/LogCapture.h"

#include <android/log.h>

#include <atomic>
#include <utility>

namespace qvdebug {

namespace {

std::atomic<bool> gActive{false};

// Runs on whichever thread logs. The record is stored first, with null tags and messages turned
// into empty strings, then the untouched line still goes to stderr.
void recordAndPrint(const struct __android_logger_data* data, const char* message) {
    LogCapture::instance().addAndroid(
        {data->priority, data->tag ? data->tag : "", message ? message : ""});
    __android_log_stderr_logger(data, message);
}

}  // namespace

LogCapture& LogCapture::instance() {
    // Never destroyed: static destructors of tests and plug-ins may still log.
    static LogCapture* capture = new LogCapture;
    return *capture;
}

LogCapture::LogCapture() {
    __android_log_set_logger(recordAndPrint);
    // Raised after the logger is set; the release pairs with the acquire in active().
    gActive.store(true, std::memory_order_release);
}

// Does not create the capture. Callers test this first, because instance() would install the
// logger as a side effect.
bool LogCapture::active() {
    return gActive.load(std::memory_order_acquire);
}

// Empties the records and sets the answer back to 0, but the logger stays installed and active()
// stays true.
void LogCapture::reset() {
    std::lock_guard<std::mutex> guard(mLock);
    mCatchAnswer = 0;
    mCatches.clear();
    mSystem.clear();
    mAndroid.clear();
    mHarrow.clear();
    mStopped.clear();
}

void LogCapture::setCatchAnswer(int answer) {
    std::lock_guard<std::mutex> guard(mLock);
    mCatchAnswer = answer;
}

int LogCapture::catchAnswer() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mCatchAnswer;
}

// This and the getters below return a snapshot; records added later do not show in it.
std::vector<CatchRecord> LogCapture::catches() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mCatches;
}

std::vector<SystemRecord> LogCapture::systemLogs() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mSystem;
}

std::vector<AndroidRecord> LogCapture::androidLines() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mAndroid;
}

std::vector<std::string> LogCapture::harrowTriggers() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mHarrow;
}

std::vector<int> LogCapture::stoppedLoggers() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mStopped;
}

void LogCapture::addCatch(CatchRecord r) {
    std::lock_guard<std::mutex> guard(mLock);
    mCatches.push_back(std::move(r));
}

void LogCapture::addSystem(SystemRecord r) {
    std::lock_guard<std::mutex> guard(mLock);
    mSystem.push_back(std::move(r));
}

void LogCapture::addAndroid(AndroidRecord r) {
    std::lock_guard<std::mutex> guard(mLock);
    mAndroid.push_back(std::move(r));
}

void LogCapture::addHarrowTrigger(std::string msg) {
    std::lock_guard<std::mutex> guard(mLock);
    mHarrow.push_back(std::move(msg));
}

void LogCapture::addStoppedLogger(int type) {
    std::lock_guard<std::mutex> guard(mLock);
    mStopped.push_back(type);
}

}  // namespace qvdebug

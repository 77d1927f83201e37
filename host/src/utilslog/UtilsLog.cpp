// The host utilities' print functions: online lines to stderr, both channels
// recorded once a test has asked for the capture.
#include "UtilsLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "../core/VFormat.h"
#include "UtilsLogCapture.h"
#include "qvdebug/QvDebug.h"

namespace utilslog {

namespace {

// Turns true with the first instance() call and is never cleared; until then emit records nothing.
std::atomic<bool> gActive{false};

char levelLetter(int level) {
    switch (level) {
        case 0: return 'V';
        case 1: return 'D';
        case 2: return 'I';
        case 3: return 'W';
        case 4: return 'E';
        default: return '?';
    }
}

// The online log's threshold and groups hold here as at a debug log point:
// levels 2-4 are the log's info, warning and error.
bool printsOnline(int level, uint32_t group) {
    // Level 2 prints when the threshold is 4 or lower. A group of 0 shares no bit with the mask
    // and so never prints.
    return qvdebug::gQvCamLogLevel <= level + 2 && (qvdebug::gQvCamLogGroup & group) != 0;
}

// Formats first, then offers the text to stderr and to the capture independently: an online line
// held back by the threshold is still recorded. The formatting cost is paid even when neither
// takes it.
__attribute__((format(printf, 7, 0))) void emit(Channel channel, int level, uint32_t group,
                                                const char* tag, const char* file, int line,
                                                const char* fmt, va_list args) {
    std::string text = qvhostfmt::vformat(fmt, args);
    if (channel == Channel::Online && printsOnline(level, group)) {
        std::string out;
        out.reserve(text.size() + 32);
        out += levelLetter(level);
        out += ' ';
        out += tag ? tag : "";
        out += ": ";
        out += text;
        out += '\n';
        // The whole line goes out in one call, since stdio locks the stream per call and separate
        // writes could mix with other threads' output.
        fputs(out.c_str(), stderr);
    }
    if (UtilsLogCapture::active()) {
        UtilsLogCapture::instance().add({channel, level, group, tag ? tag : "", file ? file : "",
                                         line, fmt ? fmt : "", std::move(text)});
    }
}

}  // namespace

std::string UtilsLogRecord::body() const {
    // "[file][func()]:[line] "
    if (text.empty() || text[0] != '[') return text;
    // "[a.cpp][run()]:[42] done" yields "done": the search for "] " starts past "]:[", so it finds
    // the bracket after the line number. Text of another shape comes back whole.
    size_t pos = text.find("]:[");
    if (pos == std::string::npos) return text;
    size_t end = text.find("] ", pos + 3);
    if (end == std::string::npos) return text;
    return text.substr(end + 2);
}

UtilsLogCapture& UtilsLogCapture::instance() {
    // Never destroyed: static destructors of plug-ins may still print.
    static UtilsLogCapture* capture = [] {
        auto* c = new UtilsLogCapture;
        // Set once the object is built; the release store pairs with the acquire load in active(),
        // and the static's initialiser runs only once even with several threads.
        gActive.store(true, std::memory_order_release);
        return c;
    }();
    return *capture;
}

bool UtilsLogCapture::active() {
    return gActive.load(std::memory_order_acquire);
}

// Drops the records only; capturing stays on.
void UtilsLogCapture::reset() {
    std::lock_guard<std::mutex> guard(mLock);
    mRecords.clear();
}

std::vector<UtilsLogRecord> UtilsLogCapture::records() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mRecords;
}

std::vector<std::string> UtilsLogCapture::onlineBodies() const {
    std::lock_guard<std::mutex> guard(mLock);
    std::vector<std::string> out;
    for (const auto& r : mRecords) {
        if (r.channel == Channel::Online) out.push_back(r.body());
    }
    return out;
}

void UtilsLogCapture::add(UtilsLogRecord r) {
    std::lock_guard<std::mutex> guard(mLock);
    mRecords.push_back(std::move(r));
}

}  // namespace utilslog

void __UtilsLog_PintOnline(int level, uint32_t group, const char* tag, const char* file, int line,
                           const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    utilslog::emit(utilslog::Channel::Online, level, group, tag, file, line, fmt, args);
    va_end(args);
}

// Never reaches stderr; without a capture the text is formatted and dropped.
void __UtilsLog_PintOffline(int level, uint32_t group, const char* tag, const char* file, int line,
                            const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    utilslog::emit(utilslog::Channel::Offline, level, group, tag, file, line, fmt, args);
    va_end(args);
}

const char* __UtilsLog_NoDirFileName(const char* path) {
    if (path == nullptr) return "";
    // The result points into path and lives no longer than it does. A path ending in a slash gives
    // an empty string.
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

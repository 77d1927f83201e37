// Test sink of the debug library: records what the library is handed.
//
// Recording starts with the first call of LogCapture::instance(); a host that
// never calls it records nothing. From then on Android log lines are also
// recorded (and still written to stderr).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qvdebug {

struct CatchRecord {
    uint32_t group;
    std::string file;
    int line;
    std::string func;
    char level;
    std::string text;  // the formatted message
};

struct SystemRecord {
    uint32_t group;
    std::string level;
    std::string file;
    std::string func;
    int line;
    std::string text;
};

struct AndroidRecord {
    int priority;
    std::string tag;
    std::string text;  // the whole formatted line as handed to the Android log
};

class LogCapture {
public:
    static LogCapture& instance();

    // Forgets all records and sets the catch answer back to 0.
    void reset();
    // What catchLogEncryptLog answers from now on (0 lets the line through
    // to the Android log).
    void setCatchAnswer(int answer);

    std::vector<CatchRecord> catches() const;
    std::vector<SystemRecord> systemLogs() const;
    std::vector<AndroidRecord> androidLines() const;
    std::vector<std::string> harrowTriggers() const;
    std::vector<int> stoppedLoggers() const;  // logger types, in call order

    // Called by the library.
    static bool active();
    int catchAnswer() const;
    void addCatch(CatchRecord r);
    void addSystem(SystemRecord r);
    void addAndroid(AndroidRecord r);
    void addHarrowTrigger(std::string msg);
    void addStoppedLogger(int type);

private:
    LogCapture();

    mutable std::mutex mLock;
    int mCatchAnswer = 0;
    std::vector<CatchRecord> mCatches;
    std::vector<SystemRecord> mSystem;
    std::vector<AndroidRecord> mAndroid;
    std::vector<std::string> mHarrow;
    std::vector<int> mStopped;
};

}  // namespace qvdebug

// Test sink of the host's __UtilsLog_ print functions.
//
// Recording starts with the first call of UtilsLogCapture::instance(); a host
// that never calls it records nothing. Online lines are written to stderr
// when the online debug log's level and groups let them through; offline
// lines are only recorded. Every line is recorded.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace utilslog {

enum class Channel { Online, Offline };

struct UtilsLogRecord {
    Channel channel;
    int level;
    uint32_t group;
    std::string tag;
    std::string file;
    int line;
    std::string format;  // the format as handed over
    std::string text;    // the formatted line

    // text after a leading "[file][func()]:[line] " prefix (text when it has none)
    std::string body() const;
};

class UtilsLogCapture {
public:
    static UtilsLogCapture& instance();
    static bool active();

    void reset();
    std::vector<UtilsLogRecord> records() const;
    // Bodies of the online lines, in order.
    std::vector<std::string> onlineBodies() const;

    void add(UtilsLogRecord r);

private:
    UtilsLogCapture() = default;

    mutable std::mutex mLock;
    std::vector<UtilsLogRecord> mRecords;
};

}  // namespace utilslog

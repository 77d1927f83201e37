// Routing of the plug-in log point between the host's catch hook, the Android
// log and the offline log.
#include <android/log.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "TempFolder.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/SysPath.h"
#include "UtilsLog.h"
#include "sdk/QvLog.h"

namespace {

using qvdebug::LogCapture;

// One row of the table: the settings to apply, the level to log at, and which of the three outputs
// must receive the line.
struct Route {
    const char* name;
    int level;  // of the log point
    int onlineLevel;
    uint32_t onlineGroups;
    // A nonzero answer means the hook has taken the line. That keeps it out of the Android log but
    // does not stop the offline log, as both_channels_caught shows.
    int catchAnswer;
    int offlineLevel;
    uint32_t offlineGroups;
    // Matters to the offline channel: with mask 0 a warning is dropped there though its level
    // passes, while an error still goes through.
    uint32_t debugMask;
    bool caught;
    bool printed;
    bool offline;
};

constexpr uint32_t kAll = qvdebug::kGroupAll;
// Every group bit except the one logAt uses, so a row with this mask fails on the group alone
// while its level would pass.
constexpr uint32_t kOthers = ~qvdebug::kGroupOffline;
constexpr int kOff = qvdebug::kLevelOff;

// The online and offline channels are judged separately, each by its own level and groups. In
// catch_takes_it, level 5 passes the online threshold 3, so the hook sees the line; its answer 1
// then keeps it from being printed, and kOff keeps it out of the offline log.
const Route kRoutes[] = {
    // name                    level online  groups   catch offline groups mask  caught printed offline
    {"info_at_threshold",      4,    4,      kAll,    0,    kOff,   kAll,  0,    true,  true,   false},
    {"debug_below_threshold",  3,    4,      kAll,    0,    kOff,   kAll,  0,    false, false,  false},
    {"error_above_threshold",  6,    4,      kAll,    0,    kOff,   kAll,  0,    true,  true,   false},
    {"online_group_unset",     6,    3,      kOthers, 0,    kOff,   kAll,  0,    false, false,  false},
    {"catch_takes_it",         5,    3,      kAll,    1,    kOff,   kAll,  0,    true,  false,  false},
    {"offline_warning_mask0",  5,    kOff,   kAll,    0,    3,      kAll,  0,    false, false,  false},
    {"offline_warning_mask1",  5,    kOff,   kAll,    0,    3,      kAll,  1,    false, false,  true},
    {"offline_error_mask0",    6,    kOff,   kAll,    0,    6,      kAll,  0,    false, false,  true},
    {"offline_below_level",    4,    kOff,   kAll,    0,    5,      kAll,  1,    false, false,  false},
    {"offline_group_unset",    6,    kOff,   kAll,    0,    3,      kOthers, 1,  false, false,  false},
    {"both_channels_debug",    3,    3,      kAll,    0,    3,      kAll,  1,    true,  true,   true},
    {"both_channels_caught",   6,    6,      kAll,    1,    6,      kAll,  0,    true,  false,  true},
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const Route& r, std::ostream* os) {
    *os << r.name;
}

// The level is part of the macro's name, so a runtime level needs a switch. The name of this
// function is expected output too: the test compares the recorded function with "logAt", and
// renaming it breaks those checks.
void logAt(int level) {
    switch (level) {
        case qvdebug::kLevelDebug:
            QVLOGD(qvdebug::kGroupOffline, "[%s][%d] routed", "node", 7);
            break;
        case qvdebug::kLevelInfo:
            QVLOGI(qvdebug::kGroupOffline, "[%s][%d] routed", "node", 7);
            break;
        case qvdebug::kLevelWarning:
            QVLOGW(qvdebug::kGroupOffline, "[%s][%d] routed", "node", 7);
            break;
        default:
            QVLOGE(qvdebug::kGroupOffline, "[%s][%d] routed", "node", 7);
            break;
    }
}

class LogRouting : public ::testing::TestWithParam<Route> {
protected:
    static void SetUpTestSuite() {
        // Offline lines go under an empty folder of their own, never to the
        // machine's /data.
        sRoot = std::make_unique<qvtest::TempFolder>("qvlog_root");
        ASSERT_TRUE(sRoot->made());
        qvplat::setSysRoot(sRoot->path());
    }
    static void TearDownTestSuite() {
        qvplat::setSysRoot("");
        sRoot.reset();
    }
    void SetUp() override {
        // Debian's liblog drops debug lines by default; the routing decision
        // is the log point's, so let everything through.
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        LogCapture::instance().reset();
    }
    void TearDown() override {
        qvdebug::gQvCamLogLevel = qvdebug::kLevelInfo;
        qvdebug::gQvCamLogGroup = kAll;
        qvdebug::gQvCamOfflineLogLevel = kOff;
        qvdebug::gQvCamOfflineLogGroup = kAll;
        qvdebug::gQvCamDebugMask = 0;
        LogCapture::instance().reset();
    }

    static inline std::unique_ptr<qvtest::TempFolder> sRoot;
};

// All settings must be in place before the single log call, since the log point reads them when
// the line is logged. Each count is asserted before element 0 is read, and an exact count also
// catches a line delivered twice.
TEST_P(LogRouting, ReachesTheExpectedOutputs) {
    const Route& r = GetParam();
    qvdebug::gQvCamLogLevel = r.onlineLevel;
    qvdebug::gQvCamLogGroup = r.onlineGroups;
    qvdebug::gQvCamOfflineLogLevel = r.offlineLevel;
    qvdebug::gQvCamOfflineLogGroup = r.offlineGroups;
    qvdebug::gQvCamDebugMask = r.debugMask;
    LogCapture::instance().setCatchAnswer(r.catchAnswer);

    logAt(r.level);

    // The string is indexed by level: 3 is D, 4 is I, 5 is W and 6 is E. The three question marks
    // fill the unused places 0 to 2.
    const char letter = "???DIWE"[r.level];
    const auto caught = LogCapture::instance().catches();
    ASSERT_EQ(caught.size(), r.caught ? 1u : 0u);
    if (r.caught) {
        EXPECT_EQ(caught[0].group, qvdebug::kGroupOffline);
        EXPECT_EQ(caught[0].level, letter);
        EXPECT_EQ(caught[0].func, "logAt");
        EXPECT_EQ(caught[0].text, "[node][7] routed");
    }

    const auto printed = LogCapture::instance().androidLines();
    ASSERT_EQ(printed.size(), r.printed ? 1u : 0u);
    if (r.printed) {
        // The log point's levels have the same numbers as Android's priorities, debug 3 to error
        // 6, so they compare directly.
        EXPECT_EQ(printed[0].priority, r.level);
        EXPECT_EQ(printed[0].tag, "QvAlgoEngine");
    }

    const auto offline = LogCapture::instance().systemLogs();
    ASSERT_EQ(offline.size(), r.offline ? 1u : 0u);
    if (r.offline) {
        EXPECT_EQ(offline[0].group, qvdebug::kGroupOffline);
        EXPECT_EQ(offline[0].level, std::string(1, letter));
        EXPECT_EQ(offline[0].func, "logAt");
        EXPECT_EQ(offline[0].text, "[node][7] routed");
    }
}

// The row names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LogRouting, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(info.param.name);
                         });

// Runs fn with fd 2 sent to a file and answers what was written.
template <typename Fn>
std::string captureStderr(Fn fn) {
    const qvtest::TempFolder folder("qvlog_stderr");
    const std::string name = folder.path() + "/stderr";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << name;
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    fn();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(fd);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The host utilities' print functions (levels 2 info, 3 warning, 4 error)
// print online only where the online debug log would.
TEST(UtilsLogLine, HonoursTheOnlineLevelAndGroups) {
    struct Row {
        int level;
        int onlineLevel;
        uint32_t onlineGroups;
        bool printed;
    };
    // These functions count levels from 2, two below the log point's numbers. Level 3, a warning,
    // stands for 5: it passes the warning threshold but not the error threshold 6. The last row
    // clears bit 0x40, the group passed in the calls below.
    const Row rows[] = {
        {2, qvdebug::kLevelInfo, kAll, true},     {2, qvdebug::kLevelWarning, kAll, false},
        {3, qvdebug::kLevelWarning, kAll, true},  {4, qvdebug::kLevelError, kAll, true},
        {3, qvdebug::kLevelError, kAll, false},   {4, kOff, kAll, false},
        {4, qvdebug::kLevelError, ~0x40u, false},
    };
    // This test does not use the fixture, so it saves and restores the two globals itself.
    const int savedLevel = qvdebug::gQvCamLogLevel;
    const uint32_t savedGroups = qvdebug::gQvCamLogGroup;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.level) + " at " + std::to_string(r.onlineLevel));
        qvdebug::gQvCamLogLevel = r.onlineLevel;
        qvdebug::gQvCamLogGroup = r.onlineGroups;
        // Both functions run inside one capture while at most one line is expected, so the offline
        // function must write nothing to stderr.
        const std::string out = captureStderr([&] {
            __UtilsLog_PintOnline(r.level, 0x40, "LDC-PREVIEW", "F.cpp", 7, "[%s] line %d", "F.cpp", 7);
            __UtilsLog_PintOffline(r.level, 0x40, "LDC-PREVIEW", "F.cpp", 7, "[%s] line %d", "F.cpp", 7);
        });
        const std::string line = std::string(1, "IWE"[r.level - 2]) + " LDC-PREVIEW: [F.cpp] line 7\n";
        EXPECT_EQ(out, r.printed ? line : std::string());
    }
    qvdebug::gQvCamLogLevel = savedLevel;
    qvdebug::gQvCamLogGroup = savedGroups;
}

// Defined last: it renames the source file for the lines after it.
void logFromPlugin();

TEST(AndroidLine, PrefixThenMessageUnderTheTag) {
    LogCapture::instance().reset();
    const std::string out = captureStderr(logFromPlugin);
    std::ostringstream expected;
    // liblog's host format: tag, priority letter, date and time, pid, tid.
    expected << "QvAlgoEngine W [0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} +" << getpid() << " +"
             << syscall(SYS_gettid)
             << " OFFLINE plugins/offcamplugin/OffCamNode\\.cpp:321 logFromPlugin\\(\\)"
                "\\[Y2YSplitInstance1\\]\\[\\(nil\\)\\] in flush state, process failed!\n";
    // regex_match has to cover the whole text, so an additional line in the output fails the test
    // as well.
    EXPECT_TRUE(std::regex_match(out, std::regex(expected.str()))) << out;
}

}  // namespace

namespace {

// A log line as a plug-in source file would carry it.
void logFromPlugin() {
    const char* node = "Y2YSplitInstance1";
    // The host's C library prints a null pointer as "(nil)", which the expected line contains.
    void* self = nullptr;
#line 321 "plugins/offcamplugin/OffCamNode.cpp"
    QVLOGW(qvdebug::kGroupOffline, "[%s][%p] in flush state, process failed!", node, self);
}

}  // namespace

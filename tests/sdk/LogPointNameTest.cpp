// The log point's placed form: a line carries the place it is given, or
// by default its caller's, in the catch hook, the Android line and the
// offline log alike.
#include <android/log.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/SysPath.h"
#include "sdk/QvLog.h"

namespace {

using qvdebug::LogCapture;

class LogPointName : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRoot.made());
        qvplat::setSysRoot(mRoot.path());  // the offline log stays in the test's folder
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        qvdebug::gQvCamLogLevel = qvdebug::kLevelDebug;
        qvdebug::gQvCamOfflineLogLevel = qvdebug::kLevelDebug;
        qvdebug::gQvCamDebugMask = 1;
        LogCapture::instance().reset();
    }
    void TearDown() override {
        qvdebug::gQvCamLogLevel = qvdebug::kLevelInfo;
        qvdebug::gQvCamOfflineLogLevel = qvdebug::kLevelOff;
        qvdebug::gQvCamDebugMask = 0;
        LogCapture::instance().reset();
        qvplat::setSysRoot("");
    }

    qvtest::TempFolder mRoot{"qvlog_name"};
};

// A helper that logs a line of its caller's.
void logForCaller(int n, qvsdk::LogPlace place = {}) {
    QVLOGW_AT(place, qvdebug::kGroupOffline, "[%s] line %d", "node", n);
}

// The i-th line, at this level and with this text, carries the place on the
// catch hook, the Android line and the offline log.
void expectLine(size_t i, char level, const qvsdk::LogPlace& place, const std::string& text) {
    SCOPED_TRACE(level);
    const auto caught = LogCapture::instance().catches();
    const auto printed = LogCapture::instance().androidLines();
    const auto offline = LogCapture::instance().systemLogs();
    ASSERT_LT(i, caught.size());
    ASSERT_LT(i, printed.size());
    ASSERT_LT(i, offline.size());
    EXPECT_EQ(caught[i].level, level);
    EXPECT_EQ(caught[i].file, place.file);
    EXPECT_EQ(caught[i].line, place.line);
    EXPECT_EQ(caught[i].func, place.func);
    EXPECT_EQ(caught[i].text, text);
    const std::string tail = " " + std::string(place.file) + ":" + std::to_string(place.line) +
                             " " + place.func + "()" + text;
    ASSERT_GE(printed[i].text.size(), tail.size());
    EXPECT_EQ(printed[i].text.substr(printed[i].text.size() - tail.size()), tail);
    EXPECT_EQ(offline[i].level, std::string(1, level));
    EXPECT_EQ(offline[i].file, place.file);
    EXPECT_EQ(offline[i].line, place.line);
    EXPECT_EQ(offline[i].func, place.func);
    EXPECT_EQ(offline[i].text, text);
}

TEST_F(LogPointName, GivenPlaceIsCarriedOnEveryChannelAtEveryLevel) {
    const std::string file = "plugins/x/Helper.cpp";
    const std::string name = "prepareInput";
    const qvsdk::LogPlace place(file.c_str(), 77, name.c_str());
    QVLOGD_AT(place, qvdebug::kGroupOffline, "[%s] line %d", "node", 1);
    QVLOGI_AT(place, qvdebug::kGroupOffline, "[%s] line %d", "node", 2);
    QVLOGW_AT(place, qvdebug::kGroupOffline, "[%s] line %d", "node", 3);
    QVLOGE_AT(place, qvdebug::kGroupOffline, "[%s] line %d", "node", 4);

    ASSERT_EQ(LogCapture::instance().catches().size(), 4u);
    ASSERT_EQ(LogCapture::instance().androidLines().size(), 4u);
    ASSERT_EQ(LogCapture::instance().systemLogs().size(), 4u);
    const char letters[] = "DIWE";
    for (size_t i = 0; i < 4; ++i) {
        expectLine(i, letters[i], place, "[node] line " + std::to_string(i + 1));
    }
}

TEST_F(LogPointName, DefaultedPlaceIsTheCallersOnEveryChannel) {
    const int line = __LINE__ + 1;
    logForCaller(5);

    ASSERT_EQ(LogCapture::instance().catches().size(), 1u);
    ASSERT_EQ(LogCapture::instance().androidLines().size(), 1u);
    ASSERT_EQ(LogCapture::instance().systemLogs().size(), 1u);
    // The build's path-prefix mapping holds for the place's file.
    expectLine(0, 'W', qvsdk::LogPlace("tests/sdk/LogPointNameTest.cpp", line, __func__),
               "[node] line 5");
}

}  // namespace

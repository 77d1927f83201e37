// The log point's named and placed forms: a line carries the name, or the
// place, it is given, in the catch hook, the Android line and the offline
// log alike.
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

TEST_F(LogPointName, NamedFormCarriesTheGivenNameOnEveryChannel) {
    const std::string name = "prepareInput";
    const char* func = name.c_str();
    QVLOGD_AS(func, qvdebug::kGroupOffline, "[%s] line %d", "node", 1);
    QVLOGI_AS(func, qvdebug::kGroupOffline, "[%s] line %d", "node", 2);
    QVLOGW_AS(func, qvdebug::kGroupOffline, "[%s] line %d", "node", 3);
    QVLOGE_AS(func, qvdebug::kGroupOffline, "[%s] line %d", "node", 4);

    const auto caught = LogCapture::instance().catches();
    const auto printed = LogCapture::instance().androidLines();
    const auto offline = LogCapture::instance().systemLogs();
    ASSERT_EQ(caught.size(), 4u);
    ASSERT_EQ(printed.size(), 4u);
    ASSERT_EQ(offline.size(), 4u);
    const char letters[] = "DIWE";
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(letters[i]);
        const std::string text = "[node] line " + std::to_string(i + 1);
        EXPECT_EQ(caught[i].level, letters[i]);
        EXPECT_EQ(caught[i].func, name);
        EXPECT_EQ(caught[i].text, text);
        const std::string tail = " " + name + "()" + text;
        ASSERT_GE(printed[i].text.size(), tail.size());
        EXPECT_EQ(printed[i].text.substr(printed[i].text.size() - tail.size()), tail);
        EXPECT_EQ(offline[i].level, std::string(1, letters[i]));
        EXPECT_EQ(offline[i].func, name);
        EXPECT_EQ(offline[i].text, text);
    }
}

TEST_F(LogPointName, DefaultedPlaceIsTheCallersOnEveryChannel) {
    const int line = __LINE__ + 1;
    logForCaller(5);
    const std::string func = __func__;

    // The build's path-prefix mapping holds for the place's file.
    const std::string file = "tests/sdk/LogPointNameTest.cpp";
    const auto caught = LogCapture::instance().catches();
    const auto printed = LogCapture::instance().androidLines();
    const auto offline = LogCapture::instance().systemLogs();
    ASSERT_EQ(caught.size(), 1u);
    ASSERT_EQ(printed.size(), 1u);
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_EQ(caught[0].file, file);
    EXPECT_EQ(caught[0].line, line);
    EXPECT_EQ(caught[0].func, func);
    EXPECT_EQ(caught[0].text, "[node] line 5");
    const std::string tail = " " + file + ":" + std::to_string(line) + " " + func + "()[node] line 5";
    ASSERT_GE(printed[0].text.size(), tail.size());
    EXPECT_EQ(printed[0].text.substr(printed[0].text.size() - tail.size()), tail);
    EXPECT_EQ(offline[0].file, file);
    EXPECT_EQ(offline[0].line, line);
    EXPECT_EQ(offline[0].func, func);
    EXPECT_EQ(offline[0].text, "[node] line 5");
}

}  // namespace

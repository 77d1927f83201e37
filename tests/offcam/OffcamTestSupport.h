// What every offline test shares: tag lookups and small metadata, the node's
// log lines, frame descriptions, the settings sandbox and the node's
// bookkeeping as text. Only host headers here, so the deliverable's tests can
// use it as well as the ones built from the plug-in's objects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QvMetadata.h"
#include "QvaTypes.h"
#include "TempFolder.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/SysPath.h"

namespace offcamtest {

inline uint32_t tagId(const char* name) {
    uint32_t id = 0;
    QvMetadata::getTagFromName(name, &id);
    return id;
}

inline void setInt(QvMetadata& m, const char* name, int32_t value) {
    m.update(tagId(name), &value, 1);
}

// A non-empty container (the node skips empty ones).
inline std::shared_ptr<QvMetadata> makeMeta(int32_t orientation = 90) {
    auto m = std::make_shared<QvMetadata>(false);
    setInt(*m, "velora.device.orientation", orientation);
    return m;
}

// A request's metadata as the split node wants it: one input frame.
inline std::shared_ptr<QvMetadata> oneInputMeta() {
    auto m = std::make_shared<QvMetadata>(false);
    setInt(*m, "velora.multiframe.inputNum", 1);
    return m;
}

// "[name][0x...]" as the node's lines start.
inline std::string nodePrefix(const std::string& name, const void* node) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "[%p]", node);
    return "[" + name + "]" + buf;
}

inline size_t countLines(char level, const std::string& text) {
    size_t n = 0;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        n += (line.level == level && line.text == text) ? 1 : 0;
    }
    return n;
}

// The functions that logged a line at this level starting with this text, in
// the order of the lines.
inline std::vector<std::string> loggingFunctions(char level, const std::string& textStart) {
    std::vector<std::string> funcs;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        if (line.level == level && line.text.rfind(textStart, 0) == 0) funcs.push_back(line.func);
    }
    return funcs;
}

// Where the lines at this level starting with this text were logged, as
// "<file> <function>", in the order of the lines.
inline std::vector<std::string> loggingPlaces(char level, const std::string& textStart) {
    std::vector<std::string> places;
    for (const auto& line : qvdebug::LogCapture::instance().catches()) {
        if (line.level == level && line.text.rfind(textStart, 0) == 0) {
            places.push_back(line.file + " " + line.func);
        }
    }
    return places;
}

// The sources of a base's operations that run the shared request steps.
struct StepFiles {
    const char* request;           // processRequest
    const char* lateBuffer;        // requestStreamBufferCb
    const char* lateBufferNotice;  // preRequestStreamBufferCb
};

// The lines the request steps both offline bases share log, each expected
// once and from the operation it runs for, in that operation's file, after:
// a null request to a node ("[name][%p]" nullPrefix); a first request
// without a sensor mode to a manual raw node "BayerRaw2YuvInstance0"
// (rawPrefix) whose camera follows it; late-buffer asks without a node
// (frame 30, stream 2), for the raw node's flushed frame 31 and, served with
// a 32x16 image of format 35, for the raw node's frame 32 on stream 0;
// output-buffer notices without a node (stream 2) and from the raw node
// (stream 3), image "out".
inline void expectSharedStepLines(const StepFiles& files, const std::string& nullPrefix,
                                  const std::string& rawPrefix) {
    const std::string request = std::string(files.request) + " processRequest";
    const std::string late = std::string(files.lateBuffer) + " requestStreamBufferCb";
    const std::string notice = std::string(files.lateBufferNotice) + " preRequestStreamBufferCb";
    const struct {
        char level;
        std::string textStart;
        const std::string& place;
    } lines[] = {
        {'E', nullPrefix + " request is NULL", request},
        {'I', "[BayerRaw2YuvInstance0] sensorControlMode -1, lastSensorControlMode 0", request},
        {'I', "[INPUTINFO][BayerRaw2YuvInstance0] InputPortId:0 ", request},
        {'I', "[OUTPUTINFO][BayerRaw2YuvInstance0] OutputPortId:0 ", request},
        {'E', "frame:30 stream:2 request output buffer failed, due to ", late},
        {'E', rawPrefix + " in flush state, frame 31 request output buffer failed!", late},
        {'I', rawPrefix + " frame:32 stream:0 get output buffer", late},
        {'I', rawPrefix + " frame:32 output:0 32x16, fmt=35, ", late},
        {'E', "imageName:out stream:2 request output buffer failed, due to null pluginptr!", notice},
        {'I', rawPrefix + " imageName:out stream:3 prerequest output buffer", notice},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(loggingPlaces(line.level, line.textStart), std::vector<std::string>{line.place})
            << line.textStart;
    }
}

inline QvaFrameInfo frame(uint32_t format, uint32_t width, uint32_t height, uint32_t cameraId = 0) {
    QvaFrameInfo f;
    f.format = format;
    f.width = width;
    f.height = height;
    f.cameraId = cameraId;
    f.stride = width;
    f.scanline = height;
    return f;
}

// A fresh temporary folder to serve as the system root; with `settings` its
// offline settings file holds them, null: no file. Not made() when the folder
// could not be made.
inline qvtest::TempFolder makeSettingsRoot(const char* settings, const std::string& prefix) {
    qvtest::TempFolder root(prefix);
    if (root.made() && settings != nullptr) {
        const std::filesystem::path conf = std::filesystem::path(root.path()) / "vendor/etc/camera/velora";
        std::filesystem::create_directories(conf);
        std::ofstream(conf / "chiofflinesetting.json") << settings;
    }
    return root;
}

// The system root of the whole test program: such a folder, set before the
// first test and removed after the last.
class SettingsRoot : public ::testing::Environment {
public:
    SettingsRoot(const char* settings, const std::string& prefix) : mRoot(makeSettingsRoot(settings, prefix)) {}

    void SetUp() override {
        ASSERT_TRUE(mRoot.made());
        qvplat::setSysRoot(mRoot.path());
        qvdebug::LogCapture::instance();
    }
    void TearDown() override {
        qvplat::setSysRoot("");
        mRoot.remove();
    }

private:
    qvtest::TempFolder mRoot;
};

inline uint32_t frameOf(uint32_t frame) { return frame; }
template <class V>
uint32_t frameOf(const std::pair<const uint32_t, V>& entry) {
    return entry.first;
}

// "<label> f1 f2 ..." over frame numbers, or a map keyed by them; the node's
// bookkeeping reads as one comparable text of these.
template <class Frames>
std::string listed(const char* label, const Frames& frames) {
    std::string s = label;
    for (const auto& f : frames) s += " " + std::to_string(frameOf(f));
    return s;
}

}  // namespace offcamtest

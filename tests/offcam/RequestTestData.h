// Requests, images and metadata as the request-road tests build them, and
// the process's settings sandbox. Nothing here needs the node's code, so the
// deliverable's tests use it too.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "QvExifIntf.h"
#include "QvMetadata.h"
#include "QvaTypes.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/SysPath.h"
#include "qvtest/Images.h"

namespace reqtest {

constexpr auto kWait = std::chrono::milliseconds(5000);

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

// Settings of the whole process: "resize_lsc" on, read from a sandbox root.
class SettingsRoot : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/qv_request_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        const std::filesystem::path conf = std::filesystem::path(mRoot) / "vendor/etc/camera/velora";
        std::filesystem::create_directories(conf);
        std::ofstream(conf / "chiofflinesetting.json") << R"({"resize_lsc": true})";
        qvplat::setSysRoot(mRoot);
        qvdebug::LogCapture::instance();
    }
    void TearDown() override {
        qvplat::setSysRoot("");
        std::filesystem::remove_all(mRoot);
    }

private:
    std::string mRoot;
};

struct Shape {
    uint32_t inputFormat = qvtest::kFormatYUV420;
    uint32_t outputFormat = qvtest::kFormatYUV420;
    uint32_t outputPort = 0;
    bool outputHasBuffer = true;
    bool outputHasMeta = true;
    int32_t inputNum = 1;  // 0: tag absent
};

// An image with memory and a handle, as a host hands it over.
inline ImageParams hostImage(qvtest::ImageStore& store, uint32_t format, uint32_t width = 64,
                             uint32_t height = 48) {
    ImageParams image = store.make({format, width, height}, 0x10);
    image.phHandle = image.plane[0];
    image.pBuffer = image.plane[0];
    image.fd[0] = 5;
    return image;
}

inline ProcessRequestInfo makeRequest(qvtest::ImageStore& store, uint32_t frame,
                                      const Shape& shape = Shape()) {
    ProcessRequestInfo req;
    req.frameNum = frame;
    req.fwkFrameNum = frame + 100;
    req.timeStamp = 1000000LL * frame + 7;
    ImageParams in = hostImage(store, shape.inputFormat);
    in.pMetadata = makeMeta();
    if (shape.inputNum != 0) setInt(*in.pMetadata, "velora.multiframe.inputNum", shape.inputNum);
    req.inputs[0].push_back(in);
    ImageParams out = hostImage(store, shape.outputFormat);
    if (!shape.outputHasBuffer) out.pBuffer = nullptr;
    if (shape.outputHasMeta) out.pMetadata = makeMeta(180);
    req.outputs[shape.outputPort].push_back(out);
    req.metadata = in.pMetadata;
    return req;
}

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

// "key=value" pairs of a committed record, in their order.
inline std::string describe(const QvExifMgr::ExifRecord& r) {
    std::string s = r.name + "@" + std::to_string(r.timeStamp) + ":";
    for (const auto& e : r.entries) {
        s += " " + e.key + "=";
        if (const int* i = std::get_if<int>(&e.value)) {
            s += std::to_string(*i);
        } else {
            s += "'" + std::get<std::string>(e.value) + "'";
        }
    }
    return s;
}

}  // namespace reqtest

// A minimal offline node over the base, for the session tests: it reaches
// the base's protected state and pins the hooks the session code calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "qvdebug/LogCapture.h"

namespace sessiontest {

class TestNode : public OfflineCamBase {
public:
    struct BppCall {
        uint32_t format;
        std::shared_ptr<QvMetadata> meta;
        bool isPreProcess;
    };

    void onInitialization() override {}
    bool needEnable(QvaParams&) override { return false; }
    bool isGainMapProcessor() override { return gainMap; }
    // Bits per pixel follow the format, so the template shows which answer
    // went where.
    uint8_t getBpp(uint32_t format, std::shared_ptr<QvMetadata> meta, bool isPreProcess) override {
        std::lock_guard<std::mutex> guard(hookLock);
        bppCalls.push_back({format, meta, isPreProcess});
        return static_cast<uint8_t>(format + 1);
    }

    using OfflineCamBase::onProcessRequest;

    const adapter::PostProcCreateParams& createParams() const { return mCreateParams; }
    uint8_t appModule() const { return mAppModule; }
    std::shared_ptr<QvMetadata> sessionMeta() const { return mSessionMeta; }
    const PreProcessInfo& savedPreProcessInfo() const { return mSavedPreProcessInfo; }
    void setFlushing() { mFlushing.store(true); }
    bool flushing() const { return mFlushing.load(); }
    void markFlushed(uint32_t frame) { mFlushedFrames.insert(frame); }
    bool isMarkedFlushed(uint32_t frame) const { return mFlushedFrames.count(frame) != 0; }
    std::vector<uint32_t> finished() const {
        return std::vector<uint32_t>(mFinishedFrames.begin(), mFinishedFrames.end());
    }

    bool gainMap = false;
    std::mutex hookLock;
    std::vector<BppCall> bppCalls;
};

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

}  // namespace sessiontest

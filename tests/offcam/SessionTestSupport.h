// A minimal offline node over the base, for the session tests: it reaches
// the base's protected state and pins the hooks the session code calls.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OffcamTestSupport.h"
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"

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

using offcamtest::countLines;
using offcamtest::frame;
using offcamtest::nodePrefix;

}  // namespace sessiontest

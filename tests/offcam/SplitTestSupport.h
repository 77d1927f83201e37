// The split node as the enable, leaf, in-place and flush tests drive it: the
// real leaf, with the base's bookkeeping in reach and a few hooks recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OffcamTestSupport.h"
#include "QvMetadata.h"
#include "offcamplugin/yuv2yuv/yuvsplit/YuvSplitPlugin.h"

namespace splittest {

// Runs the real split leaf while tests steer it and look inside. Some overrides count a call and
// pass it on, leaving the leaf's behaviour as it is; others replace the leaf's answer with a
// recorded or preset one. Tests set the switches first, drive the node, then read the recordings
// and the base's state. Nothing here takes a lock, so read them only while no call into the node
// is running.
class SplitNode : public YuvSplitPlugin {
public:
    using OfflineCamBase::finalizeInplaceRequest;
    using OfflineCamBase::onProcessRequest;

    bool needEnableForSDK(QvaParams& params) override {
        ++sdkHookCalls;
        return YuvSplitPlugin::needEnableForSDK(params);
    }
    void customizeNodeOutBufferFormats(PortFormats& out, const PortFormats& in,
                                       const PortFormats& other,
                                       const qvalgo2::customizeOutExtend& extend) override {
        ++formatHookCalls;
        YuvSplitPlugin::customizeNodeOutBufferFormats(out, in, other, extend);
    }
    int validateRequest(ProcessRequestInfoV2* request) override {
        // With acceptInPlace set, the leaf's own checks are skipped and the request is accepted as
        // it is.
        return acceptInPlace ? 0 : YuvSplitPlugin::validateRequest(request);
    }
    using YuvSplitPlugin::validateRequest;
    void simulationForASDDump(AiSceneClsResult* result, char* path) override {
        // Both arguments are copied, the path into a std::string, so the record stays valid after
        // the caller's buffers are gone.
        asdDumps.push_back({*result, path});
    }
    bool simulationForASDRead(AiSceneClsResult* result, char* path) override {
        asdReadPath = path;
        // On a false answer the caller's result stays untouched, so asdReadValue matters only
        // together with asdReadAnswer.
        if (asdReadAnswer) *result = asdReadValue;
        return asdReadAnswer;
    }
    void onInplaceRequestDone(std::shared_ptr<QvMetadata> meta, uint32_t frameNum, uint32_t,
                              int64_t) override {
        // The record shares ownership of the metadata, which keeps the container alive for later
        // checks.
        inPlaceDone.push_back({meta, frameNum});
    }
    void dumpOutputBuffer(uint32_t, PortImages&) override { ++outputDumps; }
    bool isBypassRequest(std::shared_ptr<QvMetadata>) override { return bypass; }
    void updateIPECountInfoToQvhal() override { ++resourceReports; }

    adapter::PostProcCreateParams& createParams() { return mCreateParams; }
    bool flushing() const { return mFlushing.load(); }
    bool sessionCreated() const { return mSessionCreated.load(); }
    // These accessors return the live containers by reference, so a test can seed state as well as
    // read it, and a change here changes what the node sees.
    std::set<uint32_t>& flushedFrames() { return mFlushedFrames; }
    std::set<uint32_t>& inProcessFrames() { return mInProcessFrames; }
    std::deque<uint32_t>& finishedFrames() { return mFinishedFrames; }
    std::map<uint32_t, OffRequestInfo>& records() { return mOffRequestInfoMap; }
    std::map<uint32_t, std::shared_ptr<QvMetadata>>& largerOutMeta() { return mLargerOutMeta; }

    // What a request may leave behind, as one comparable text.
    std::string bookkeeping() const {
        using offcamtest::listed;
        // Each container has its own label, and the flushing mark appears only while the flag is
        // set. Comparing the text from before and after a request thus shows in one check what it
        // left behind.
        return listed("records:", mOffRequestInfoMap) + listed(" flushed:", mFlushedFrames) +
               listed(" inProcess:", mInProcessFrames) + listed(" finished:", mFinishedFrames) +
               listed(" outMeta:", mLargerOutMeta) + (mFlushing.load() ? " flushing" : "");
    }

    struct AsdDump {
        AiSceneClsResult result;
        std::string path;
    };
    struct InPlaceDone {
        std::shared_ptr<QvMetadata> meta;
        uint32_t frameNum;
    };

    int sdkHookCalls = 0;
    int formatHookCalls = 0;
    bool acceptInPlace = false;
    bool bypass = false;
    std::vector<AsdDump> asdDumps;
    std::string asdReadPath;
    bool asdReadAnswer = false;
    AiSceneClsResult asdReadValue;
    std::vector<InPlaceDone> inPlaceDone;
    int outputDumps = 0;
    int resourceReports = 0;
};

using offcamtest::countLines;
using offcamtest::frame;
using offcamtest::nodePrefix;
using offcamtest::tagId;

inline void setInt(QvMetadata& m, const char* name, std::vector<int32_t> values) {
    m.update(tagId(name), values.data(), values.size());
}

inline void setByte(QvMetadata& m, const char* name, uint8_t value) {
    m.update(tagId(name), &value, 1);
}

}  // namespace splittest

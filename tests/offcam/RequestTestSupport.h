// The split node as the request-road tests drive it: the real leaf, with the
// base's bookkeeping in reach and the hooks of the finish recorded (they run
// on the adapter's threads too); and the fixture around it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PluginPerfLockManager.h"
#include "QvExifIntf.h"
#include "QvMetadata.h"
#include "RequestTestData.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "offcamplugin/yuv2yuv/yuvsplit/YuvSplitPlugin.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace reqtest {

// Most overrides record their arguments under hookLock and then forward to YuvSplitPlugin, so the
// real leaf still runs. updateExifInfo, onProcessRequestDone and resizeLensShadingMap record
// without forwarding. The lock is dropped before each forwarding call, so leaf code never runs
// with hookLock held.
class RequestNode : public YuvSplitPlugin {
public:
    using OfflineCamBase::finalizeProcess;

    void onInitialization() override {
        YuvSplitPlugin::onInitialization();
        // Applied after the leaf's own initialization so that this value wins. It has to be set
        // before initialize().
        if (modeType != 0) mCreateParams.modeType = modeType;
    }
    // A leaf whose validation lets every request through reaches the
    // base's own refusals.
    int validateRequest(ProcessRequestInfo* request) override {
        return acceptAnyRequest ? 0 : YuvSplitPlugin::validateRequest(request);
    }
    void updateExifInfo(adapter::PostProcProcessParams& params, std::shared_ptr<QvMetadata> outMeta,
                        std::shared_ptr<QvMetadata> inputMeta, QvExifMgr::QvExifIntf& exif) override {
        // Leaves a recognisable entry in the record, which reqtest::describe prints as " hook=7"
        // once the record is committed.
        exif.update<int>("hook", 7);
        std::lock_guard<std::mutex> guard(hookLock);
        exifOutMeta.push_back(outMeta);
        (void)params;
        (void)inputMeta;
    }
    void updateOutputMetadata(OffRequestInfo& info) override {
        {
            // Looks up the delayed images before the leaf's update runs, and the block ends first
            // because a shared_mutex must not be locked again by the thread that holds it. The
            // order here is delay mutex, then hookLock; taking them the other way round elsewhere
            // could deadlock.
            std::shared_lock<std::shared_mutex> look(mDelayOutPutBufferMutex);
            auto it = mDelayOutPutBufferInfo.find(info.frameNum);
            std::lock_guard<std::mutex> guard(hookLock);
            finishedOutMeta.push_back(info.pOutPutMeta);
            // Pushed together with finishedOutMeta, so the same index in both vectors belongs to
            // the same finish. A frame without delayed images adds an empty vector, which keeps
            // them aligned.
            delayedAtFinish.push_back(it != mDelayOutPutBufferInfo.end() ? it->second
                                                                         : std::vector<ImageParams>());
        }
        YuvSplitPlugin::updateOutputMetadata(info);
    }
    int onProcessRequestDone(ProcessRequestInfo* request) override {
        {
            std::lock_guard<std::mutex> guard(hookLock);
            doneFrames.push_back(request->frameNum);
        }
        // Called after the block above has released hookLock, so the callback may take it and will
        // already find its frame in doneFrames.
        if (afterDone) afterDone(request->frameNum);
        return 0;
    }
    void dumpInputBuffer(uint32_t frameNum, PortImages& inputs, uint32_t port, int index) override {
        {
            std::lock_guard<std::mutex> guard(hookLock);
            inputDumps.push_back({frameNum, port, index});
        }
        YuvSplitPlugin::dumpInputBuffer(frameNum, inputs, port, index);
    }
    void dumpOutputBuffer(uint32_t frameNum, PortImages& outputs) override {
        {
            std::lock_guard<std::mutex> guard(hookLock);
            outputDumps.push_back({frameNum, outputs});
        }
        YuvSplitPlugin::dumpOutputBuffer(frameNum, outputs);
    }
    void resizeLensShadingMap(std::shared_ptr<QvMetadata>, uint32_t frameNum, uint32_t, int64_t) override {
        std::lock_guard<std::mutex> guard(hookLock);
        lscResizes.push_back(frameNum);
    }
    // Runs after the frame was let start and before it reaches the pipeline.
    void processMotionInfo(PortImages& inputs) override {
        // The value is not consumed: every request that passes here while it is set inserts that
        // frame number again, even if the request is for another frame.
        if (flushBeforePipeline) {
            std::lock_guard<std::mutex> guard(mFlushLock);
            mFlushedFrames.insert(*flushBeforePipeline);
        }
        YuvSplitPlugin::processMotionInfo(inputs);
    }

    void markFlushed(uint32_t frame) {
        std::lock_guard<std::mutex> guard(mFlushLock);
        mFlushedFrames.insert(frame);
    }
    void setFlushing(bool on) { mFlushing.store(on); }
    bool isMarkedFlushed(uint32_t frame) {
        std::lock_guard<std::mutex> guard(mFlushLock);
        return mFlushedFrames.count(frame) != 0;
    }
    // Plants a record without sending a request; one already stored under the same frameNum is
    // overwritten.
    void storeRecord(const OffRequestInfo& record) {
        std::lock_guard<std::mutex> guard(mRequestInfoLock);
        mOffRequestInfoMap[record.frameNum] = record;
    }

    // What requests may leave behind, as one comparable text.
    std::string bookkeeping() {
        using offcamtest::listed;
        // The three locks are taken one after another, never nested, so the text is not a single
        // snapshot while requests are running. Compare it once the adapter is idle; an empty
        // record map gives just "records:" before " flushed:".
        std::string s;
        {
            std::lock_guard<std::mutex> guard(mRequestInfoLock);
            s = listed("records:", mOffRequestInfoMap);
        }
        {
            std::lock_guard<std::mutex> guard(mFlushLock);
            s += listed(" flushed:", mFlushedFrames) + listed(" inProcess:", mInProcessFrames) +
                 listed(" finished:", mFinishedFrames);
        }
        std::lock_guard<std::mutex> guard(mOutputMetaLock);
        return s + listed(" outMeta:", mLargerOutMeta);
    }

    // Because 0 means "leave alone", mode 0 cannot be forced through this field.
    uint32_t modeType = 0;  // 0: the leaf's own
    bool acceptAnyRequest = false;
    // Runs on the finishing thread at the end of a request's hooks, no lock
    // held; set before the first request.
    std::function<void(uint32_t frame)> afterDone;
    std::optional<uint32_t> flushBeforePipeline;

    // Guards the recording vectors below, which finishing threads may still be appending to; hold
    // it when reading them before the adapter is idle.
    std::mutex hookLock;
    std::vector<std::shared_ptr<QvMetadata>> exifOutMeta;
    std::vector<std::shared_ptr<QvMetadata>> finishedOutMeta;
    std::vector<std::vector<ImageParams>> delayedAtFinish;
    std::vector<uint32_t> doneFrames;
    struct OutputDump {
        uint32_t frame;
        PortImages outputs;
    };
    std::vector<OutputDump> outputDumps;
    struct InputDump {
        uint32_t frame;
        uint32_t port;
        int index;
        bool operator==(const InputDump& o) const {
            return frame == o.frame && port == o.port && index == o.index;
        }
    };
    std::vector<InputDump> inputDumps;
    std::vector<uint32_t> lscResizes;
};

// The delayed images recorded for a frame (all nodes), empty when none.
inline std::vector<ImageParams> delayedImages(uint32_t frame) {
    // The map is keyed by frame number alone, so nodes using the same number share an entry. The
    // result is copied while the lock is held.
    std::shared_lock<std::shared_mutex> look(OfflineCamBase::mDelayOutPutBufferMutex);
    auto it = OfflineCamBase::mDelayOutPutBufferInfo.find(frame);
    return it != OfflineCamBase::mDelayOutPutBufferInfo.end() ? it->second : std::vector<ImageParams>();
}

// The map is static and outlives any node, so entries would otherwise carry over into the next
// test.
inline void clearDelayedImages() {
    std::unique_lock<std::shared_mutex> guard(OfflineCamBase::mDelayOutPutBufferMutex);
    OfflineCamBase::mDelayOutPutBufferInfo.clear();
}

// A node of the split leaf over a recording host, the adapter stand-in and
// the process-wide recorders, all cleared per test.
class RequestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        offcamadapter::resetAll();
        QvExifMgr::clearCommittedRecords();
        qvalgo2::resetPerfLockStats();
        clearDelayedImages();
        qvdebug::LogCapture::instance().reset();
        host.setProcTime(42);
        // Late buffers: real memory, with metadata of their own.
        host.setOutputBufferHandler([this](const std::string&, uint32_t stream, ImageParams* out) {
            // The handler can run on several threads at once, and they all share this store.
            std::lock_guard<std::mutex> guard(storeLock);
            *out = hostImage(store, qvtest::kFormatYUV420, 32, 16);
            // The stream number goes into the metadata, and 32x16 differs from hostImage's default
            // 64x48, so a test can tell a late buffer and its stream from a request's own image.
            out->pMetadata = makeMeta(static_cast<int32_t>(stream));
            return 0;
        });
    }
    void TearDown() override { offcamadapter::resetAll(); }

    // A failed ASSERT_EQ returns only from this helper; the calling test carries on unless it
    // checks for a fatal failure.
    void init(RequestNode& n, const std::string& name = "Y2YSplitInstance0", uint32_t opMode = 0x8001,
              uint32_t processMode = 0, uint32_t fwkCamera = 0, uint32_t nullWords = 0) {
        CreateInfo ci = qvtest::makeCreateInfo(name, opMode, processMode);
        ci.frameworkCameraId = fwkCamera;
        ASSERT_EQ(n.initialize(&ci, host.nodeInterface(nullWords)), 0);
    }

    static void* key(RequestNode& n) { return static_cast<OfflineCamBase*>(&n); }

    size_t requestsDone(uint32_t frame) {
        size_t c = 0;
        for (const auto& e : host.events()) {
            // Adds 1 for each matching event, so a repeated notification shows up as 2. Nodes
            // sharing this host are counted together.
            c += e.call == qvtest::HostCall::RequestDone && e.frameNum == frame;
        }
        return c;
    }

    qvtest::FakeHost host;
    std::mutex storeLock;
    qvtest::ImageStore store;
    // Declared last and so destroyed first, while the host and the image store it was used with
    // are still alive.
    RequestNode node;
};

}  // namespace reqtest

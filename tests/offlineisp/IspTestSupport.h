// A test leaf of the offline ISP base and the fixture around it. The leaf
// runs the base's own request road, preparation, output metadata update and
// dumps; it answers a few hooks (validation, bypass, sorting, bits per pixel,
// the dump switch), records what the road hands its hooks and opens the
// base's bookkeeping to the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../offcam/OffcamTestSupport.h"
#include "QvExifIntf.h"
#include "QvMetadata.h"
#include "TempFolder.h"
#include "adapter/QcomPostProcInfo.h"
#include "offlinefeature/OfflineFeatureControl.h"
#include "offlineisp/base/OfflineISPBase.h"
#include "qvdebug/LogCapture.h"
#include "qvtest/FakeHost.h"
#include "qvplat/SysPath.h"
#include "qvtest/Images.h"

namespace isptest {

using offcamtest::countLines;
using offcamtest::expectSharedStepLines;
using offcamtest::nodePrefix;
using offcamtest::setInt;
using offcamtest::tagId;

// A non-empty container carrying the request's input count.
inline std::shared_ptr<QvMetadata> inputMeta(int32_t inputNum = 1) {
    auto m = std::make_shared<QvMetadata>(false);
    setInt(*m, "velora.multiframe.inputNum", inputNum);
    return m;
}

inline std::shared_ptr<QvMetadata> someMeta(int32_t orientation = 90) {
    return offcamtest::makeMeta(orientation);
}

inline QvaFrameInfo frameInfo(uint32_t format, uint32_t width, uint32_t height, uint32_t cameraId = 0) {
    return offcamtest::frame(format, width, height, cameraId);
}

inline std::vector<ImageParams> delayedImages(uint32_t frame) {
    std::shared_lock<std::shared_mutex> look(OfflineISPBase::mDelayOutPutBufferMutex);
    auto it = OfflineISPBase::mDelayOutPutBufferInfo.find(frame);
    return it != OfflineISPBase::mDelayOutPutBufferInfo.end() ? it->second : std::vector<ImageParams>();
}

class TestIspNode : public OfflineISPBase {
public:
    using OfflineISPBase::finalProcess;
    using OfflineISPBase::onProcessRequest;
    // The session the node would confirm now (tests that call the steps).
    int onProcessRequest(uint32_t frameNum, uint32_t inputNum, uint32_t outputNum) {
        void* session = nullptr;
        return OfflineISPBase::onProcessRequest(frameNum, inputNum, outputNum, session);
    }

    void onInitialization() override { ++initializations; }
    bool needEnable(QvaParams&) override { return true; }
    int validateRequest(ProcessRequestInfo*) override { return acceptRequests ? 0 : -1; }
    int validateRequest(ProcessRequestInfoV2* r) override {
        return acceptInPlace ? 0 : OfflineISPBase::validateRequest(r);
    }
    bool isBypassRequest(std::shared_ptr<QvMetadata> meta) override {
        return bypass || OfflineISPBase::isBypassRequest(meta);
    }
    uint8_t getBpp(uint32_t format, std::shared_ptr<QvMetadata>, bool) override {
        return format == qvtest::kFormatP010 ? 10 : 8;
    }

    bool needSortInputBuffer() override { return sortInputs; }
    bool needDump() override { return dumps; }
    int preProcess(PreProcessInfo info) override {
        lastModeAtPreProcess.push_back(mLastSensorControlMode);
        return OfflineISPBase::preProcess(std::move(info));
    }
    // Called right after the request is described for the library.
    bool checkFormatConversion(uint32_t inputFormat, uint32_t outputFormat) override {
        if (afterPrepare) afterPrepare();
        return OfflineISPBase::checkFormatConversion(inputFormat, outputFormat);
    }
    // Called between the frame's admission and its library call.
    void updateSessionMetaFromInput(std::shared_ptr<QvMetadata> session,
                                    std::shared_ptr<QvMetadata> input) override {
        if (beforeProcess) beforeProcess();
        OfflineISPBase::updateSessionMetaFromInput(std::move(session), std::move(input));
    }

    // Recorded hooks, each the base's own road around them.
    // The output metadata update reaches here with the frame's entry.
    bool needUpdateISOMetadata(std::shared_ptr<QvMetadata> meta) override {
        finishedOutMeta.push_back(meta);
        return false;
    }
    // What the delayed-output map held for the frame when its output was
    // dumped, and the outputs the base's dump left behind.
    void dumpOutputBuffer(uint32_t frameNum, PortImages& outputs) override {
        delayedAtDump.push_back(delayedImages(frameNum));
        OfflineISPBase::dumpOutputBuffer(frameNum, outputs);
        dumpedOutputs.push_back(outputs);
    }
    void updateSensorInfo(ProcessRequestInfo* request) override {
        sensorInfoFrames.push_back(request->frameNum);
    }
    void updateExifInfo(PostProcProcessParams&, std::shared_ptr<QvMetadata> outMeta,
                        std::shared_ptr<QvMetadata> inputMeta, QvExifMgr::QvExifIntf& exif) override {
        exif.update<int>("hook", 1);
        exifResultMeta.push_back(outMeta);
        exifInputMeta.push_back(inputMeta);
    }
    void updateIPECountInfoToQvhal() override {
        if (onReport) onReport();
        OfflineISPBase::updateIPECountInfoToQvhal();
    }
    int onProcessRequestDone(ProcessRequestInfo* request) override {
        doneFrames.push_back(request->frameNum);
        return 0;
    }
    void onInplaceRequestDone(std::shared_ptr<QvMetadata>, uint32_t frameNum, uint32_t,
                              int64_t) override {
        inPlaceDoneFrames.push_back(frameNum);
    }

    // ---- the base's state ----
    void* session() const { return mPostProc.load(); }
    const PostProcCreateParams& createParams() const { return mCreateParams; }
    std::shared_ptr<QvMetadata> sessionSettings() const { return m_pSessionSettings; }
    uint8_t appModule() const { return mAppModule; }
    int32_t lastSensorMode() const { return mLastSensorControlMode; }
    bool flushing() const { return mFlushing.load(); }
    void markInProcess(uint32_t frame) {
        std::lock_guard<std::mutex> guard(mFlushLock);
        mInProcessFrames.insert(frame);
    }
    void markFinished(uint32_t frame) {
        std::lock_guard<std::mutex> guard(mFlushLock);
        recordFinishedLocked(frame);
    }
    std::vector<uint32_t> flushed() {
        std::lock_guard<std::mutex> guard(mFlushLock);
        return {mFlushedFrames.begin(), mFlushedFrames.end()};
    }
    std::vector<uint32_t> inProcess() {
        std::lock_guard<std::mutex> guard(mFlushLock);
        return {mInProcessFrames.begin(), mInProcessFrames.end()};
    }
    std::vector<uint32_t> finished() {
        std::lock_guard<std::mutex> guard(mFlushLock);
        return {mFinishedFrames.begin(), mFinishedFrames.end()};
    }
    bool hasOutputMeta(uint32_t frame) {
        std::lock_guard<std::mutex> guard(mOutputMetaLock);
        return mOutputMeta.count(frame) != 0;
    }
    std::shared_ptr<QvMetadata> outputMeta(uint32_t frame) {
        std::lock_guard<std::mutex> guard(mOutputMetaLock);
        auto it = mOutputMeta.find(frame);
        return it != mOutputMeta.end() ? it->second : nullptr;
    }
    void setOutputMeta(uint32_t frame, std::shared_ptr<QvMetadata> meta) {
        std::lock_guard<std::mutex> guard(mOutputMetaLock);
        mOutputMeta[frame] = std::move(meta);
    }

    bool acceptRequests = true;
    bool acceptInPlace = false;
    bool bypass = false;
    bool sortInputs = false;  // by the anchor order of the images' metadata
    bool dumps = false;
    int initializations = 0;
    std::function<void()> afterPrepare;
    std::function<void()> beforeProcess;
    std::function<void()> onReport;  // runs as the node reports its resource use
    std::vector<int32_t> lastModeAtPreProcess;
    std::vector<std::shared_ptr<QvMetadata>> finishedOutMeta;
    std::vector<std::vector<ImageParams>> delayedAtDump;
    std::vector<PortImages> dumpedOutputs;
    std::vector<uint32_t> sensorInfoFrames;
    std::vector<std::shared_ptr<QvMetadata>> exifResultMeta;
    std::vector<std::shared_ptr<QvMetadata>> exifInputMeta;
    std::vector<uint32_t> doneFrames;
    std::vector<uint32_t> inPlaceDoneFrames;
};

// A node over a recording host, the library stand-in and the process-wide
// recorders, all cleared per test; dumps go under a folder of the test's own.
class IspFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRoot.made());
        qvplat::setSysRoot(mRoot.path());
        offlinefeature::resetAll();
        QvExifMgr::clearCommittedRecords();
        qvdebug::LogCapture::instance().reset();
        {
            std::unique_lock<std::shared_mutex> guard(OfflineISPBase::mDelayOutPutBufferMutex);
            OfflineISPBase::mDelayOutPutBufferInfo.clear();
        }
        host.setProcTime(42);
        host.setOutputSpec(0, {qvtest::kFormatYUV420, 32, 16});
        host.setOutputSpec(1, {qvtest::kFormatYUV420, 16, 8});
    }
    void TearDown() override {
        node.destroy();
        offlinefeature::resetAll();
        qvplat::setSysRoot("");
    }

    // processMode 0: the session waits for preProcess or the first request.
    void init(TestIspNode& n, const std::string& name = "Y2YEisInstance0", uint32_t opMode = 0x8002,
              uint32_t processMode = 0, uint32_t fwkCamera = 0, uint32_t nullWords = 0) {
        CreateInfo ci = qvtest::makeCreateInfo(name, opMode, processMode);
        ci.frameworkCameraId = fwkCamera;
        ASSERT_EQ(n.initialize(&ci, host.nodeInterface(nullWords)), 0);
    }

    // A request of one input image and (withOutput) one output image with
    // real memory; the input's metadata carries the input count.
    ProcessRequestInfo request(uint32_t frame, bool withOutput = true,
                               std::shared_ptr<QvMetadata> meta = inputMeta()) {
        ProcessRequestInfo r;
        r.frameNum = frame;
        r.fwkFrameNum = frame + 100;
        r.timeStamp = 1000 + frame;
        ImageParams in = store.make({qvtest::kFormatYUV420, 64, 32});
        qvtest::ImageStore::fillGrid(in, 8);
        in.phHandle = in.plane[0];
        in.pBuffer = in.plane[0];
        in.pMetadata = std::move(meta);
        r.inputs[0] = {in};
        if (withOutput) {
            ImageParams out = store.make({qvtest::kFormatYUV420, 32, 16}, 0);
            out.phHandle = out.plane[0];
            out.pBuffer = out.plane[0];
            out.pMetadata = someMeta(180);
            r.outputs[0] = {out};
        }
        return r;
    }

    static size_t count(offlinefeature::Op op) { return offlinefeature::count(op); }

    qvtest::TempFolder mRoot{"qv_isp_request"};
    qvtest::FakeHost host;
    qvtest::ImageStore store;
    TestIspNode node;
};

}  // namespace isptest

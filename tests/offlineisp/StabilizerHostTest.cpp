// The stabilizer deliverable loaded and driven as the host does, against the
// offline feature library stand-in: sarnconnect, create, initialize,
// isEnabled, needPreProcess and preProcess, requests (one with a late output
// buffer asked on the library's own thread, one without its input count),
// flush, destroy, delete and unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "QvExifIntf.h"
#include "StabilizerTestSupport.h"
#include "cameraopt/AlgoControllerAdapter.h"
#include "offlinefeature/OfflineFeatureControl.h"

namespace {

using offlinefeature::Op;

class StabilizerHost : public ::testing::Test {
protected:
    void SetUp() override {
        offlinefeature::resetAll();
        QvExifMgr::clearCommittedRecords();
        stabtest::enableCamera(0);
    }
    void TearDown() override {
        offlinefeature::resetAll();
        QvExifMgr::clearCommittedRecords();
        StaticMetadataWraper::getInstance().clear();
        cameraopt::AlgoControllerAdapter::setFlag(0);
    }
    size_t processCalls(uint32_t frame) {
        const auto calls = offlinefeature::calls();
        return size_t(std::count_if(calls.begin(), calls.end(), [frame](const auto& c) {
            return c.op == Op::Process && c.frameNum == frame;
        }));
    }

    qvtest::FakeHost mHost;
};

TEST_F(StabilizerHost, RunsTheWholeSynchronousRoad) {
    qvtest::PluginLibrary lib(stabtest::kDeliverable);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    ASSERT_TRUE(lib.connectResult());
    ASSERT_NE(lib.provider(), nullptr);
    EXPECT_EQ(lib.provider()->getName(), stabtest::kDeliverable);
    {
        std::unique_ptr<PluginWraper> node = stabtest::makeNode(lib, mHost);
        ASSERT_NE(node, nullptr);
        // The session waits for the host's pre-processing.
        EXPECT_EQ(offlinefeature::count(Op::Create), 0u);
        auto meta = stabtest::livePhotoMeta();
        ASSERT_TRUE(node->isEnabled(qvtest::makeParams(meta)));
        ASSERT_TRUE(node->needPreProcess(qvtest::makeParams(meta)));
        PreProcessInfo pre;
        pre.inputFormats[0] = offcamtest::frame(qvtest::kFormatYUV420, 160, 120);
        pre.outputFormats[0] = offcamtest::frame(qvtest::kFormatYUV420, 80, 60);
        pre.metadata = offcamtest::makeMeta();
        EXPECT_EQ(node->preProcess(pre), 0);
        EXPECT_FALSE(node->needPreProcess(qvtest::makeParams(meta)));
        ASSERT_EQ(offlinefeature::count(Op::Create), 1u);
        const PostProcCreateParams made = *offlinefeature::createParams(offlinefeature::calls()[0].handle);
        EXPECT_EQ(made.processMode, 6u);
        EXPECT_EQ(made.modeType, 22u);
        EXPECT_EQ(made.operationMode, stabtest::kLivePhotoMode);

        // Frame 1: processed at once into both outputs.
        stabtest::Request first(1, meta);
        EXPECT_EQ(node->processRequest(&first.info), 0);
        EXPECT_TRUE(first.written(0));
        EXPECT_TRUE(first.written(1));

        // Frame 2: the library asks for the buffer of stream 1 from a thread
        // of its own, during its process call.
        mHost.setOutputSpec(1, {qvtest::kFormatImplDefined, 40, 30});
        offlinefeature::FrameScript late;
        late.asksOnOwnThread = true;
        late.bufferAsks.push_back({"EisLate", 1, true});
        offlinefeature::script(2, late);
        stabtest::Request second(2, meta, false);
        EXPECT_EQ(node->processRequest(&second.info), 0);
        const auto asks = offlinefeature::bufferAsks();
        ASSERT_EQ(asks.size(), 1u);
        EXPECT_EQ(asks[0].answer, 0);
        EXPECT_EQ(asks[0].filled.width, 40u);
        EXPECT_NE(asks[0].thread, std::this_thread::get_id());
        EXPECT_EQ(mHost.count(qvtest::HostCall::GetOutputBuffer), 1u);
        EXPECT_EQ(mHost.count(qvtest::HostCall::PreRequestOutputBuffer), 1u);

        // Frame 3: no input count, refused before the library.
        stabtest::Request third(3, stabtest::livePhotoMeta(false));
        EXPECT_EQ(node->processRequest(&third.info), 1);
        EXPECT_EQ(processCalls(3), 0u);
        EXPECT_FALSE(third.written(0));

        // The controller's bypass.
        cameraopt::AlgoControllerAdapter::setFlag(2);
        EXPECT_FALSE(node->isEnabled(qvtest::makeParams(meta)));
        cameraopt::AlgoControllerAdapter::setFlag(0);

        const auto records = QvExifMgr::committedRecords();
        ASSERT_EQ(records.size(), 2u);
        for (const auto& r : records) {
            EXPECT_EQ(r.name, "offlineISP");
            const QvExifMgr::ExifValue* instance = r.find("instance");
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(std::get<std::string>(*instance), "Y2YEisInstance0");
        }
        EXPECT_EQ(records[0].timeStamp, 2000);

        // A flush of every frame: later frames do not reach the library.
        FlushRequestInfo flush;
        flush.frameNum = kQvFlushAllFrames;
        flush.isForced = true;
        EXPECT_EQ(node->flushRequest(&flush), 0);
        EXPECT_EQ(offlinefeature::count(Op::Flush), 1u);
        stabtest::Request fourth(4, meta);
        EXPECT_EQ(node->processRequest(&fourth.info), 1);
        EXPECT_EQ(processCalls(4), 0u);
        node->reset();
        stabtest::Request fifth(5, meta);
        EXPECT_EQ(node->processRequest(&fifth.info), 0);
        EXPECT_EQ(processCalls(5), 1u);

        node->destroy();
        EXPECT_EQ(offlinefeature::count(Op::ReleaseResources), 1u);
        EXPECT_EQ(offlinefeature::count(Op::Destroy), 1u);
        EXPECT_EQ(offlinefeature::liveSessions(), 0u);
    }
    // The stand-in's records hold metadata the deliverable made.
    offlinefeature::resetAll();
    mHost.clearEvents();
    EXPECT_TRUE(lib.unload());
}

}  // namespace

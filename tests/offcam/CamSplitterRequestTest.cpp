// Requests through the camsplitter deliverable as the host loads it, against
// the adapter stand-in (linked here, so the deliverable opens this same copy):
// done, failed and still processing, with late output buffers.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "QvExifIntf.h"
#include "RequestTestData.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "qvtest/FakeHost.h"
#include "qvtest/PluginLibrary.h"

namespace {

using qvtest::HostCall;

// GoogleTest takes ownership of the environment, so the raw new needs no delete. The variable
// exists so that the registration runs during static initialisation, before the tests start.
const auto* const gEnv = ::testing::AddGlobalTestEnvironment(new reqtest::SettingsRoot);

TEST(CamSplitterRequest, DoneFailedAndStillProcessingEndToEnd) {
    // Scripts and committed records outlive a single test, and the exact totals checked at the end
    // depend on starting from nothing.
    offcamadapter::resetAll();
    QvExifMgr::clearCommittedRecords();
    qvtest::PluginLibrary library("com.velora.plugin.camsplitter");
    ASSERT_TRUE(library.loaded()) << library.error();
    qvtest::FakeHost host;
    host.setProcTime(5);
    qvtest::ImageStore store;
    std::mutex storeLock;
    host.setOutputBufferHandler([&](const std::string&, uint32_t, ImageParams* out) {
        std::lock_guard<std::mutex> guard(storeLock);
        *out = reqtest::hostImage(store, qvtest::kFormatYUV420, 32, 24);
        // The node refuses a late buffer without metadata, so leaving this out would turn the
        // answers checked below from 0 into 1.
        out->pMetadata = reqtest::makeMeta();
        return 0;
    });
    {
        // The node's code lives in the loaded library, so this scope ends the node before unload
        // is called.
        auto node = library.createNode();
        ASSERT_NE(node, nullptr);
        CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 0);
        ASSERT_EQ(node->initialize(&ci, host.nodeInterface()), 0);

        offcamadapter::FrameScript failed;
        failed.answer = 1;
        offcamadapter::script(2, failed);
        offcamadapter::FrameScript held;
        held.answer = 2;
        held.hold = true;
        // The last member says whether the buffer is announced before it is asked for. Two asks
        // with one announcement give the two GetOutputBuffer calls and the single
        // PreRequestOutputBuffer counted later.
        held.bufferAsks = {{"snapshot", 0, true}, {"thumbnail", 1, false}};
        offcamadapter::script(3, held);

        reqtest::Shape nv21;
        nv21.inputFormat = qvtest::kFormatNV21;  // taken as flexible YUV
        ProcessRequestInfo done = reqtest::makeRequest(store, 1, nv21);
        qvtest::ImageStore::fillGrid(done.inputs[0][0]);
        EXPECT_EQ(node->processRequest(&done), 0);
        // The stand-in copied the input into the output.
        EXPECT_EQ(qvtest::visibleBytes(done.outputs[0][0]), qvtest::visibleBytes(done.inputs[0][0]));

        ProcessRequestInfo fail = reqtest::makeRequest(store, 2);
        EXPECT_EQ(node->processRequest(&fail), 1);

        ProcessRequestInfo later = reqtest::makeRequest(store, 3);
        // The adapter's answer 2 reaches the host as 0, because the outcome follows later through
        // RequestDone. A failure, as for frame 2, is returned directly.
        EXPECT_EQ(node->processRequest(&later), 0);
        // Waiting until the frame is held makes the zero count below meaningful: the work has
        // started and cannot finish before release.
        ASSERT_TRUE(offcamadapter::waitHeld(3, reqtest::kWait));
        EXPECT_EQ(host.count(HostCall::RequestDone), 0u);
        ASSERT_TRUE(offcamadapter::release(3));
        ASSERT_TRUE(host.waitFor([](const auto& ev) {
            for (const auto& e : ev) if (e.call == HostCall::RequestDone) return true;
            return false;
        }));
        ASSERT_TRUE(offcamadapter::waitIdle(reqtest::kWait));

        size_t doneCalls = 0;
        for (const auto& e : host.events()) {
            if (e.call != HostCall::RequestDone) continue;
            ++doneCalls;
            EXPECT_EQ(e.frameNum, 3u);
            EXPECT_NE(e.thread, std::this_thread::get_id());
        }
        EXPECT_EQ(doneCalls, 1u);
        EXPECT_EQ(host.count(HostCall::GetOutputBuffer), 2u);
        EXPECT_EQ(host.count(HostCall::PreRequestOutputBuffer), 1u);
        for (const auto& ask : offcamadapter::bufferAsks()) EXPECT_EQ(ask.answer, 0);

        const auto records = QvExifMgr::committedRecords();
        ASSERT_EQ(records.size(), 3u);
        // Each stamp is the frame number times 1000000 plus 7, so frame 2 gives 2000007. The
        // failed frame commits a record too.
        const long stamps[3] = {1000007, 2000007, 3000007};
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(reqtest::describe(records[i]),
                      "offlineCam@" + std::to_string(stamps[i]) +
                          ": offlineCam=1 instance='Y2YSplitInstance0' offInfo='' procTime=5");
        }
        node->destroy();
    }
    EXPECT_TRUE(library.unload());
}

}  // namespace

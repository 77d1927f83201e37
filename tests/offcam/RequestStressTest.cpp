// Host threads send requests to two split nodes while the adapter stand-in
// finishes frames on its own threads and another thread flushes and releases
// frames at random: every request gets exactly one answer, either 1 at once
// or 0 followed (for a still-processing frame) by exactly one notifyRequestDone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "RequestTestSupport.h"

namespace {

using offcamadapter::Op;
using reqtest::RequestNode;

const auto* const gEnv = ::testing::AddGlobalTestEnvironment(new reqtest::SettingsRoot);

constexpr int kSenders = 4;
constexpr uint32_t kFramesPerSender = 120;

uint32_t frameOf(int sender, uint32_t i) { return 1000u * static_cast<uint32_t>(sender + 1) + i; }

// frame % 5: done, failed, still processing, held until released or flushed,
// done with late buffers.
offcamadapter::FrameScript scriptFor(uint32_t frame) {
    offcamadapter::FrameScript s;
    s.writeOutputs = false;
    switch (frame % 5) {
        case 0: s.answer = 0; break;
        case 1: s.answer = 1; break;
        case 2: s.answer = 2; s.bufferAsks = {{"out", 0, true}, {"out", 1, false}}; break;
        case 3: s.answer = 2; s.hold = true; s.bufferAsks = {{"out", 0, false}}; break;
        default: s.answer = 0; s.bufferAsks = {{"out", 1, false}}; break;
    }
    return s;
}

TEST(RequestStress, EveryRequestGetsExactlyOneAnswer) {
    offcamadapter::resetAll();
    QvExifMgr::clearCommittedRecords();
    reqtest::clearDelayedImages();
    qvdebug::LogCapture::instance().reset();

    qvtest::FakeHost hosts[2];
    qvtest::ImageStore sharedStore;
    ImageParams late = reqtest::hostImage(sharedStore, qvtest::kFormatYUV420, 32, 16);
    late.pMetadata = reqtest::makeMeta();
    RequestNode nodes[2];
    for (int n = 0; n < 2; ++n) {
        hosts[n].setOutputBufferHandler([late](const std::string&, uint32_t, ImageParams* out) {
            *out = late;
            return 0;
        });
        CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance" + std::to_string(n), 0x8001, 0);
        ASSERT_EQ(nodes[n].initialize(&ci, hosts[n].nodeInterface()), 0);
    }
    for (int t = 0; t < kSenders; ++t) {
        for (uint32_t i = 0; i < kFramesPerSender; ++i) {
            offcamadapter::script(frameOf(t, i), scriptFor(frameOf(t, i)));
        }
    }

    std::atomic<uint32_t> sent[kSenders] = {};
    std::atomic<int> sendersLeft{kSenders};
    std::vector<int> answers[kSenders];
    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t) {
        senders.emplace_back([&, t] {
            qvtest::ImageStore store;
            RequestNode& node = nodes[t % 2];
            for (uint32_t i = 0; i < kFramesPerSender; ++i) {
                ProcessRequestInfo req = reqtest::makeRequest(store, frameOf(t, i));
                answers[t].push_back(node.processRequest(&req));
                sent[t].store(i + 1);
            }
            sendersLeft.fetch_sub(1);
        });
    }
    // Forced flushes of frames behind, at and ahead of the senders, one flush
    // of every frame followed by a reset, and releases of held frames.
    std::thread disturber([&] {
        // Let every sender get its first still-processing frame (index 2) past
        // the pipeline before anything is flushed, so the run always has some.
        auto started = [&] {
            for (const auto& s : sent) {
                if (s.load() < 3) return false;
            }
            return true;
        };
        while (!started() && sendersLeft.load() > 0) std::this_thread::yield();
        std::mt19937 rng(11);
        int round = 0;
        while (sendersLeft.load() > 0) {
            const int t = static_cast<int>(rng() % kSenders);
            const uint32_t at = sent[t].load();
            const uint32_t from = at >= 2 ? at - 2 : 0;
            const uint32_t i = std::min(kFramesPerSender - 1, from + static_cast<uint32_t>(rng() % 5));
            FlushRequestInfo flush;
            flush.frameNum = frameOf(t, i);
            flush.isForced = true;
            if (rng() % 3 == 0) {
                nodes[t % 2].flushRequest(&flush);
            } else {
                offcamadapter::release(flush.frameNum);
            }
            if (++round == 200) {
                FlushRequestInfo all;
                all.frameNum = kQvFlushAllFrames;
                all.isForced = true;
                nodes[0].flushRequest(&all);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                nodes[0].reset();
            }
            std::this_thread::yield();
        }
    });
    for (auto& s : senders) s.join();
    disturber.join();
    // Held frames nobody released yet.
    for (int t = 0; t < kSenders; ++t) {
        for (uint32_t i = 0; i < kFramesPerSender; ++i) offcamadapter::release(frameOf(t, i));
    }
    ASSERT_TRUE(offcamadapter::waitIdle(std::chrono::seconds(60)));

    // What the pipeline answered, per node and frame.
    std::map<std::pair<void*, uint32_t>, int> processed;
    for (const auto& c : offcamadapter::calls()) {
        if (c.op != Op::Process) continue;
        EXPECT_TRUE(processed.emplace(std::make_pair(c.plugin, c.frameNum), c.answer).second)
            << "frame " << c.frameNum << " processed twice";
    }
    std::map<uint32_t, int> done[2];
    for (int n = 0; n < 2; ++n) {
        for (const auto& e : hosts[n].events()) {
            if (e.call == qvtest::HostCall::RequestDone) ++done[n][e.frameNum];
        }
    }
    size_t async = 0;
    for (int t = 0; t < kSenders; ++t) {
        const int n = t % 2;
        ASSERT_EQ(answers[t].size(), kFramesPerSender);
        for (uint32_t i = 0; i < kFramesPerSender; ++i) {
            const uint32_t frame = frameOf(t, i);
            auto it = processed.find({static_cast<OfflineCamBase*>(&nodes[n]), frame});
            const int status = it != processed.end() ? it->second : -1;
            const bool accepted = status == 0 || status == 2;
            EXPECT_EQ(answers[t][i], accepted ? 0 : 1) << "frame " << frame << " status " << status;
            EXPECT_EQ(done[n][frame], status == 2 ? 1 : 0) << "frame " << frame;
            async += status == 2;
        }
    }
    EXPECT_GT(async, 0u);
    for (RequestNode& node : nodes) {
        const std::string left = node.bookkeeping();
        EXPECT_EQ(left.substr(0, left.find(" flushed:")), "records:");
        EXPECT_NE(left.find(" inProcess: finished:"), std::string::npos) << left;
        EXPECT_EQ(left.substr(left.find(" outMeta:")), " outMeta:");
    }
    std::shared_lock<std::shared_mutex> look(OfflineCamBase::mDelayOutPutBufferMutex);
    EXPECT_TRUE(OfflineCamBase::mDelayOutPutBufferInfo.empty());
}

}  // namespace

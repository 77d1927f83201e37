// The engine slots: one engine per correction type, started in the background,
// shared, run under the slot lock and torn down by any handle of the type.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include "LdcEngineFixture.h"
#include "ThreadState.h"
#include "UtilsImageBuf.h"

namespace {

using ldctest::kWait;
using ldctest::LdcEngineTest;
using qvalgo2::ZaduduLdcPreview;
using wa::control::Call;

using namespace std::chrono_literals;

// A small NV21 frame the stand-in can correct.
struct Frame {
    std::vector<uint8_t> in = std::vector<uint8_t>(64 * 48 * 3 / 2, 0x40);
    std::vector<uint8_t> out = std::vector<uint8_t>(64 * 48 * 3 / 2, 0);
    UtilsImageBuf inBuf{};
    UtilsImageBuf outBuf{};
    LdcPreviewProcessInputInfo info{};

    explicit Frame(uint64_t frameNum) {
        for (auto* b : {&inBuf, &outBuf}) {
            b->format = 17;
            b->width = 64;
            b->height = 48;
            b->stride = 64;
            b->sliceHeight = 48;
        }
        inBuf.plane[0] = in.data();
        inBuf.plane[1] = in.data() + 64 * 48;
        outBuf.plane[0] = out.data();
        outBuf.plane[1] = out.data() + 64 * 48;
        info.frameNum = frameNum;
        info.input = &inBuf;
        info.output = &outBuf;
        info.activeArray = {0, 0, 640, 480};
        info.zoomWOI = {0, 0, 640, 480};
    }
};

// A new start begins only once the previous start's thread has ended: that
// thread is joined before the next one is made, so a join that fails leaves
// no thread behind.
TEST_F(LdcEngineTest, NextStartBeginsOnceThePreviousStartThreadEnded) {
    wa::control::hold(Call::ThreadEnd);
    {
        ZaduduLdcPreview first(0, LDC_PROC_TYPE_UW);
        first.AsyncInitLib();
        ASSERT_TRUE(wa::control::waitEntered(Call::ThreadEnd, 1, kWait));
    }  // torn down: the start's result is ready, its thread still ending
    ASSERT_EQ(ldcslot::status(LDC_PROC_TYPE_UW), LDC_LIB_STATUS_NONE);

    wa::control::hold(Call::Construct);
    ZaduduLdcPreview second(0, LDC_PROC_TYPE_UW);
    const size_t before = ldctest::threadCount();
    std::atomic<long> starterId{0};
    std::thread starter([&] {
        starterId.store(ldctest::currentThreadId());
        second.AsyncInitLib();
    });
    while (starterId.load() == 0) std::this_thread::yield();
    ASSERT_TRUE(ldctest::waitBlocked(starterId.load()));
    // Only the starter is new: the next start thread does not exist yet.
    EXPECT_EQ(ldctest::threadCount(), before + 1);
    wa::control::release(Call::ThreadEnd);
    starter.join();
    ASSERT_TRUE(wa::control::waitEntered(Call::Construct, 2, kWait));
    wa::control::release(Call::Construct);
    ASSERT_TRUE(ldcslot::waitStatus(LDC_PROC_TYPE_UW, LDC_LIB_STATUS_READY,
                                    std::chrono::duration_cast<std::chrono::milliseconds>(kWait)));
}

TEST_F(LdcEngineTest, NodesOfOneTypeShareOneEngine) {
    ZaduduLdcPreview uwA(0, LDC_PROC_TYPE_UW);
    ZaduduLdcPreview uwB(0, LDC_PROC_TYPE_UW);
    ZaduduLdcPreview front(0, LDC_PROC_TYPE_FRONT);

    EXPECT_EQ(uwA.CheckNeedInitLib(), 1);
    startReady(uwA, LDC_PROC_TYPE_UW);
    // The second node finds the engine started and starts nothing.
    EXPECT_EQ(uwB.GetLibStatus(), LDC_LIB_STATUS_READY);
    EXPECT_EQ(uwB.CheckNeedInitLib(), 0);
    uwB.AsyncInitLib();
    startReady(front, LDC_PROC_TYPE_FRONT);

    EXPECT_EQ(wa::control::constructed(), 2);
    EXPECT_EQ(wa::control::setModeArgs(), (std::vector<int>{0, 0}));
    EXPECT_EQ(countBody("[ZADUDU UW LDC_P] Async InitLib START"), 1);
    EXPECT_EQ(countBody("[ZADUDU Front LDC_P] Async InitLib START"), 1);

    Frame a(1), b(2);
    EXPECT_EQ(uwA.Process(a.info), 0);
    EXPECT_EQ(uwB.Process(b.info), 0);
    auto runs = wa::control::runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].engine, runs[1].engine);
}

TEST_F(LdcEngineTest, RacingStartsMakeOneEngine) {
    wa::control::hold(Call::Construct);
    std::vector<std::unique_ptr<ZaduduLdcPreview>> handles;
    for (int i = 0; i < 8; ++i) handles.push_back(std::make_unique<ZaduduLdcPreview>(0, LDC_PROC_TYPE_WIDE));
    // With the slot locked, every thread gets past the unlocked status check
    // and queues on the lock: only the recheck under it keeps them apart.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> slotLock(ldcslot::slotOf(LDC_PROC_TYPE_WIDE)->lock);
        for (auto& h : handles) threads.emplace_back([p = h.get()] { p->AsyncInitLib(); });
        std::this_thread::sleep_for(50ms);
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(wa::control::waitEntered(Call::Construct, 1, kWait));
    EXPECT_EQ(handles[0]->GetLibStatus(), LDC_LIB_STATUS_INITIALIZING);
    EXPECT_EQ(handles[3]->CheckNeedInitLib(), 1);
    wa::control::release(Call::Construct);
    ASSERT_TRUE(ldcslot::waitStatus(LDC_PROC_TYPE_WIDE, LDC_LIB_STATUS_READY, 10s));

    EXPECT_EQ(wa::control::constructed(), 1);
    EXPECT_EQ(countBody("[ZADUDU Wide LDC_P] Async InitLib START"), 1);
    EXPECT_EQ(dfx(), (std::vector<std::pair<int, int>>{{0, 7}}));
}

// A teardown during a start waits for the start task, then deletes the engine.
class HeldStartTest : public LdcEngineTest, public ::testing::WithParamInterface<Call> {};

TEST_P(HeldStartTest, TeardownWaitsThenDeletes) {
    const Call gate = GetParam();
    wa::control::hold(gate);
    auto handle = std::make_unique<ZaduduLdcPreview>(0, LDC_PROC_TYPE_UW);
    handle->AsyncInitLib();
    ASSERT_TRUE(wa::control::waitEntered(gate, 1, kWait));

    std::atomic<bool> done{false};
    std::thread teardown([&] {
        handle.reset();
        done = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done.load()) << "the teardown did not wait for the start task";
    wa::control::release(gate);
    teardown.join();

    EXPECT_EQ(ldcslot::status(LDC_PROC_TYPE_UW), LDC_LIB_STATUS_NONE);
    EXPECT_EQ(wa::control::constructed(), 1);
    EXPECT_EQ(wa::control::destroyed(), 1);
    auto b = bodies();
    // The engine was ready before the teardown deleted it.
    long initAt = -1, deleteAt = -1, doneAt = -1;
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i].rfind("[ZADUDU UW LDC_P] INIT Done, version:WideLensUndistort", 0) == 0) initAt = i;
        if (std::regex_match(b[i], std::regex(R"(Delete \[ZADUDU UW LDC_P\] API 0x[0-9a-f]+ \+\+\+)"))) deleteAt = i;
        if (std::regex_match(b[i], std::regex(R"(Delete \[ZADUDU UW LDC_P\] API Done\. (0|\(nil\)|0x0))"))) doneAt = i;
    }
    EXPECT_GE(initAt, 0);
    EXPECT_GT(deleteAt, initAt);
    EXPECT_GT(doneAt, deleteAt);
}

INSTANTIATE_TEST_SUITE_P(Gates, HeldStartTest, ::testing::Values(Call::Construct, Call::SetMode),
                         [](const ::testing::TestParamInfo<Call>& info) {
                             return info.param == Call::Construct ? "constructor" : "setMode";
                         });

TEST_F(LdcEngineTest, TeardownAtStatusZeroIsSilent) {
    { ZaduduLdcPreview handle(1, LDC_PROC_TYPE_FRONT); }
    EXPECT_TRUE(utilslog::UtilsLogCapture::instance().records().empty());
    EXPECT_TRUE(dfx().empty());
    EXPECT_EQ(ldcslot::status(LDC_PROC_TYPE_FRONT), LDC_LIB_STATUS_NONE);
}

TEST_F(LdcEngineTest, TypesAreIndependent) {
    ZaduduLdcPreview wide(0, LDC_PROC_TYPE_WIDE);
    startReady(wide, LDC_PROC_TYPE_WIDE);

    wa::control::hold(Call::Construct);
    auto uw = std::make_unique<ZaduduLdcPreview>(0, LDC_PROC_TYPE_UW);
    uw->AsyncInitLib();
    ASSERT_TRUE(wa::control::waitEntered(Call::Construct, 2, kWait));
    std::atomic<bool> done{false};
    std::thread teardown([&] {
        uw.reset();
        done = true;
    });
    // The ultra-wide teardown holds its slot while it waits; wide frames go on.
    std::this_thread::sleep_for(50ms);
    Frame frame(9);
    auto wideFrame = std::async(std::launch::async, [&] { return wide.Process(frame.info); });
    const bool finished = wideFrame.wait_for(kWait) == std::future_status::ready;
    EXPECT_TRUE(finished) << "a wide frame waited for the ultra-wide teardown";
    EXPECT_FALSE(done.load());
    wa::control::release(Call::Construct);
    teardown.join();
    EXPECT_EQ(wideFrame.get(), 0);
    EXPECT_EQ(wide.CheckNeedInitLib(), 0);
    EXPECT_EQ(ldcslot::status(LDC_PROC_TYPE_UW), LDC_LIB_STATUS_NONE);
    EXPECT_EQ(wide.GetLibStatus(), LDC_LIB_STATUS_READY);
}

// Process outside status 2 answers -1 and leaves the engine alone.
TEST_F(LdcEngineTest, ProcessNeedsAReadyEngine) {
    ZaduduLdcPreview handle(1, LDC_PROC_TYPE_UW);
    Frame frame(1);
    // Status 0, no engine.
    EXPECT_EQ(handle.Process(frame.info), -1);
    EXPECT_EQ(handle.CheckNeedInitLib(), 1);
    EXPECT_EQ(countBody("NeedInitLib: algoApi is null."), 1);

    // Status 1 with no engine yet, then with an engine still in setMode.
    wa::control::hold(Call::Construct);
    wa::control::hold(Call::SetMode);
    handle.AsyncInitLib();
    ASSERT_TRUE(wa::control::waitEntered(Call::Construct, 1, kWait));
    EXPECT_EQ(handle.Process(frame.info), -1);
    wa::control::release(Call::Construct);
    ASSERT_TRUE(wa::control::waitEntered(Call::SetMode, 1, kWait));
    EXPECT_EQ(handle.GetLibStatus(), LDC_LIB_STATUS_INITIALIZING);
    EXPECT_EQ(handle.Process(frame.info), -1);
    EXPECT_EQ(handle.CheckNeedInitLib(), 1);
    EXPECT_EQ(countBody("NeedInitLib: libStatus not valid."), 1);

    EXPECT_EQ(wa::control::setCropRectCalls(), 0);
    EXPECT_EQ(wa::control::runCalls(), 0);
    EXPECT_TRUE(dfx().empty());
    for (const auto& body : bodies()) EXPECT_EQ(body.find("Process START"), std::string::npos);
    EXPECT_TRUE(std::all_of(frame.out.begin(), frame.out.end(), [](uint8_t v) { return v == 0; }));

    wa::control::release(Call::SetMode);
    ASSERT_TRUE(ldcslot::waitStatus(LDC_PROC_TYPE_UW, LDC_LIB_STATUS_READY, 10s));
    EXPECT_EQ(handle.Process(frame.info), 0);
}

// An exception in the start task stays there: status 1 until a teardown, after
// which the next start makes a new engine.
TEST_F(LdcEngineTest, FailedStartStaysUntilTeardown) {
    wa::control::throwOnConstruct(true);
    auto first = std::make_unique<ZaduduLdcPreview>(0, LDC_PROC_TYPE_WIDE);
    first->AsyncInitLib();
    ldcslot::waitStartTask(LDC_PROC_TYPE_WIDE);
    EXPECT_EQ(first->GetLibStatus(), LDC_LIB_STATUS_INITIALIZING);
    EXPECT_EQ(first->CheckNeedInitLib(), 1);
    first->AsyncInitLib();  // under way as far as the slot knows
    EXPECT_EQ(countBody("[ZADUDU Wide LDC_P] Async InitLib START"), 1);

    wa::control::throwOnConstruct(false);
    first.reset();
    EXPECT_EQ(ldcslot::status(LDC_PROC_TYPE_WIDE), LDC_LIB_STATUS_NONE);
    EXPECT_EQ(wa::control::constructed(), 0);

    ZaduduLdcPreview second(0, LDC_PROC_TYPE_WIDE);
    startReady(second, LDC_PROC_TYPE_WIDE);
    EXPECT_EQ(wa::control::constructed(), 1);
    EXPECT_EQ(countBody("[ZADUDU Wide LDC_P] Async InitLib START"), 2);
}

// Every start reports its setMode result and becomes ready whatever it was.
TEST_F(LdcEngineTest, StartReportsSetModeAndAnnouncesTheEngine) {
    wa::control::scriptResults(Call::SetMode, {-12});
    ZaduduLdcPreview handle(0, LDC_PROC_TYPE_FRONT);
    startReady(handle, LDC_PROC_TYPE_FRONT);
    EXPECT_EQ(dfx(), (std::vector<std::pair<int, int>>{{-12, 7}}));
    EXPECT_EQ(handle.CheckNeedInitLib(), 0);

    // Printed with the debug flags off, on both channels alike.
    const auto records = utilslog::UtilsLogCapture::instance().records();
    std::vector<utilslog::UtilsLogRecord> init;
    for (const auto& r : records) {
        if (r.body().rfind("[ZADUDU Front LDC_P] INIT Done, version:WideLensUndistort 1.0.0 (stand-in), algo:0x", 0) == 0) {
            init.push_back(r);
        }
    }
    ASSERT_EQ(init.size(), 2u);
    EXPECT_EQ(init[0].channel, utilslog::Channel::Online);
    EXPECT_EQ(init[1].channel, utilslog::Channel::Offline);
    for (const auto& r : init) {
        EXPECT_EQ(r.level, 2);
        EXPECT_EQ(r.group, 0x40u);
        EXPECT_EQ(r.tag, "LDC-PREVIEW");
        EXPECT_EQ(r.file, "zaduduLdcPreview.cpp");
        EXPECT_EQ(r.text, init[0].text);
        EXPECT_EQ(r.format.rfind("[%s][%s()]:[%d] ", 0), 0u);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.text, m, std::regex(R"(^\[zaduduLdcPreview\.cpp\]\[\w+\(\)\]:\[(\d+)\] )")));
        EXPECT_EQ(std::stoi(m[1]), r.line);
    }
}

// Runs of one type follow each other on the shared engine; types run apart.
TEST_F(LdcEngineTest, ConcurrentFramesNeverOverlapOnOneEngine) {
    ZaduduLdcPreview uwA(0, LDC_PROC_TYPE_UW), uwB(0, LDC_PROC_TYPE_UW), wide(0, LDC_PROC_TYPE_WIDE);
    startReady(uwA, LDC_PROC_TYPE_UW);
    startReady(wide, LDC_PROC_TYPE_WIDE);
    std::atomic<int> failures{0};
    auto worker = [&failures](ZaduduLdcPreview* h) {
        for (int i = 0; i < 20; ++i) {
            Frame f(i);
            if (h->CheckNeedInitLib() != 0 || h->Process(f.info) != 0) ++failures;
        }
    };
    std::thread t1(worker, &uwA), t2(worker, &uwB), t3(worker, &wide);
    t1.join();
    t2.join();
    t3.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wa::control::runCalls(), 60);
    EXPECT_EQ(wa::control::overlappingCalls(), 0);
}

}  // namespace

// The deliverable com.velora.plugin.lensfix unloaded while an engine start is
// still running, or while its thread still ends: the slots wait for it before
// the deliverable goes. Alone in its executable, since the engines these
// tests leave stay for the process's life.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "LensfixTestSupport.h"
#include "ThreadState.h"
#include "UtilsLogCapture.h"
#include "qvtest/FakeHost.h"
#include "qvtest/PluginLibrary.h"
#include "wa/WideLensUndistortControl.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_LSAN 1
#endif
#if defined(QV_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Starts a front node's engine with `held` holding the start's thread, and
// deletes the node while it is held.
void startHeldAndDeleteNode(qvtest::PluginLibrary& lib, qvtest::FakeHost& host, wa::control::Call held) {
    ldctest::setCameraZeroArray();
    wa::control::hold(held);
    std::unique_ptr<PluginWraper> node = lib.createNode();
    CreateInfo info = qvtest::makeCreateInfo("FrontLDCInstance0");
    {
#if defined(QV_LSAN)
        // Deleted without destroy, the node leaves its handle and reader behind.
        __lsan::ScopedDisabler leftBehind;
#endif
        ASSERT_EQ(node->initialize(&info, host.nodeInterface()), 0);
    }
    EXPECT_EQ(ldctest::runFrame(*node, 1, ldctest::correctionOnMeta(), {qvtest::kFormatNV21, 320, 240}),
              ldctest::Outcome::Copied);
    ASSERT_TRUE(wa::control::waitEntered(held, 1, std::chrono::seconds(10)));
}

// Unloads the deliverable; `held` goes on once this thread is blocked, i.e.
// waiting for it inside the unload. True when the unload returned only after
// the release.
bool unloadReleasingWhenBlocked(qvtest::PluginLibrary& lib, wa::control::Call held) {
    const long unloader = ldctest::currentThreadId();
    std::atomic<bool> unloading{false};
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        while (!unloading.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ldctest::waitBlocked(unloader);
        released.store(true);
        wa::control::release(held);
    });
    unloading.store(true);
    EXPECT_TRUE(lib.unload());
    const bool afterRelease = released.load();
    releaser.join();
    return afterRelease;
}

TEST(LdcUnload, WaitsForAStartStillRunning) {
    wa::control::reset();
    utilslog::UtilsLogCapture::instance().reset();
    qvtest::PluginLibrary lib("com.velora.plugin.lensfix");
    ASSERT_TRUE(lib.loaded()) << lib.error();
    qvtest::FakeHost host;
    startHeldAndDeleteNode(lib, host, wa::control::Call::Construct);
    if (HasFatalFailure()) return;

    EXPECT_TRUE(unloadReleasingWhenBlocked(lib, wa::control::Call::Construct));

    // The start finished inside the unload, with the slot's name intact.
    EXPECT_EQ(wa::control::constructed(), 1);
    EXPECT_EQ(wa::control::live(), 1);
    int initDone = 0;
    for (const auto& r : utilslog::UtilsLogCapture::instance().records()) {
        initDone += r.channel == utilslog::Channel::Online &&
                    r.body().rfind("[ZADUDU Front LDC_P] INIT Done, version:", 0) == 0;
    }
    EXPECT_EQ(initDone, 1);
}

// The start is done and its result is ready, but its thread has not ended:
// unloading waits for that thread, which would otherwise still run in the
// deliverable's code after it is gone.
TEST(LdcUnload, WaitsForTheStartThreadToEnd) {
    // No reset: the engines an earlier unload left stay known to the stand-in.
    const int before = wa::control::constructed();
    qvtest::PluginLibrary lib("com.velora.plugin.lensfix");
    ASSERT_TRUE(lib.loaded()) << lib.error();
    qvtest::FakeHost host;
    startHeldAndDeleteNode(lib, host, wa::control::Call::ThreadEnd);
    if (HasFatalFailure()) return;
    EXPECT_EQ(wa::control::constructed(), before + 1);

    EXPECT_TRUE(unloadReleasingWhenBlocked(lib, wa::control::Call::ThreadEnd));
}

}  // namespace

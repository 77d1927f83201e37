// The metadata helper client: the library's slots, loading, retrying while
// the library is missing or gives no factory, and closing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MetaHelperClient.h"
#include "MetaHelperTestSupport.h"
#include "VirtualSlot.h"

namespace {

using metahelper::MetaHelper;
using metahelper::MetaHelperClient;
using metahelper::MetaHelperFactory;
using helpertest::HelperRoot;

using qvslot::slotOf;

// The expected numbers are positions in the virtual function table. Inserting, removing or
// reordering a virtual function ahead of one of these shifts its index, and a call through the
// interface then lands on a different function of the library.
TEST(MetaHelperSlots, UsedOperationsKeepTheLibrarysSlots) {
    EXPECT_EQ(slotOf(&MetaHelperFactory::init), 2);
    EXPECT_EQ(slotOf(&MetaHelperFactory::getMetaHelper), 3);
    EXPECT_EQ(slotOf(&MetaHelper::GetAWBFrameControl), 106);
    EXPECT_EQ(slotOf(&MetaHelper::GetAECFrameControl), 111);
}

// The real loader, with every call recorded.
struct LoaderLog {
    // Guards the counters and the vectors, because the racing test reaches the recorders from
    // several threads.
    std::mutex lock;
    int opens = 0, symbols = 0, closes = 0, failedOpens = 0;
    std::vector<std::string> paths;
    std::vector<int> modes;
    std::vector<std::string> names;
};
LoaderLog gLog;

// The library is opened before the lock is taken, so its load-time code never runs under the log's
// lock. The path must not be null, since a std::string is built from it.
void* countingOpen(const char* path, int mode) {
    void* h = dlopen(path, mode);
    std::lock_guard<std::mutex> g(gLog.lock);
    ++gLog.opens;
    // A failed open counts in both counters: three failures followed by one success give opens 4
    // and failedOpens 3.
    if (h == nullptr) ++gLog.failedOpens;
    gLog.paths.push_back(path);
    gLog.modes.push_back(mode);
    return h;
}
// Counts the lookup before its result is known, so a name the library lacks is recorded too.
void* countingSymbol(void* handle, const char* name) {
    std::lock_guard<std::mutex> g(gLog.lock);
    ++gLog.symbols;
    gLog.names.push_back(name);
    return dlsym(handle, name);
}
// The inner block drops the lock before dlclose, so unload code runs without it.
int countingClose(void* handle) {
    {
        std::lock_guard<std::mutex> g(gLog.lock);
        ++gLog.closes;
    }
    return dlclose(handle);
}
constexpr MetaHelperClient::LibraryCalls kCounting{&countingOpen, &countingSymbol, &countingClose};

class MetaHelperClientTest : public ::testing::Test {
protected:
    // The log is one global object, so without this reset the counts of an earlier test would
    // carry over.
    void SetUp() override { resetLog(); }
    static void resetLog() {
        std::lock_guard<std::mutex> g(gLog.lock);
        gLog.opens = gLog.symbols = gLog.closes = gLog.failedOpens = 0;
        gLog.paths.clear();
        gLog.modes.clear();
        gLog.names.clear();
    }
    static int opens() { std::lock_guard<std::mutex> g(gLog.lock); return gLog.opens; }
    static int symbols() { std::lock_guard<std::mutex> g(gLog.lock); return gLog.symbols; }
    static int closes() { std::lock_guard<std::mutex> g(gLog.lock); return gLog.closes; }

    // Built before the test body and destroyed after it, so the system root is set before a client
    // looks for the library and the folder outlives clients local to the body.
    HelperRoot root;
};

TEST_F(MetaHelperClientTest, MissingLibraryAnswersEmptyAndIsTriedAgainEachTime) {
    {
        MetaHelperClient client(kCounting);
        EXPECT_EQ(opens(), 1);
        EXPECT_EQ(client.getMetaHelper(), nullptr);
        EXPECT_EQ(client.getMetaHelper(), nullptr);
        // One attempt by the constructor and one by each of the two calls.
        EXPECT_EQ(opens(), 3);
        EXPECT_EQ(gLog.failedOpens, 3);
        EXPECT_EQ(symbols(), 0);
        for (size_t i = 0; i < gLog.paths.size(); ++i) {
            EXPECT_EQ(gLog.paths[i], root.libraryPath());
            EXPECT_EQ(gLog.modes[i], RTLD_NOW | RTLD_GLOBAL);
            // Pins the numeric flags as well as the names: 2 for RTLD_NOW and 0x100 for
            // RTLD_GLOBAL.
            EXPECT_EQ(gLog.modes[i], 0x102);
        }
        // The library appears: the next call loads it.
        root.install(helpertest::kPresent);
        EXPECT_NE(client.getMetaHelper(), nullptr);
        EXPECT_EQ(opens(), 4);
        EXPECT_EQ(root.counts()->init, 1);
        EXPECT_EQ(closes(), 0);
    }
    // Four opens but one close: the three failed ones returned no handle.
    EXPECT_EQ(closes(), 1);
    EXPECT_FALSE(root.resident());
}

TEST_F(MetaHelperClientTest, UnloadedClientClosesNothing) {
    { MetaHelperClient client(kCounting); }
    EXPECT_EQ(opens(), 1);
    EXPECT_EQ(closes(), 0);
}

TEST_F(MetaHelperClientTest, FactoryMissingOrNullClosesTheLibraryAgain) {
    for (const char* variant : {helpertest::kNullEntry, helpertest::kNoEntry}) {
        SCOPED_TRACE(variant);
        // SetUp runs once per test, not once per variant, so the second turn has to clear the log
        // itself.
        resetLog();
        root.install(variant);
        {
            MetaHelperClient client(kCounting);
            EXPECT_EQ(opens(), 1);
            EXPECT_EQ(symbols(), 1);
            EXPECT_EQ(gLog.names.at(0), "GetInstance");
            // The library opened but gave no factory, so the constructor has already closed it
            // again.
            EXPECT_EQ(closes(), 1);
            EXPECT_FALSE(root.resident());
            EXPECT_EQ(client.getMetaHelper(), nullptr);
            EXPECT_EQ(opens(), 2);
            EXPECT_EQ(closes(), 2);
            EXPECT_FALSE(root.resident());
        }
        // Each attempt closed its own handle, which leaves the destructor none to close.
        EXPECT_EQ(closes(), 2);
    }
}

TEST_F(MetaHelperClientTest, LoadedOnceFactoryInitialisedOnceClosedOnce) {
    root.install(helpertest::kPresent);
    {
        MetaHelperClient client(kCounting);
        auto c = root.counts();
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->getInstance, 1);
        EXPECT_EQ(c->init, 1);
        for (int i = 0; i < 3; ++i) {
            // Each helper is released at the end of its turn, while the client still keeps the
            // library loaded.
            std::shared_ptr<MetaHelper> helper = client.getMetaHelper();
            ASSERT_NE(helper, nullptr);
        }
        c = root.counts();
        EXPECT_EQ(c->getInstance, 1);
        EXPECT_EQ(c->init, 1);
        // Three requests reach the factory three times: the factory is kept, but the helper is
        // asked for anew.
        EXPECT_EQ(c->getMetaHelper, 3);
        EXPECT_EQ(opens(), 1);
        EXPECT_EQ(symbols(), 1);
        EXPECT_EQ(closes(), 0);
    }
    EXPECT_EQ(closes(), 1);
    EXPECT_FALSE(root.resident());
}

TEST_F(MetaHelperClientTest, ThreadsRacingTheFirstLoadLoadItOnce) {
    // Created before the library is installed, so the constructor's attempt fails and the first
    // successful load is left to the threads.
    MetaHelperClient client(kCounting);
    root.install(helpertest::kPresent);
    std::atomic<int> empty{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (client.getMetaHelper() == nullptr) empty.fetch_add(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(empty.load(), 0);
    auto c = root.counts();
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->init, 1);
    // Four threads with 50 calls each.
    EXPECT_EQ(c->getMetaHelper, 200);
    EXPECT_EQ(opens(), 2);  // the constructor's attempt and the one load
    EXPECT_EQ(closes(), 0);
}

}  // namespace

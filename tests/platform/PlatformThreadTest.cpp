/*
 * Runs one writer against three readers on the process-wide property store and path root, checking
 * that a read gives one whole value or the other, never a mix.
 */
#include <cutils/properties.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvplat/PropertyStore.h"
#include "qvplat/SysPath.h"

namespace {

// Failures are gathered in an atomic flag and checked once, after all threads are joined.
TEST(PlatformThreads, PropertiesAndRootUnderConcurrentChange) {
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    threads.emplace_back([] {
        for (int i = 0; i < 2000; ++i) {
            property_set("persist.vendor.test.race", (i & 1) ? "1" : "22");
            qvplat::setSysRoot((i & 1) ? "/tmp/a" : "");
        }
    });
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&bad] {
            for (int i = 0; i < 2000; ++i) {
                // The default is one of the two written values, so a read before the first write
                // also passes.
                int32_t v = property_get_int32("persist.vendor.test.race", 1);
                std::string p = qvplat::sysPath("/data/vendor/camera/");
                if ((v != 1 && v != 22) ||
                    (p != "/data/vendor/camera/" && p != "/tmp/a/data/vendor/camera/")) {
                    bad = true;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(bad);
    property_clear_all();
}

}  // namespace

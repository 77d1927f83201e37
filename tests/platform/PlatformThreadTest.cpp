#include <cutils/properties.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qvplat/PropertyStore.h"
#include "TempFolder.h"
#include "qvplat/SysPath.h"

namespace {

TEST(PlatformThreads, PropertiesAndRootUnderConcurrentChange) {
    // A root of the test's own, so nothing else standing there changes the paths.
    const qvtest::TempFolder folder("qvplat-threads");
    ASSERT_FALSE(folder.path().empty());
    const std::string root = std::filesystem::canonical(folder.path()).string();
    const std::string rooted = root + "/data/vendor/camera/";
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&root] {
        for (int i = 0; i < 2000; ++i) {
            property_set("persist.vendor.test.race", (i & 1) ? "1" : "22");
            qvplat::setSysRoot((i & 1) ? root : "");
        }
    });
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&bad, &rooted] {
            for (int i = 0; i < 2000; ++i) {
                int32_t v = property_get_int32("persist.vendor.test.race", 1);
                std::string p = qvplat::sysPath("/data/vendor/camera/");
                if ((v != 1 && v != 22) ||
                    (p != "/data/vendor/camera/" && p != rooted)) {
                    bad = true;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(bad);
    qvplat::setSysRoot("");
    property_clear_all();
}

}  // namespace

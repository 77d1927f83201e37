// Eight nodes reaching the settings reader for the first time together.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/SysPath.h"
#include "utils/JsonUtils.h"

namespace {

TEST(SettingsReaderFirstUse, BuiltOnceForConcurrentCallers) {
    const qvtest::TempFolder root("qv_settings");
    ASSERT_TRUE(root.made());
    qvplat::setSysRoot(root.path());  // empty root: no file, so the build logs twice
    qvdebug::LogCapture::instance().reset();

    std::vector<JsonUtils*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &JsonUtils::getInstance(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    qvplat::setSysRoot("");

    EXPECT_EQ(std::set<JsonUtils*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE(seen[0], nullptr);
    const auto caught = qvdebug::LogCapture::instance().catches();
    ASSERT_EQ(caught.size(), 2u);
    EXPECT_EQ(caught[0].text, "open chiofflinesetting.json failed!");
    EXPECT_EQ(caught[0].func, "getDataFromJsonFile");
}

}  // namespace

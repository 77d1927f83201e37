// The camsplitter deliverable as the host loads it: its provider, its node,
// and the adapter library it opens at load and closes at unload.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "cameraopt/AlgoControllerAdapter.h"
#include "qvtest/PluginLibrary.h"

namespace {

bool adapterLoaded() {
    void* h = dlopen("libcom.velora.offcamadapter.so", RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    dlclose(h);
    return true;
}

TEST(CamSplitterLoadTest, LoadsOpensTheAdapterAndUnloadsCleanly) {
    ASSERT_FALSE(adapterLoaded());
    qvtest::PluginLibrary library("com.velora.plugin.camsplitter");
    ASSERT_TRUE(library.loaded()) << library.error();
    EXPECT_TRUE(library.connectResult());
    ASSERT_NE(library.provider(), nullptr);
    EXPECT_EQ(library.provider()->getName(), "com.velora.plugin.camsplitter");
    EXPECT_TRUE(adapterLoaded());
    {
        const int live = cameraopt::AlgoControllerAdapter::liveCount();
        auto node = library.createNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(cameraopt::AlgoControllerAdapter::liveCount(), live + 1);
        EXPECT_FALSE(node->isPreProcessed());
        EXPECT_TRUE(node->supportPreProcess());
    }
    EXPECT_TRUE(library.unload());
    EXPECT_FALSE(adapterLoaded());
}

}  // namespace

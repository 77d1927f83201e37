// The glue as the host sees it: a deliverable loaded by path, its entry, its
// provider and its nodes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <cutils/properties.h>

#include "qvtest/PluginLibrary.h"

namespace {

const char* kGlue = "com.velora.test.glue";

// Lists the dynamic symbols a library defines by parsing nm's output, one "address kind name" per
// line: "0000000000001120 T sarnconnect" yields sarnconnect. Lines without three fields are
// dropped. If nm cannot be started the list is empty, which fails the caller's comparison instead
// of passing it.
std::vector<std::string> exportedSymbols(const std::string& path) {
    std::vector<std::string> names;
    std::string cmd = "nm -D --defined-only '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        // The widths in the sscanf format are one less than these sizes, leaving room for the
        // terminating NUL; change them together.
        char addr[64], kind[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", addr, kind, name) == 3) names.push_back(name);
    }
    pclose(p);
    return names;
}

TEST(GlueLoad, OnlySarnconnectIsExported) {
    qvtest::PluginLibrary lib(kGlue);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    std::vector<std::string> names = exportedSymbols(lib.path());
    // Symbols the linker itself defines in every shared object.
    const std::set<std::string> linkerOwn = {"_init", "_fini", "__bss_start", "_edata", "_end"};
    std::vector<std::string> ours;
    for (const auto& n : names) {
        if (linkerOwn.count(n) == 0) ours.push_back(n);
    }
    EXPECT_EQ(ours, std::vector<std::string>{"sarnconnect"});
}

TEST(GlueLoad, EntryRegistersOneProviderWithHostConstants) {
    qvtest::PluginLibrary lib(kGlue);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    EXPECT_TRUE(lib.connectResult());
    ASSERT_EQ(lib.registry().providers().size(), 1u);
    PluginWraperProvider* p = lib.provider();
    EXPECT_EQ(p->getName(), "com.velora.test.glue");
    // The host's own definitions, not copies in the deliverable.
    EXPECT_EQ(p->getVersion(), PluginWraperProvider::PLUMA_INTERFACE_VERSION);
    EXPECT_EQ(p->plumaGetType(), PluginWraperProvider::PLUMA_PROVIDER_TYPE);
    // The literal pins the number itself; the comparison with the constant above would still pass
    // if the constant were changed.
    EXPECT_EQ(p->getVersion(), 0x51560203u);
    EXPECT_TRUE(lib.unload());
}

// The entry's result does not tell whether a provider was registered, so a caller has to look at
// the registry. Unloading must work without a provider too.
TEST(GlueLoad, EntryAnswersTrueWhenTheRegistryRefuses) {
    qvtest::PluginLibrary lib(kGlue, /*refuseProvider=*/true);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    EXPECT_TRUE(lib.connectResult());
    EXPECT_EQ(lib.provider(), nullptr);
    EXPECT_TRUE(lib.unload());
}

TEST(GlueLoad, FreshNodeIsZeroedOnADirtyHeap) {
    qvtest::PluginLibrary lib(kGlue);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    // Leave blocks of the node's size full of junk in the allocator.
    for (int round = 0; round < 8; ++round) {
        // All sixteen blocks are filled before any is freed, and they are freed just before
        // createNode, so the allocator is likely to hand one of them to the node. Eight rounds
        // make a lucky clean block less likely to hide a missed field.
        std::vector<void*> blocks;
        for (int i = 0; i < 16; ++i) {
            void* b = std::malloc(1024);
            std::memset(b, 0xAB, 1024);
            blocks.push_back(b);
        }
        for (void* b : blocks) std::free(b);
        auto node = lib.createNode();
        ASSERT_NE(node, nullptr);
        ProcessRequestInfoV2 probe;
        // The test node answers this call with the number of bytes its construction left non-zero,
        // so 0 is the wanted result and not merely a success code.
        EXPECT_EQ(node->processRequest(&probe), 0) << "bytes left non-zero by construction";
        EXPECT_FALSE(node->isPreProcessed());
        EXPECT_FALSE(node->supportPreProcess());
    }
    EXPECT_TRUE(lib.unload());
}

TEST(GlueLoad, ThrowingConstructionReachesTheHostAndLeaksNothing) {
    property_set("persist.vendor.test.glue.throw", "1");
    qvtest::PluginLibrary lib(kGlue);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    // The exception is thrown inside the library and caught here, so it has to cross the library
    // boundary with its type still recognised as std::runtime_error.
    EXPECT_THROW(lib.createNode(), std::runtime_error);
    // The property outlives this test, so it is set back both for the next createNode and for
    // later tests. That node is a temporary, destroyed at the end of its statement and thus before
    // unload.
    property_set("persist.vendor.test.glue.throw", "0");
    EXPECT_NE(lib.createNode(), nullptr);
    EXPECT_TRUE(lib.unload());
}

TEST(GlueLoad, UnloadReallyClosesTheLibrary) {
    qvtest::PluginLibrary lib(kGlue);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    {
        auto a = lib.createNode();
        auto b = lib.createNode();
        EXPECT_NE(a.get(), b.get());
    }
    EXPECT_TRUE(lib.unload());
}

TEST(GlueLoad, MissingLibraryIsReported) {
    // A failed load must leave an object that can still be asked for its state and for a reason.
    qvtest::PluginLibrary lib("com.velora.plugin.nosuch");
    EXPECT_FALSE(lib.loaded());
    EXPECT_FALSE(lib.error().empty());
}

}  // namespace

// The camsplitter and lensfix deliverables in one process, as a host loads
// its plug-ins: each runs on its own copy of the plug-in glue, and either can
// go while the other keeps working.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../ldc/LensfixTestSupport.h"
#include "OffcamTestSupport.h"
#include "QvMetadata.h"
#include "StaticMetadataWraper.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "qvtest/PluginLibrary.h"

namespace {

constexpr const char* kSplitter = "com.velora.plugin.camsplitter";
constexpr const char* kLensfix = "com.velora.plugin.lensfix";
// The plug-in interface's slots, the destructor's two included.
constexpr size_t kInterfaceSlots = 21;

bool built(const char* deliverable) {
    struct stat st {};
    return stat(qvtest::deliverablePath(deliverable).c_str(), &st) == 0;
}

std::string fileOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::string();
    const std::string path = info.dli_fname;
    return path.substr(path.find_last_of('/') + 1);
}

// Every interface slot of the node's virtual table is code of its own file.
void expectOwnGlue(const PluginWraper& node, const std::string& file) {
    void* const* table = *reinterpret_cast<void* const* const*>(&node);
    EXPECT_EQ(fileOf(table), file);
    for (size_t slot = 0; slot < kInterfaceSlots; ++slot) {
        EXPECT_EQ(fileOf(table[slot]), file) << "slot " << slot;
    }
}

// A lens frame: true once the output differs from the input (the engine
// starts in the background, so the first frames are copied).
bool lensCorrects(PluginWraper& node, uint32_t firstFrame) {
    // Frames are copied, or bypassed while the engine initialises, until it is ready.
    for (uint32_t f = firstFrame; f < firstFrame + 5000; ++f) {
        const ldctest::Outcome o =
            ldctest::runFrame(node, f, ldctest::correctionOnMeta(), {qvtest::kFormatNV21, 320, 240});
        if (o == ldctest::Outcome::Corrected) return true;
        if (o != ldctest::Outcome::Copied && o != ldctest::Outcome::Bypassed) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A split frame: one input into two smaller outputs through the stand-in.
bool splits(PluginWraper& node, uint32_t frameNum) {
    qvtest::ImageStore store;
    auto meta = offcamtest::oneInputMeta();
    ProcessRequestInfo req;
    req.frameNum = frameNum;
    req.metadata = meta;
    ImageParams in = store.make({qvtest::kFormatYUV420, 320, 240}, 0x10);
    qvtest::ImageStore::fillGrid(in, 16);
    in.phHandle = in.plane[0];
    in.pMetadata = meta;
    req.inputs[0].push_back(in);
    for (uint32_t port : {0u, 1u}) {
        ImageParams out = store.make({qvtest::kFormatYUV420, 160u >> port, 120u >> port}, 0);
        out.phHandle = out.pBuffer = out.plane[0];
        out.pMetadata = std::make_shared<QvMetadata>(false);
        req.outputs[port].push_back(out);
    }
    const std::vector<uint8_t> blank = qvtest::visibleBytes(req.outputs[1][0]);
    if (!node.isEnabled(qvtest::makeParams(meta)) || node.processRequest(&req) != 0) return false;
    return qvtest::visibleBytes(req.outputs[1][0]) != blank;
}

class TwoDeliverables : public ::testing::Test {
protected:
    void SetUp() override {
        if (!built(kLensfix)) GTEST_SKIP() << kLensfix << " is not built";
        offcamadapter::resetAll();
        ldctest::setCameraZeroArray();
    }
    void TearDown() override {
        StaticMetadataWraper::getInstance().clear();
        offcamadapter::resetAll();
    }

    std::unique_ptr<PluginWraper> splitNode(qvtest::PluginLibrary& lib) {
        std::unique_ptr<PluginWraper> node = lib.createNode();
        CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 0);
        EXPECT_EQ(node->initialize(&ci, host.nodeInterface()), 0);
        return node;
    }
    std::unique_ptr<PluginWraper> lensNode(qvtest::PluginLibrary& lib) {
        std::unique_ptr<PluginWraper> node = lib.createNode();
        CreateInfo ci = qvtest::makeCreateInfo("LDCInstance0");
        EXPECT_EQ(node->initialize(&ci, host.nodeInterface()), 0);
        return node;
    }

    qvtest::FakeHost host;
};

TEST_F(TwoDeliverables, EachRunsOnItsOwnGlueAndOutlivesTheOther) {
    for (bool splitterFirst : {true, false}) {
        SCOPED_TRACE(splitterFirst ? "camsplitter loaded and unloaded first" : "lensfix first");
        auto split = std::make_unique<qvtest::PluginLibrary>(kSplitter);
        auto lens = std::make_unique<qvtest::PluginLibrary>(kLensfix);
        ASSERT_TRUE(split->loaded()) << split->error();
        ASSERT_TRUE(lens->loaded()) << lens->error();
        ASSERT_NE(split->provider(), nullptr);
        ASSERT_NE(lens->provider(), nullptr);
        EXPECT_EQ(split->provider()->getName(), kSplitter);
        EXPECT_EQ(lens->provider()->getName(), kLensfix);
        EXPECT_NE(split->symbol("sarnconnect"), lens->symbol("sarnconnect"));

        std::unique_ptr<PluginWraper> s = splitNode(*split);
        std::unique_ptr<PluginWraper> l = lensNode(*lens);
        expectOwnGlue(*s, std::string(kSplitter) + ".so");
        expectOwnGlue(*l, std::string(kLensfix) + ".so");
        EXPECT_TRUE(splits(*s, 1));
        EXPECT_TRUE(lensCorrects(*l, 1));

        // The one unloaded first leaves the other working.
        auto& goneNode = splitterFirst ? s : l;
        auto& goneLib = splitterFirst ? split : lens;
        goneNode->destroy();
        goneNode.reset();
        EXPECT_TRUE(goneLib->unload());
        if (splitterFirst) {
            EXPECT_TRUE(lensCorrects(*l, 600));
        } else {
            EXPECT_TRUE(splits(*s, 2));
        }
        auto& lastNode = splitterFirst ? l : s;
        auto& lastLib = splitterFirst ? lens : split;
        lastNode->destroy();
        lastNode.reset();
        EXPECT_TRUE(lastLib->unload());
    }
}

}  // namespace

// The two offline deliverables in one process, as a host loads its plug-ins.
// Their classes share names (HWPostProcIntf, OfflineY2Y, the settings reader,
// ...) yet each node runs on its own deliverable's code and reaches only its
// own library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QvExifIntf.h"
#include "StabilizerTestSupport.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "offlinefeature/OfflineFeatureControl.h"

namespace {

constexpr const char* kSplitter = "com.velora.plugin.camsplitter";
// The interface's 21 slots and the offline ISP base's 71.
constexpr size_t kIspSlots = 21 + 71;
constexpr size_t kInterfaceSlots = 21;

// The dynamic loader maps the address to the loaded object that contains it. An address it can't
// place gives an empty string, which fails the comparison in expectSlotsIn.
std::string fileOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::string();
    const std::string path = info.dli_fname;
    // With no slash in the path, find_last_of gives npos and adding 1 wraps to 0, so the whole
    // string is kept; "/a/b.so" has its last slash at 2 and yields "b.so".
    return path.substr(path.find_last_of('/') + 1);
}

// Every listed slot of the node's virtual table is code of `file`.
void expectSlotsIn(const PluginWraper& node, size_t slots, const std::string& file) {
    // The first word of a polymorphic object is taken as the pointer to its table of function
    // addresses. This rests on the platform's C++ ABI, and `slots` must not exceed the real table,
    // since nothing bounds the read.
    void* const* table = *reinterpret_cast<void* const* const*>(&node);
    for (size_t slot = 0; slot < slots; ++slot) {
        EXPECT_EQ(fileOf(table[slot]), file) << "slot " << slot;
    }
}

class TwoOfflineDeliverables : public ::testing::Test {
protected:
    void SetUp() override {
        offcamadapter::resetAll();
        offlinefeature::resetAll();
        QvExifMgr::clearCommittedRecords();
        // Both nodes' requests go through isEnabled in run(), and the camera's static metadata
        // sits in a process-wide singleton, so TearDown clears it again.
        stabtest::enableCamera(0);
    }
    void TearDown() override {
        offcamadapter::resetAll();
        offlinefeature::resetAll();
        QvExifMgr::clearCommittedRecords();
        StaticMetadataWraper::getInstance().clear();
    }

    std::unique_ptr<PluginWraper> splitNode(qvtest::PluginLibrary& lib) {
        std::unique_ptr<PluginWraper> node = lib.createNode();
        CreateInfo info = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 0);
        // EXPECT, because a gtest ASSERT can't be used in a function that returns a value; a
        // failed initialize is reported and the node is still returned.
        EXPECT_EQ(node->initialize(&info, mHost.nodeInterface()), 0);
        return node;
    }
    // 0 when the node processed a fresh request of its own and wrote its output.
    static int run(PluginWraper& node, uint32_t frameNum, bool secondOutput) {
        stabtest::Request req(frameNum, stabtest::livePhotoMeta(), secondOutput);
        if (!node.isEnabled(qvtest::makeParams(req.info.metadata))) return -1;
        const int answer = node.processRequest(&req.info);
        // A refusal keeps the node's own answer; answer 0 with an output still all zero becomes
        // -2. Port 0 alone is examined, even when a second output was asked for.
        return answer != 0 ? answer : req.written(0) ? 0 : -2;
    }

    qvtest::FakeHost mHost;
};

TEST_F(TwoOfflineDeliverables, EachNodeReachesOnlyItsOwnCodeAndLibrary) {
    for (bool splitterFirst : {true, false}) {
        SCOPED_TRACE(splitterFirst ? "camsplitter unloaded first" : "stabilizer unloaded first");
        offcamadapter::resetAll();
        offlinefeature::resetAll();
        QvExifMgr::clearCommittedRecords();
        auto split = std::make_unique<qvtest::PluginLibrary>(kSplitter);
        auto stab = std::make_unique<qvtest::PluginLibrary>(stabtest::kDeliverable);
        ASSERT_TRUE(split->loaded()) << split->error();
        ASSERT_TRUE(stab->loaded()) << stab->error();
        ASSERT_NE(split->provider(), nullptr);
        ASSERT_NE(stab->provider(), nullptr);
        EXPECT_EQ(split->provider()->getName(), kSplitter);
        EXPECT_EQ(stab->provider()->getName(), stabtest::kDeliverable);

        // Declared after the libraries so that an early return from an ASSERT destroys the nodes
        // first, while their code is still loaded.
        std::unique_ptr<PluginWraper> s = splitNode(*split);
        std::unique_ptr<PluginWraper> e = stabtest::makeNode(*stab, mHost);
        ASSERT_NE(e, nullptr);
        expectSlotsIn(*s, kInterfaceSlots, std::string(kSplitter) + ".so");
        expectSlotsIn(*e, kIspSlots, std::string(stabtest::kDeliverable) + ".so");

        EXPECT_EQ(run(*s, 1, false), 0);
        EXPECT_EQ(offcamadapter::count(offcamadapter::Op::Process), 1u);
        EXPECT_EQ(offlinefeature::count(offlinefeature::Op::Process), 0u);
        EXPECT_EQ(run(*e, 2, true), 0);
        EXPECT_EQ(offcamadapter::count(offcamadapter::Op::Process), 1u);
        EXPECT_EQ(offlinefeature::count(offlinefeature::Op::Process), 1u);
        // Each library knows only its own node.
        EXPECT_EQ(offcamadapter::count(offcamadapter::Op::Process, s.get()), 1u);
        // Calls recorded without a plugin pointer can't be attributed to a node and are passed
        // over.
        for (const auto& call : offlinefeature::calls()) {
            if (call.plugin != nullptr) {
                EXPECT_EQ(call.plugin, e.get());
            }
        }
        // Both deliverables commit into one list, in the order of the runs above.
        const auto records = QvExifMgr::committedRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].name, "offlineCam");
        EXPECT_EQ(records[1].name, "offlineISP");

        // The one unloaded first leaves the other working.
        auto& goneNode = splitterFirst ? s : e;
        auto& goneLib = splitterFirst ? split : stab;
        // The node must be gone before its library: its destructor is code of that deliverable.
        goneNode->destroy();
        goneNode.reset();
        if (!splitterFirst) offlinefeature::resetAll();  // its records hold the deliverable's metadata
        EXPECT_TRUE(goneLib->unload());
        if (splitterFirst) {
            EXPECT_EQ(run(*e, 3, true), 0);
        } else {
            EXPECT_EQ(run(*s, 3, false), 0);
        }
        auto& lastNode = splitterFirst ? e : s;
        auto& lastLib = splitterFirst ? stab : split;
        lastNode->destroy();
        lastNode.reset();
        offcamadapter::resetAll();
        offlinefeature::resetAll();
        mHost.clearEvents();
        EXPECT_TRUE(lastLib->unload());
    }
}

}  // namespace

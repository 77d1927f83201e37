// The offline base as a leaf sees it before any concern runs: its fixed
// hook answers, construction and destruction, and the split leaf's shape.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "QvMetadata.h"
#include "cameraopt/AlgoControllerAdapter.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/yuv2yuv/yuvsplit/YuvSplitPlugin.h"
#include "qvdebug/LogCapture.h"

namespace {

// The smallest concrete offline node.
class MinimalNode : public OfflineCamBase {
public:
    void onInitialization() override {}
    bool needEnable(QvaParams&) override { return false; }
    using OfflineCamBase::mCreateParams;
    using OfflineCamBase::mFormatConversion;
    using OfflineCamBase::mMotionRecords;
};

// Counts calls to the video hook and records how many ports it was given. processMotionInfo is
// called from outside, so these two fields are how a test sees whether the base forwarded the
// images.
class MotionNode : public MinimalNode {
public:
    void processVideoMotionInfo(PortImages& inputs) override {
        ++videoCalls;
        seenPorts = inputs.size();
    }
    int videoCalls = 0;
    size_t seenPorts = 0;
};

// Formats an address with %p, so that a log line holding a pointer can be compared as a whole
// string.
std::string pointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

// Looks for an exact match of function name and full text among everything captured since the last
// reset. A line with one extra character does not count, and severity is not compared. Callers
// reset the capture first, or a line from an earlier step could satisfy the search.
bool logged(const std::string& func, const std::string& text) {
    for (const auto& r : qvdebug::LogCapture::instance().catches()) {
        if (r.func == func && r.text == text) return true;
    }
    return false;
}

// The throw setting is static on the adapter and so outlives a test. Clearing it in the destructor
// restores it on every way out of the scope; left on, it would make later tests that build a split
// node fail.
struct ThrowSwitch {
    ThrowSwitch() { cameraopt::AlgoControllerAdapter::setThrowOnConstruct(true); }
    ~ThrowSwitch() { cameraopt::AlgoControllerAdapter::setThrowOnConstruct(false); }
};

TEST(OfflineBaseTest, FreshNodeAnswersTheBaseDefaults) {
    MinimalNode node;
    ProcessRequestInfo request;
    ProcessRequestInfoV2 inPlace;
    PortImages ports;
    auto meta = std::make_shared<QvMetadata>(false);
    QvaParams params;
    struct Case {
        const char* hook;
        // Wraps hooks that return bool and hooks that return int in one signature, so a single
        // table can hold both. The lambdas capture the locals above by reference, so they may run
        // only while this test body is active.
        std::function<int()> answer;
        int expected;
    };
    const Case cases[] = {
        {"isPreProcessed", [&] { return int(node.isPreProcessed()); }, 0},
        {"supportPreProcess", [&] { return int(node.supportPreProcess()); }, 1},
        {"needEnableForGainMap", [&] { return int(node.needEnableForGainMap(params)); }, 0},
        {"needEnableForSDK", [&] { return int(node.needEnableForSDK(params)); }, 0},
        {"validateRequest(separate)", [&] { return node.validateRequest(&request); }, -1},
        {"validateRequest(in-place)", [&] { return node.validateRequest(&inPlace); }, -1},
        {"onProcessRequestDone", [&] { return node.onProcessRequestDone(&request); }, 0},
        {"getInputBufferReference", [&] { return node.getInputBufferReference(ports); }, 0},
        {"getStreamFormatValue", [&] { return node.getStreamFormatValue(); }, 0},
        {"needLSCSimulation", [&] { return int(node.needLSCSimulation()); }, 0},
        {"skipInputImage", [&] { return int(node.skipInputImage(meta, 0, 0, 0)); }, 0},
        {"skipInputPort", [&] { return int(node.skipInputPort(0)); }, 0},
        {"needAttachDebugData", [&] { return int(node.needAttachDebugData()); }, 0},
        {"isEvxGainMode", [&] { return int(node.isEvxGainMode()); }, 0},
        {"needSortInputBuffer", [&] { return int(node.needSortInputBuffer()); }, 0},
        {"needUpdateCropRegion", [&] { return int(node.needUpdateCropRegion()); }, 1},
        {"needMergeOutputMetadata", [&] { return int(node.needMergeOutputMetadata()); }, 1},
        {"needUpdateISOMetadata", [&] { return int(node.needUpdateISOMetadata(meta)); }, 0},
        {"isBypassRequest", [&] { return int(node.isBypassRequest(meta)); }, 0},
        {"needDump (switch unset)", [&] { return int(node.needDump()); }, 0},
    };
    for (const auto& c : cases) {
        // The hook runs here, not when the table is built. Its name goes into the message because
        // the line number is the same for every case.
        EXPECT_EQ(c.answer(), c.expected) << c.hook;
    }
}

TEST(OfflineBaseTest, ValidateInputNumTakesPositiveCountsOnly) {
    MinimalNode node;
    const struct {
        int count;
        bool accepted;
    } cases[] = {{1, true}, {5, true}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        // Clears the capture for each count, so that the error for 0 cannot be mistaken for one
        // logged by the next case.
        qvdebug::LogCapture::instance().reset();
        EXPECT_EQ(node.validateInputNum(c.count), c.accepted) << c.count;
        // The log must mirror the answer: 0 has to leave exactly "error inputnum 0", while 5 must
        // leave no such line.
        EXPECT_EQ(logged("validateInputNum", "error inputnum " + std::to_string(c.count)), !c.accepted)
            << c.count;
    }
}

TEST(OfflineBaseTest, CheckFormatConversionAnswersFalseAndKeepsIt) {
    MinimalNode node;
    // Starts from true, so that finding false afterwards proves the call stored its answer and did
    // not just leave the field alone.
    node.mFormatConversion = true;
    EXPECT_FALSE(node.checkFormatConversion(35, 54));
    EXPECT_FALSE(node.mFormatConversion);
}

TEST(OfflineBaseTest, MotionInfoIsEmptiedAndVideoModesGetTheVideoHook) {
    const struct {
        uint32_t operationMode;
        // Only 0x8001 and 0x8002 reach the video hook. Their neighbours 0x8000 and 0x8003 are
        // listed to pin both ends of that range.
        int videoCalls;
    } cases[] = {{0x8001, 1}, {0x8002, 1}, {0x8003, 0}, {0x8000, 0}, {0, 0}};
    for (const auto& c : cases) {
        MotionNode node;
        node.mCreateParams.operationMode = c.operationMode;
        // Three stale records give the call something to clear. They must be gone in every mode,
        // including those that skip the video hook.
        node.mMotionRecords.resize(3);
        PortImages inputs;
        inputs[0].resize(1);
        // Ports 0 and 2 hold three images between them, so the expected size of 2 counts ports,
        // not images, and the gap at port 1 adds nothing.
        inputs[2].resize(2);
        node.processMotionInfo(inputs);
        EXPECT_TRUE(node.mMotionRecords.empty()) << std::hex << c.operationMode;
        EXPECT_EQ(node.videoCalls, c.videoCalls) << std::hex << c.operationMode;
        if (c.videoCalls != 0) {
            EXPECT_EQ(node.seenPorts, 2u);
        }
    }
}

TEST(OfflineBaseTest, GainMapScaleFactorsDefaultToTwoAndFourBySuperHdMode) {
    const struct {
        uint32_t operationMode;
        // Factor 4 belongs to the three listed modes 0x80F3, 0x9004 and 0x9007; the others get 2.
        // 0x9005 lies between two of them and still gets 2, so the choice is not a range check.
        int32_t factor;
    } cases[] = {{0x8001, 2}, {0, 2}, {0x9005, 2}, {0x80F3, 4}, {0x9004, 4}, {0x9007, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(OfflineCamBase::gainMapScaleFactor(c.operationMode), c.factor)
            << std::hex << c.operationMode;
    }
}

TEST(OfflineBaseTest, DestroyingAnUninitialisedNodeLogsAnEmptyName) {
    qvdebug::LogCapture::instance().reset();
    auto* node = new MinimalNode;
    // The text is built before the delete, while the pointer is still valid. The cast matters
    // because the base destructor sees the address of the base part, which need not equal that of
    // the whole object. The first brackets are empty because no initialize call has set a name.
    const std::string expected = "[][" + pointerText(static_cast<OfflineCamBase*>(node)) + "]";
    delete node;
    EXPECT_TRUE(logged("~OfflineCamBase", expected));
}

TEST(OfflineBaseTest, YuvToYuvLayerDoesNotMergeOutputMetadata) {
    YuvSplitPlugin split;
    // This is where the split node departs from the base, which answers true to the same question
    // in the defaults test. The next two answers match the base.
    EXPECT_FALSE(split.needMergeOutputMetadata());
    EXPECT_TRUE(split.supportPreProcess());
    EXPECT_FALSE(split.isPreProcessed());
}

TEST(OfflineBaseTest, YuvToYuvSdkRuleWantsThirdPartySnapshotOne) {
    YuvSplitPlugin split;
    uint32_t tag = 0;
    // Stops the test if the name does not resolve. Otherwise tag would not be known to refer to
    // the snapshot entry, and the cases below would prove nothing.
    ASSERT_EQ(QvMetadata::getTagFromName("com.velora.sessionparams.thirdPartyYUVSnapshot", &tag), 0);
    const struct {
        int value;  // -1: tag absent
        bool enabled;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        // New metadata for each case keeps the value of one case out of the next, which matters
        // most for the absent case.
        auto meta = std::make_shared<QvMetadata>(false);
        if (c.value >= 0) {
            const uint8_t v = uint8_t(c.value);
            ASSERT_EQ(meta->update(tag, &v, 1), 0);
        }
        QvaParams params;
        params.metadata = meta;
        EXPECT_EQ(split.needEnableForSDK(params), c.enabled) << c.value;
    }
    // No metadata pointer is set here at all, unlike the -1 case, where the object exists but
    // lacks the tag. Both have to answer false.
    QvaParams noMeta;
    EXPECT_FALSE(split.needEnableForSDK(noMeta));
}

TEST(OfflineBaseTest, ProviderCreatesTheSplitNodeWithItsController) {
    YuvSplitPluginProvider provider;
    EXPECT_EQ(provider.getName(), "com.velora.plugin.camsplitter");
    // Later checks are relative to this count, so controllers that are already alive do not
    // disturb them.
    const int live = cameraopt::AlgoControllerAdapter::liveCount();
    // create hands back a raw pointer that the caller must delete; the unique_ptr takes it over at
    // once.
    std::unique_ptr<PluginWraper> node(provider.create());
    ASSERT_NE(node, nullptr);
    EXPECT_NE(dynamic_cast<YuvSplitPlugin*>(node.get()), nullptr);
    EXPECT_EQ(cameraopt::AlgoControllerAdapter::liveCount(), live + 1);
    EXPECT_EQ(cameraopt::AlgoControllerAdapter::lastAlgoName(), "LIVEPHOTO_EIS");
    // Deletes the node through its PluginWraper pointer. The count falling back to the starting
    // value shows that the controller goes with it.
    node.reset();
    EXPECT_EQ(cameraopt::AlgoControllerAdapter::liveCount(), live);
}

TEST(OfflineBaseTest, ThrowingControllerMakesCreateThrowAndUndoesTheBase) {
    YuvSplitPluginProvider provider;
    const int live = cameraopt::AlgoControllerAdapter::liveCount();
    qvdebug::LogCapture::instance().reset();
    {
        ThrowSwitch refuse;
        EXPECT_THROW(provider.create(), std::runtime_error);
    }
    EXPECT_EQ(cameraopt::AlgoControllerAdapter::liveCount(), live);
    // The base part was built and destroyed again (the storage itself is
    // checked by the leak sanitizer).
    bool baseDestroyed = false;
    // Matches on the function name alone, because create threw and the test never learned the
    // address that the destructor logged.
    for (const auto& r : qvdebug::LogCapture::instance().catches()) {
        baseDestroyed |= r.func == "~OfflineCamBase";
    }
    EXPECT_TRUE(baseDestroyed);
    // The switch was cleared at the end of the inner scope, so this call shows that a failed
    // create does not block the next one.
    std::unique_ptr<PluginWraper> node(provider.create());
    EXPECT_NE(node, nullptr);
}

}  // namespace

// The enable decision by node kind and the gain-map output formats, on the
// split node with the scale factors of a process that sets no property.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "QvMetadata.h"
#include "SplitTestSupport.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace {

using namespace splittest;

constexpr const char* kSdkTag = "com.velora.camera.sdk.enabled";
constexpr const char* kSnapshotTag = "com.velora.sessionparams.thirdPartyYUVSnapshot";

// Holds the fake host that nodes are initialized against and clears the log before each test, so
// error lines can be counted exactly.
class Enable : public ::testing::Test {
protected:
    void SetUp() override { qvdebug::LogCapture::instance().reset(); }

    // The name decides the node kind and opMode the mode-dependent rules. A failed ASSERT here
    // leaves only this helper; the calling test carries on.
    void init(SplitNode& node, const std::string& name, uint32_t opMode = 0x8001) {
        CreateInfo ci = qvtest::makeCreateInfo(name, opMode, 0);
        ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);
    }

    qvtest::FakeHost host;
};

// hookCalls tells two refusals apart: 0 means the SDK switch already said no, 1 means the node's
// own SDK rule was asked and declined.
struct SdkCase {
    const char* name;
    int sdk;       // -1: absent
    int snapshot;  // -1: absent
    bool enabled;
    int hookCalls;
};

TEST_F(Enable, SdkNodeWantsTheSwitchAndThirdPartySnapshotOne) {
    const SdkCase cases[] = {
        {"on, snapshot 1", 1, 1, true, 1},
        {"on, snapshot 2", 1, 2, false, 1},
        {"on, snapshot absent", 1, -1, false, 1},
        {"switch 0", 0, 1, false, 0},
        {"switch absent", -1, 1, false, 0},
    };
    for (const auto& c : cases) {
        // A new node for each case, so the hook count covers a single isEnabled call.
        SplitNode node;
        init(node, "Y2YSplitInstanceSdk0");
        auto meta = std::make_shared<QvMetadata>(false);
        // A value of -1 leaves the tag out entirely, which is not the same input as a stored 0.
        if (c.sdk >= 0) splittest::setByte(*meta, kSdkTag, uint8_t(c.sdk));
        if (c.snapshot >= 0) splittest::setByte(*meta, kSnapshotTag, uint8_t(c.snapshot));
        EXPECT_EQ(node.isEnabled(qvtest::makeParams(meta)), c.enabled) << c.name;
        EXPECT_EQ(node.sdkHookCalls, c.hookCalls) << c.name;
    }
}

TEST_F(Enable, NodeKindFollowsTheMarkersInTheName) {
    // The metadata would enable every kind: the SDK switch and snapshot are
    // on, and mode 0x8001 enables a plain split node.
    auto meta = std::make_shared<QvMetadata>(false);
    splittest::setByte(*meta, kSdkTag, 1);
    splittest::setByte(*meta, kSnapshotTag, 1);
    const struct {
        const char* name;
        bool sdk, gainMap, enabled;
    } cases[] = {
        {"Y2YSplitInstance0", false, false, true},
        {"Y2YSplitInstanceSdk0", true, false, true},
        {"Y2YSplitInstanceGainmap0", false, true, false},
        {"InstanceGainmapInstanceSdk", true, true, true},  // SDK wins
        {"Y2YSplitInstancesdk0", false, false, true},      // case matters
        {"Y2YSplitInstanceGainMap0", false, false, true},
    };
    for (const auto& c : cases) {
        SplitNode node;
        init(node, c.name);
        EXPECT_EQ(node.isSDKInstance(), c.sdk) << c.name;
        EXPECT_EQ(node.isGainMapProcessor(), c.gainMap) << c.name;
        // With this metadata only the plain gain-map node is refused. A name with both markers is
        // enabled, which shows that the SDK rule is applied first.
        EXPECT_EQ(node.isEnabled(qvtest::makeParams(meta)), c.enabled) << c.name;
    }
}

// The size is divided with rounding up, then raised to the next even number: 3001 / 2 gives 1501
// and then 1502, and 3002 / 4 gives 751 and then 752. The largest 32-bit size must give
// 2147483648, so adding factor - 1 in 32 bits before dividing would wrap and fail.
TEST_F(Enable, GainMapSizeIsTheEvenCeiling) {
    const struct {
        uint32_t size, factor, out;
    } cases[] = {
        {4000, 2, 2000}, {3000, 2, 1500}, {4001, 2, 2002}, {3001, 2, 1502}, {4000, 4, 1000},
        {3000, 4, 750},  {4002, 4, 1002}, {3002, 4, 752},  {4000, 3, 1334}, {3000, 3, 1000},
        {1, 2, 2},       {0, 2, 0},       {4294967295u, 2, 2147483648u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OfflineCamBase::gainMapOutputSize(c.size, c.factor), c.out)
            << c.size << " / " << c.factor;
    }
}

TEST_F(Enable, GainMapNodeGetsOutputZeroFromItsFirstInput) {
    // Mode 0x8001 scales by 2 and the other three by 4. The odd and uneven sizes exercise the
    // rounding: 4002 / 4 becomes 1001 and then 1002.
    const struct {
        uint32_t opMode, width, height, outWidth, outHeight;
    } cases[] = {
        {0x8001, 4000, 3000, 2000, 1500},
        {0x8001, 4001, 3001, 2002, 1502},
        {0x9004, 4000, 3000, 1000, 750},
        {0x80F3, 4002, 3002, 1002, 752},
        {0x9007, 4000, 3000, 1000, 750},
    };
    for (const auto& c : cases) {
        SplitNode node;
        init(node, "Y2YSplitInstanceGainmap0", c.opMode);
        SplitNode::PortFormats in, out;
        QvaFrameInfo source = frame(54, c.width, c.height, 2);
        // This stride and reserved40 cannot be derived from the size or format, so finding them in
        // the output proves that they were copied from the input.
        source.stride = 8192;
        source.reserved40 = 77;
        // There is no input port 0, so the source must be the lowest port present. Port 5 has
        // another size and would show up if it were chosen.
        in[3] = source;
        in[5] = frame(35, 64, 48);
        out[0] = frame(17, 1, 1);
        out[1] = frame(17, 320, 240);
        node.customizeOutBufferFormats(out, in, {}, qvalgo2::customizeOutExtend{});

        // Output 0 becomes a copy of the input in which only format, width and height change. Its
        // earlier format 17 and size 1x1 are discarded.
        QvaFrameInfo expected = source;
        expected.format = 35;
        expected.width = c.outWidth;
        expected.height = c.outHeight;
        ASSERT_EQ(out.size(), 2u);
        // Compares the whole struct byte by byte, so a change in a field not named here is caught
        // too.
        EXPECT_EQ(std::memcmp(&out[0], &expected, sizeof(expected)), 0) << std::hex << c.opMode;
        EXPECT_EQ(out[1].width, 320u);
        // The gain-map path sets the format itself and does not consult the node's format hook.
        EXPECT_EQ(node.formatHookCalls, 0);
    }
}

TEST_F(Enable, GainMapNodeWithoutInputFormatsKeepsTheOutputs) {
    SplitNode node;
    init(node, "Y2YSplitInstanceGainmap0");
    SplitNode::PortFormats in, out;
    out[2] = frame(17, 640, 480);
    node.customizeOutBufferFormats(out, in, {}, qvalgo2::customizeOutExtend{});
    // Checked before out[2] is read, since indexing would add a missing entry. One entry also
    // means that no output 0 was invented.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[2].width, 640u);
    EXPECT_EQ(countLines('E', "[Y2YSplitInstanceGainmap0]: no input format, output formats kept"), 1u);
}

TEST_F(Enable, OtherNodesLeaveTheFormatsToTheHook) {
    SplitNode node;
    init(node, "Y2YSplitInstance0");
    SplitNode::PortFormats in, out;
    in[0] = frame(35, 4000, 3000);
    // Differs from the input size, so an output overwritten from the input would be noticed.
    out[0] = frame(35, 1920, 1080);
    node.customizeOutBufferFormats(out, in, {}, qvalgo2::customizeOutExtend{});
    EXPECT_EQ(node.formatHookCalls, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].width, 1920u);
    EXPECT_EQ(out[0].height, 1080u);
    EXPECT_EQ(out[0].format, 35u);
}

}  // namespace

// The interface defaults every deliverable carries.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "ImageMeta.h"
#include "PluginWraper.h"
#include "QvMetadata.h"

namespace {

// Checks what PluginWraper answers when a plug-in adds nothing of its own, and what the SDK
// records hold when freshly made. ProbePlugin returns answers preset through its fields and notes
// what isEnabled receives, so a test can see both the base class's result and how it got there.
// Two table-driven suites cover needPreProcess and convertImageParams. The remaining tests call
// the other defaults through a base reference, compare new records word by word, and check which
// metadata an image yields.
class ProbePlugin : public PluginWraper {
public:
    bool support = false;
    bool preProcessed = false;
    bool enabled = false;
    int enabledCalls = 0;
    // A raw pointer kept for comparison; holding a shared one here would add an owner and spoil
    // the counts below.
    QvMetadata* seen = nullptr;
    // What isEnabled was handed: the name, and how many owners each pointer
    // had while it ran.
    std::string seenName;
    long metaOwners = 0, reserved40Owners = 0, reserved128Owners = 0;

    int initialize(CreateInfo*, QvaNodeInterface) override { return 0; }
    int preProcess(PreProcessInfo) override { return 0; }
    int processRequest(ProcessRequestInfo*) override { return 0; }
    int processRequest(ProcessRequestInfoV2*) override { return 0; }
    int flushRequest(FlushRequestInfo*) override { return 0; }
    void destroy() override {}
    // The counts are taken inside the call because params is passed by value and gives up its
    // references when the call is over.
    bool isEnabled(QvaParams params) override {
        ++enabledCalls;
        seen = params.metadata.get();
        seenName = params.name;
        metaOwners = params.metadata.use_count();
        reserved40Owners = params.reserved40.use_count();
        reserved128Owners = params.reserved128.use_count();
        return enabled;
    }
    bool isPreProcessed() override { return preProcessed; }
    bool supportPreProcess() override { return support; }
};

// The first three fields preset the probe; the last two are the expected result and whether
// isEnabled was consulted at all.
struct NeedPreProcessRow {
    bool support, preProcessed, enabled;
    bool answer, enabledCalled;
};

class NeedPreProcess : public ::testing::TestWithParam<NeedPreProcessRow> {};

// isEnabled decides only when preprocessing is supported and not yet done. In the first two rows
// it would say true, yet the answer is false and it is never called.
TEST_P(NeedPreProcess, FollowsSupportSessionAndEnable) {
    const auto& row = GetParam();
    ProbePlugin plugin;
    plugin.support = row.support;
    plugin.preProcessed = row.preProcessed;
    plugin.enabled = row.enabled;
    auto meta = std::make_shared<QvMetadata>(false);
    // Real objects are needed here, since an empty shared pointer reports 0 owners and could not
    // show a count of 2.
    auto word40 = std::make_shared<int>(40);
    auto word128 = std::make_shared<int>(128);
    QvaParams params;
    params.name = "request";
    params.metadata = meta;
    params.reserved40 = word40;
    params.reserved128 = word128;

    PluginWraper& base = plugin;
    // Moving empties the local record, leaving the test's own pointer and isEnabled's argument as
    // owners. One copy kept along the way would raise the counts to 3.
    EXPECT_EQ(base.needPreProcess(std::move(params)), row.answer);
    EXPECT_EQ(plugin.enabledCalls, row.enabledCalled ? 1 : 0);
    if (row.enabledCalled) {
        // The record reached isEnabled taken over, not copied: each pointer
        // has this test and the argument as its only owners.
        EXPECT_EQ(plugin.seen, meta.get());
        EXPECT_EQ(plugin.seenName, "request");
        EXPECT_EQ(plugin.metaOwners, 2);
        EXPECT_EQ(plugin.reserved40Owners, 2);
        EXPECT_EQ(plugin.reserved128Owners, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NeedPreProcess,
                         ::testing::Values(NeedPreProcessRow{false, false, true, false, false},
                                           NeedPreProcessRow{true, true, true, false, false},
                                           NeedPreProcessRow{true, false, true, true, true},
                                           NeedPreProcessRow{true, false, false, false, true}));

class ConvertImage : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ConvertImage, CopiesAtMostThreePlanes) {
    const uint32_t planes = GetParam();
    ImageParams image;
    image.format = 17;
    image.width = 640;
    image.height = 480;
    image.stride = 704;
    image.scanline = 496;
    image.planeCount = planes;
    image.word24 = 0x2424;
    image.word52 = 0x5252;
    uint8_t mem[3];
    for (int i = 0; i < 3; ++i) {
        // Values differ per slot (fd 10, 11, 12 and planeWord 100, 101, 102), so a swapped or
        // repeated plane shows up. The test compares the addresses and does not read through them.
        image.plane[i] = &mem[i];
        image.fd[i] = 10 + i;
        image.planeWord[i] = 100 + i;
    }
    qvalgo2::QvImageBuffer buffer;
    // A non-zero pattern makes a slot that was skipped distinguishable from one that was cleared;
    // sentinel keeps the pattern for comparison.
    std::memset(static_cast<void*>(&buffer), 0x5A, sizeof buffer);
    qvalgo2::QvImageBuffer sentinel = buffer;

    ProbePlugin plugin;
    plugin.convertImageParams(image, buffer);

    EXPECT_EQ(buffer.format, 17u);
    EXPECT_EQ(buffer.width, 640u);
    EXPECT_EQ(buffer.height, 480u);
    EXPECT_EQ(buffer.stride, 704u);
    EXPECT_EQ(buffer.scanline, 496u);
    EXPECT_EQ(buffer.planeCount, planes);
    // With 2 planes, slots 0 and 1 come from the image and slot 2 keeps the 0x5A pattern. With 5,
    // three slots are copied although planeCount still reads 5.
    const uint32_t copied = planes < 3 ? planes : 3;
    for (uint32_t i = 0; i < 3; ++i) {
        if (i < copied) {
            EXPECT_EQ(buffer.plane[i], &mem[i]);
            EXPECT_EQ(buffer.fd[i], int32_t(10 + i));
            EXPECT_EQ(buffer.planeWord[i], 100u + i);
        } else {
            EXPECT_EQ(buffer.plane[i], sentinel.plane[i]);
            EXPECT_EQ(buffer.fd[i], sentinel.fd[i]);
            EXPECT_EQ(buffer.planeWord[i], sentinel.planeWord[i]);
        }
    }
    EXPECT_EQ(buffer.reserved60, sentinel.reserved60);
    EXPECT_EQ(buffer.word88, 0x2424u);
    EXPECT_EQ(buffer.word92, 0x5252u);
}

// No planes, fewer than the three slots, exactly three, and more than fit.
INSTANTIATE_TEST_SUITE_P(PlaneCounts, ConvertImage, ::testing::Values(0u, 2u, 3u, 5u));

TEST(Defaults, AnswersOfTheOperationsNobodyOverrides) {
    ProbePlugin plugin;
    PluginWraper& base = plugin;
    std::map<uint32_t, std::vector<QvBufferAccessType>> ports{{3, {QV_BUFFER_ACCESS_WRITE}}};
    QvBufferAccessType access = QV_BUFFER_ACCESS_WRITE;
    // access goes in as WRITE here and as READ below, and must come back as 0 both times, while
    // the port map stays as it was.
    base.getBufferAccessTypeByPlugin(nullptr, ports, access);
    EXPECT_EQ(access, 0);
    access = QV_BUFFER_ACCESS_READ;
    base.getBufferAccessTypeByPluginV2(nullptr, ports, access);
    EXPECT_EQ(access, 0);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[3].front(), QV_BUFFER_ACCESS_WRITE);

    FrameOrderInfo order = base.getCustomFrameOrder(nullptr);
    const uint8_t zero[48] = {};
    EXPECT_EQ(std::memcmp(&order, zero, sizeof zero), 0);
    EXPECT_EQ(base.postProcess(), 0);
    EXPECT_EQ(base.onPrepareRequest(nullptr), -1);
    EXPECT_EQ(base.onPrepareRequestV2(nullptr, nullptr), -1);

    std::map<int, QvaFrameInfo> out{{0, QvaFrameInfo{}}}, in;
    // A marker width: a default that rewrote or rebuilt the output formats would lose the 123.
    out[0].width = 123;
    base.customizeOutBufferFormats(out, in, in, qvalgo2::customizeOutExtend{});
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].width, 123u);
}

// Views a record as 32-bit words through memcpy, which avoids alignment and aliasing trouble.
// bytes must be a multiple of 4 and no larger than the record: 64 bytes give 16 words.
template <typename T>
std::vector<uint32_t> words(const T& value, size_t bytes) {
    std::vector<uint32_t> w(bytes / 4);
    std::memcpy(w.data(), &value, bytes);
    return w;
}

TEST(Records, DefaultFrameInfoFromAMapIndex) {
    std::map<uint32_t, QvaFrameInfo> formats;
    // Indexing a missing key inserts a value-initialized record, which is the state under test.
    const QvaFrameInfo& made = formats[7];
    std::vector<uint32_t> w = words(made, sizeof made);
    for (size_t i = 0; i < w.size(); ++i) {
        // Word 8, at byte 32, defaults to 1 and word 12, at byte 48, to all ones, which is -1 when
        // read as signed. The other words must be zero.
        uint32_t expected = i == 8 ? 1u : i == 12 ? 0xFFFFFFFFu : 0u;
        EXPECT_EQ(w[i], expected) << "byte " << i * 4;
    }
}

TEST(Records, DefaultImageParamsPlainWords) {
    ImageParams image;
    // The plain words before the first shared pointer.
    std::vector<uint32_t> w = words(image, 64);
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t expected = i == 8 ? 1u : i == 12 ? 0xFFFFFFFFu : 0u;
        EXPECT_EQ(w[i], expected) << "byte " << i * 4;
    }
    EXPECT_EQ(image.planeCount, 0u);
    EXPECT_EQ(image.pMetadata, nullptr);
    EXPECT_EQ(image.pBuffer, nullptr);
}

// The physical camera's metadata wins only once it is both present and non-empty; until then the
// logical metadata is returned. The three stages build on the same image, so their order matters.
TEST(Records, ImageMetadataRule) {
    auto logical = std::make_shared<QvMetadata>(false);
    auto physical = std::make_shared<QvMetadata>(false);
    ImageParams image;
    image.pMetadata = logical;

    EXPECT_EQ(qvsdk::imageMetadata(image), logical) << "physical null";
    image.pPhyCamMetadata = physical;
    EXPECT_EQ(qvsdk::imageMetadata(image), logical) << "physical empty";
    int32_t v = 1;
    uint32_t tag = 0;
    ASSERT_EQ(QvMetadata::getTagFromName("velora.app.module", &tag), 0);
    // The image shares this object, so the entry added here is visible through pPhyCamMetadata
    // without assigning it again.
    ASSERT_EQ(physical->update(tag, &v, 1), 0);
    EXPECT_EQ(qvsdk::imageMetadata(image), physical) << "physical filled";
}

}  // namespace

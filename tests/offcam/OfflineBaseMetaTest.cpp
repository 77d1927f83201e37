// Input preparation, input metadata and output metadata of the offline base,
// through a test node that turns on the hooks the split plug-in leaves off.
#include <gtest/gtest.h>

#include <ostream>

#include <cutils/properties.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OfflineTestSupport.h"
#include "adapter/QcomPostProcInfo.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/PropertyStore.h"
#include "qvtest/FakeHost.h"

namespace {

using offtest::get;
using offtest::makeMeta;
using offtest::set;
using qvtest::FakeHost;
using qvtest::HostCall;

// Holds a list of image positions. sortInputBufferOrder() rearranges the ports by it, and a -1 in
// the list ends it early.
constexpr const char* kAnchorTag = "com.velora.sarn2.anchorOutputOrder";
constexpr const char* kInputNumTag = "velora.multiframe.inputNum";
// Read back as four bytes with the lowest first, so two described images show up as {2, 0, 0, 0}.
constexpr const char* kHwFramesTag = "com.qti.chi.OfflineCamera.NumHWInputFrames";
constexpr const char* kDebugAllTag = "org.quic.camera.debugdata.DebugDataAll";
constexpr const char* kDebugTuningTag = "org.quic.camera.debugdata.DebugDataTuningMetaArray";
constexpr const char* kMarkerTag = "velora.burst.curReqIndex";  // tells containers apart

// One recorded call of a simulation hook. The LSC hook is given no frame number, so its records
// carry 0 there and the frame check has to leave them out.
struct SimulationCall {
    std::string name;
    bool dump;
    uint32_t frame;
};

// Stands in for a real plug-in node. A test sets the public fields before it calls the base, the
// overridden hooks answer from those fields, and the recording hooks append to vectors that the
// test compares afterwards.
class TestNode : public OfflineCamBase {
public:
    // Writes the instance name and operation mode straight into the base's members. No host is
    // connected here, so a test that expects notifications or host records has to call setHost()
    // first.
    TestNode(const char* instance, uint32_t operationMode) {
        mNodeInstance = instance;
        mCreateParams.operationMode = operationMode;
    }

    void onInitialization() override {}
    bool needEnable(QvaParams&) override { return true; }
    bool needSortInputBuffer() override { return sort; }
    bool isGainMapProcessor() override { return gainMap; }
    // Position within a port of the image whose metadata leads the request. The value is handed
    // over unchecked, so a test can return one outside the port and watch the base fall back.
    int getInputBufferReference(PortImages&) override { return reference; }
    bool needUpdateISOMetadata(std::shared_ptr<QvMetadata>) override { return iso; }
    bool needAttachDebugData() override { return attach; }
    bool needMergeOutputMetadata() override { return merge; }
    bool needLSCSimulation() override { return lsc; }
    // Replaces the real planner by a record of how many images the port held. The info text stays
    // untouched, and the size shows that the whole port is passed even when just its first image
    // gets described.
    void updateMetaForGainMap(std::vector<ImageParams>& images, PortImages*, std::string&) override {
        gainMapPorts.push_back(images.size());
    }
    // True leaves the image out of the description. The index is the position after the anchor
    // order was applied, not the one the image had when the test built the port.
    bool skipInputImage(std::shared_ptr<QvMetadata>&, int index, int, uint32_t port) override {
        return port == skipPort && index == skipIndex;
    }
    // Keeps the image's fd next to its position, since after a reorder the position alone no
    // longer tells which image was dumped. The index must be valid for the port as it stands at
    // the time of the call.
    void dumpInputBuffer(uint32_t frame, PortImages& inputs, uint32_t port, int index) override {
        inputDumps.push_back({frame, port, index, inputs[port][static_cast<size_t>(index)].fd[0]});
    }
    void simulationForLSC(std::shared_ptr<QvMetadata>&, bool dump) override {
        simulations.push_back({"LSC", dump, 0});
    }
    void simulationForASD(std::shared_ptr<QvMetadata>&, bool dump, uint32_t frame) override {
        simulations.push_back({"ASD", dump, frame});
    }
    void simulationForFaceASD(std::shared_ptr<QvMetadata>&, bool dump, uint32_t frame) override {
        simulations.push_back({"FaceASD", dump, frame});
    }
    void simulationForAstralMode(std::shared_ptr<QvMetadata>&, bool dump, uint32_t frame) override {
        simulations.push_back({"AstralMode", dump, frame});
    }
    void simulationForellFaceMode(std::shared_ptr<QvMetadata>&, bool dump, uint32_t frame) override {
        simulations.push_back({"ellFaceMode", dump, frame});
    }

    void setHost(const QvaNodeInterface& host) { mNodeInterface = host; }
    // Looks the frame up under the lock that guards the map and returns a shared pointer, null for
    // an unknown frame. The caller then owns a reference too and must drop it before checking that
    // the container was released.
    std::shared_ptr<QvMetadata> largeOutMeta(uint32_t frame) {
        std::lock_guard<std::mutex> guard(mOutputMetaLock);
        auto it = mLargerOutMeta.find(frame);
        return it != mLargerOutMeta.end() ? it->second : nullptr;
    }

    // The switches start out off except merge, so a test turns on what it wants to see and has to
    // turn merging off itself.
    bool sort = false;
    bool gainMap = false;
    int reference = 0;
    bool iso = false;
    bool attach = false;
    bool merge = true;
    bool lsc = false;
    std::vector<size_t> gainMapPorts;
    std::vector<SimulationCall> simulations;
    uint32_t skipPort = 0;
    // Positions start at 0, so -1 matches no image and nothing is skipped until a test sets it.
    int skipIndex = -1;  // none
    struct InputDump {
        uint32_t frame, port;
        int index;
        int32_t fd;  // the image's
        // Lets a whole vector of dumps be compared in one expectation, which checks the number and
        // the order of the calls as well.
        bool operator==(const InputDump& o) const {
            return frame == o.frame && port == o.port && index == o.index && fd == o.fd;
        }
    };
    std::vector<InputDump> inputDumps;
};

// An image told apart by its fd; the logical container carries the fd as marker.
ImageParams image(int32_t id, bool physical = false) {
    ImageParams img;
    img.format = 35;
    img.width = 640;
    img.height = 480;
    img.fd[0] = id;
    // A made-up handle that the tests compare but do not follow. The offset keeps it non-null for
    // id 0.
    img.phHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + id));
    img.bufType = 3;
    // Ten above the id, so the chosen camera tells which image was taken as the reference: camera
    // 12 means image 2.
    img.cameraId = static_cast<uint32_t>(10 + id);
    img.pMetadata = makeMeta();
    set<int32_t>(*img.pMetadata, kMarkerTag, {id});
    if (physical) {
        img.pPhyCamMetadata = makeMeta();
        // Offset by 100 against the logical marker, so a test can tell which of an image's two
        // containers was used: image 2 has 2 on the logical and 102 on the physical one.
        set<int32_t>(*img.pPhyCamMetadata, kMarkerTag, {100 + id});
    }
    return img;
}

// Ids count up from firstId: images(3) gives 0, 1, 2 and images(1, 100) gives 100. Different
// starts keep the images of two ports apart.
std::vector<ImageParams> images(int n, int firstId = 0) {
    std::vector<ImageParams> v;
    for (int i = 0; i < n; ++i) v.push_back(image(firstId + i));
    return v;
}

std::vector<int32_t> ids(const std::vector<ImageParams>& v) {
    std::vector<int32_t> out;
    for (const ImageParams& img : v) out.push_back(img.fd[0]);
    return out;
}

// Gives -1 both for a null container and for one without the marker, so a plain makeMeta() reads
// as -1 until something is merged into it.
int32_t marker(const std::shared_ptr<QvMetadata>& meta) {
    std::vector<int32_t> v = meta ? get<int32_t>(*meta, kMarkerTag) : std::vector<int32_t>{};
    return v.empty() ? -1 : v[0];
}

// ---- anchor order ----------------------------------------------------------

struct AnchorCase {
    const char* name;
    bool sortHook;
    bool gainMap;
    int port0, port1;  // image counts; port 1 absent when 0
    std::vector<int32_t> order;
    int tagImage;      // image of port 0 that carries the order
    std::vector<int32_t> expect0, expect1;
    // Expected count after the call, where -1 means that the function left the caller's value
    // alone.
    int inputNum;
};

void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

// With five images, {3, 1, -1} keeps images 3 and 1 and reports 2. A list that merely runs out
// before the port does is counted the same way. An index outside the port, such as 7 or -3, also
// ends the list but reports no count. When the very first entry is unusable the port keeps its
// order and its full size. A gain-map node reorders even with the sort hook off.
const AnchorCase kAnchorCases[] = {
    {"complete", true, false, 3, 0, {2, 0, 1}, 0, {2, 0, 1}, {}, -1},
    {"early_end", true, false, 5, 0, {3, 1, -1}, 0, {3, 1}, {}, 2},
    {"end_marker_first_keeps_order", true, false, 3, 0, {-1}, 0, {0, 1, 2}, {}, -1},
    {"out_of_range", true, false, 3, 0, {0, 7}, 0, {0}, {}, -1},
    {"first_out_of_range_keeps_order", true, false, 3, 0, {7}, 0, {0, 1, 2}, {}, -1},
    {"negative_index", true, false, 3, 0, {1, -3}, 0, {1}, {}, -1},
    {"list_shorter_than_port", true, false, 3, 0, {2, 0}, 0, {2, 0}, {}, 2},
    {"repeated_index", true, false, 2, 0, {1, 1}, 0, {1, 1}, {}, -1},
    {"found_on_later_image", true, false, 3, 0, {2, 1, 0}, 2, {2, 1, 0}, {}, -1},
    {"same_order_for_every_port", true, false, 3, 1, {2, 0, -1}, 0, {2, 0}, {100}, 2},
    {"hook_off", false, false, 3, 0, {2, 0, 1}, 0, {0, 1, 2}, {}, -1},
    {"gain_map_node", false, true, 2, 0, {1, 0}, 0, {1, 0}, {}, -1},
    {"gain_map_single_image", false, true, 1, 0, {-1}, 0, {0}, {}, -1},
};

class AnchorOrderTest : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorOrderTest, ReordersPorts) {
    const AnchorCase& c = GetParam();
    TestNode node("AnchorInstance0", 0x8001);
    node.sort = c.sortHook;
    node.gainMap = c.gainMap;
    PortImages inputs;
    inputs[0] = images(c.port0);
    // Ids from 100 keep this port distinct from port 0. In the two-port case the order {2, 0, -1}
    // starts beyond this port's single image, so the port stays as it was while port 0 shrinks to
    // two.
    if (c.port1 != 0) inputs[1] = images(c.port1, 100);
    // The list may sit on any image of port 0. One case puts it on the last image to show that the
    // search goes on past the first.
    set<int32_t>(*inputs[0][static_cast<size_t>(c.tagImage)].pMetadata, kAnchorTag, c.order);
    // Starts at a value that no count can have, so an untouched result can be told from a written
    // one.
    int inputNum = -1;
    node.sortInputBufferOrder(inputs, inputNum);
    EXPECT_EQ(ids(inputs[0]), c.expect0);
    if (c.port1 != 0) {
        EXPECT_EQ(ids(inputs[1]), c.expect1);
    }
    EXPECT_EQ(inputNum, c.inputNum);
}

// The case name becomes the last part of the test name, so it has to be unique within the table
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AnchorOrderTest, ::testing::ValuesIn(kAnchorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnchorOrderTest, EmptyPhysicalContainerHidesTheLogicalOrder) {
    TestNode node("AnchorInstance0", 0x8001);
    node.sort = true;
    PortImages inputs;
    inputs[0] = images(2);
    set<int32_t>(*inputs[0][0].pMetadata, kAnchorTag, {1, 0});
    // The container has no entries, but its presence is enough for the order to be looked up here
    // instead of in the logical one. The list {1, 0} is therefore not found and the images stay as
    // 0, 1. The description of an image differs: there an empty physical container gives way to
    // the logical one.
    inputs[0][0].pPhyCamMetadata = std::make_shared<QvMetadata>(false);
    int inputNum = -1;
    node.sortInputBufferOrder(inputs, inputNum);
    EXPECT_EQ(ids(inputs[0]), (std::vector<int32_t>{0, 1}));
}

TEST(PrepareInputTest, EarlyAnchorEndIsWrittenAsInputNumber) {
    TestNode node("AnchorInstance0", 0x8001);
    node.sort = true;
    PortImages inputs;
    inputs[0] = images(5);
    set<int32_t>(*inputs[0][0].pMetadata, kAnchorTag, {3, 1, -1});
    adapter::PostProcProcessParams params;
    std::shared_ptr<QvMetadata> inputMeta;
    std::string info;
    node.prepareInput(inputs, params, inputMeta, nullptr, info, 0, 0);
    // Must hold before the checks below, since they look at the image that is now in front. The
    // ports are rearranged in place: image 3 has moved to position 0, so its container becomes the
    // input metadata and receives the count of 2.
    ASSERT_EQ(ids(inputs[0]), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(inputMeta, inputs[0][0].pMetadata);
    EXPECT_EQ(get<int32_t>(*inputs[0][0].pMetadata, kInputNumTag), std::vector<int32_t>{2});
    EXPECT_EQ(params.inputs[0].size(), 2u);
}

// ---- input preparation -----------------------------------------------------

TEST(PrepareInputTest, DescribesEveryImageOfTheSplitRoad) {
    TestNode node("Y2YSplitInstance0", 0x8001);
    PortImages inputs;
    inputs[0].push_back(image(0, /*physical=*/true));
    inputs[0].push_back(image(1));
    inputs[0][1].pPhyCamMetadata = std::make_shared<QvMetadata>(false);  // empty: logical is used
    const uint8_t debug[16] = {1};
    inputs[0][0].pPhyCamMetadata->update(offtest::tagId(kDebugAllTag), debug, 16);
    PortImages outputs;
    outputs[0] = images(1, 50);

    adapter::PostProcProcessParams params;
    params.frameNum = 9;
    std::shared_ptr<QvMetadata> inputMeta;
    std::string info;
    qvdebug::LogCapture::instance().reset();
    node.prepareInput(inputs, params, inputMeta, &outputs, info, 123, 4);

    EXPECT_EQ(inputMeta, inputs[0][0].pMetadata);
    EXPECT_EQ(params.processCameraId, 10);
    ASSERT_EQ(params.inputs.size(), 1u);
    const std::vector<adapter::PostProcBufferParams>& described = params.inputs[0];
    ASSERT_EQ(described.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const ImageParams& img = inputs[0][i];
        const adapter::PostProcBufferParams& b = described[i];
        EXPECT_EQ(b.format, img.format);
        EXPECT_EQ(b.width, img.width);
        EXPECT_EQ(b.height, img.height);
        EXPECT_EQ(b.phHandle, img.phHandle);
        EXPECT_EQ(b.fd, img.fd[0]);
        EXPECT_EQ(b.bufType, img.bufType);
        EXPECT_EQ(b.cameraId, img.cameraId);
        EXPECT_EQ(b.bpp, 0);
        EXPECT_EQ(b.port, 0u);
        EXPECT_EQ(get<uint8_t>(*b.pMetadata, kHwFramesTag), (std::vector<uint8_t>{2, 0, 0, 0}));
        EXPECT_FALSE(get<int32_t>(*b.pMetadata, ANDROID_SCALER_CROP_REGION).empty());
        EXPECT_FALSE(get<uint8_t>(*b.pMetadata, "com.velora.sarn2.chiOfflinePluginName").empty());
        EXPECT_TRUE(get<uint8_t>(*b.pMetadata, kDebugAllTag).empty());
    }
    EXPECT_EQ(described[0].pMetadata, inputs[0][0].pPhyCamMetadata);
    EXPECT_EQ(described[1].pMetadata, inputs[0][1].pMetadata);
    EXPECT_TRUE(get<int32_t>(*inputs[0][0].pMetadata, kInputNumTag).empty());
    // Reference 0 merges nothing into the outputs.
    EXPECT_EQ(marker(outputs[0][0].pMetadata), 50);

    // The lines carry the operation's name, also those the shared road and
    // the per-image step log.
    const std::string p = offcamtest::nodePrefix("Y2YSplitInstance0", &node);
    for (const std::string& line : {p + " frame:9 Input[0][0] 640x480, fmt=35, ",
                                    p + " frame:9 Input[0][1] 640x480, fmt=35, ",
                                    std::string("[Y2YSplitInstance0] update multiframe input num:-1")}) {
        EXPECT_EQ(offcamtest::loggingFunctions('I', line), std::vector<std::string>{"prepareInput"})
            << line;
    }
}

// Each described image is dumped, in the order of the description (after
// the anchor order); a skipped one is not.
TEST(PrepareInputTest, DumpsEveryPreparedImage) {
    TestNode node("Y2YSplitInstance0", 0x8001);
    node.sort = true;
    node.skipPort = 0;
    // Position 1 after the reorder. The order {2, 0, 1} puts image 0 there, so image 0 is the one
    // left out, not image 1.
    node.skipIndex = 1;
    PortImages inputs;
    inputs[0] = images(3);
    inputs[1] = images(1, 10);
    set<int32_t>(*inputs[0][0].pMetadata, kAnchorTag, {2, 0, 1});
    adapter::PostProcProcessParams params;
    params.frameNum = 9;
    std::shared_ptr<QvMetadata> inputMeta;
    std::string info;
    node.prepareInput(inputs, params, inputMeta, nullptr, info, 0, 0);
    using Dump = TestNode::InputDump;
    // Positions are not closed up after a skip: image 2 is dumped as index 0 and image 1 as index
    // 2. Port 1 is too short for the order's first entry, 2, so it keeps its single image.
    EXPECT_EQ(node.inputDumps, (std::vector<Dump>{{9, 0, 0, 2}, {9, 0, 2, 1}, {9, 1, 0, 10}}));
    EXPECT_EQ(params.inputs[0].size(), 2u);
}

struct ReferenceCase {
    const char* name;
    int reference;
    int used;     // image taken as reference
    bool merged;  // its metadata went into the outputs
    bool error;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

// Three images are on the port, so 2 is the last valid reference. Both 5 and -1 fall back to image
// 0 with an error line, and nothing is merged then. A valid reference of 0 merges nothing either,
// but logs no error.
const ReferenceCase kReferenceCases[] = {
    {"first", 0, 0, false, false},
    {"third", 2, 2, true, false},
    {"past_the_port", 5, 0, false, true},
    {"negative", -1, 0, false, true},
};

class ReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceTest, PicksAndMergesTheReference) {
    const ReferenceCase& c = GetParam();
    TestNode node("RefInstance0", 0x8001);
    node.reference = c.reference;
    PortImages inputs;
    for (int i = 0; i < 3; ++i) inputs[0].push_back(image(i, /*physical=*/true));
    PortImages outputs;
    outputs[0] = images(1, 50);
    outputs[0][0].pPhyCamMetadata = makeMeta();
    outputs[1] = images(1, 60);

    qvdebug::LogCapture::instance().reset();
    adapter::PostProcProcessParams params;
    std::shared_ptr<QvMetadata> inputMeta;
    std::string info;
    node.prepareInput(inputs, params, inputMeta, &outputs, info, 0, 0);

    EXPECT_EQ(inputMeta, inputs[0][static_cast<size_t>(c.used)].pMetadata);
    EXPECT_EQ(params.processCameraId, 10 + c.used);
    EXPECT_EQ(marker(outputs[0][0].pMetadata), c.merged ? c.used : 50);
    EXPECT_EQ(marker(outputs[1][0].pMetadata), c.merged ? c.used : 60);
    EXPECT_EQ(marker(outputs[0][0].pPhyCamMetadata), c.merged ? 100 + c.used : -1);
    const std::string error = offcamtest::nodePrefix("RefInstance0", &node) + " frame:0 inputBufferReference:" +
                              std::to_string(c.reference) + " > imageParamsVec size:3";
    EXPECT_EQ(offcamtest::loggingFunctions('E', error),
              c.error ? std::vector<std::string>{"prepareInput"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceTest, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrepareInputTest, GainMapNodeDescribesTheFirstImageOfEachPort) {
    TestNode node("GainInstance0", 0x8001);
    node.gainMap = true;
    PortImages inputs;
    inputs[0] = images(3);
    inputs[1] = images(2, 10);
    // Indexing creates the port with an empty image list. The statement looks idle, but without it
    // port 2 would not exist.
    inputs[2];  // no image
    adapter::PostProcProcessParams params;
    std::shared_ptr<QvMetadata> inputMeta;
    std::string info;
    node.prepareInput(inputs, params, inputMeta, nullptr, info, 0, 0);

    // One planner call for each port that has images, with the full image counts 3 and 2. The
    // empty port 2 causes no call.
    EXPECT_EQ(node.gainMapPorts, (std::vector<size_t>{3, 2}));
    ASSERT_EQ(params.inputs.size(), 3u);
    EXPECT_EQ(params.inputs[0].size(), 1u);
    EXPECT_EQ(params.inputs[1].size(), 1u);
    // The empty port still gets its key in the description, with nothing under it.
    EXPECT_TRUE(params.inputs[2].empty());
    // Counts the images described, not those present: port 1 holds two, but a gain-map node
    // describes one.
    EXPECT_EQ(get<uint8_t>(*inputs[1][0].pMetadata, kHwFramesTag), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST(PrepareInputTest, EmptyFirstPortLeavesNoInputMetadata) {
    TestNode node("EmptyInstance0", 0x8001);
    PortImages inputs;
    inputs[0];
    inputs[1] = images(1);
    adapter::PostProcProcessParams params;
    std::shared_ptr<QvMetadata> inputMeta;
    std::string info;
    qvdebug::LogCapture::instance().reset();
    node.prepareInput(inputs, params, inputMeta, nullptr, info, 0, 0);
    EXPECT_EQ(inputMeta, nullptr);
    EXPECT_EQ(offcamtest::loggingFunctions('W', offcamtest::nodePrefix("EmptyInstance0", &node) +
                                                    " frame:0 input port 0 holds no image"),
              std::vector<std::string>{"prepareInput"});
    EXPECT_TRUE(params.inputs[0].empty());
    EXPECT_EQ(params.inputs[1].size(), 1u);
    EXPECT_FALSE(node.validateInputNum(0));
}

TEST(PrepareInputTest, EmptyInputsStayEmpty) {
    TestNode node("GainInstance0", 0x8001);
    node.gainMap = true;
    PortImages inputs;
    adapter::PostProcProcessParams params;
    std::shared_ptr<QvMetadata> inputMeta;
    std::string info;
    node.prepareInput(inputs, params, inputMeta, nullptr, info, 0, 0);
    // No port key may appear as a side effect: looking up port 0 by indexing would insert an empty
    // one and fail this check.
    EXPECT_TRUE(params.inputs.empty());
    EXPECT_TRUE(node.gainMapPorts.empty());
}

TEST(PrepareOutputTest, DescribesPortsAndKeepsTheFrameContainer) {
    TestNode node("OutInstance0", 0x8001);
    PortImages outputs;
    outputs[0] = images(1, 50);
    // The buffer pointer decides how much of an output is described. With one set, the handle, fd
    // and a metadata container are filled in; without one, as on port 1, they stay at their
    // defaults.
    outputs[0][0].pBuffer = &outputs;  // any non-null buffer
    outputs[1] = images(1, 60);        // no buffer
    outputs[2];                        // no image
    adapter::PostProcProcessParams params;
    params.frameNum = 21;
    node.prepareOutput(outputs, params);

    // The container is kept under the frame number, and the description of output 0 points to the
    // same object, so what is written through one is seen through the other.
    std::shared_ptr<QvMetadata> first = node.largeOutMeta(21);
    ASSERT_NE(first, nullptr);
    // A port without images gets no entry here, unlike prepareInput(), which leaves an empty list
    // for it.
    ASSERT_EQ(params.outputs.size(), 2u);
    const adapter::PostProcBufferParams& withBuffer = params.outputs[0];
    EXPECT_EQ(withBuffer.pMetadata, first);
    EXPECT_EQ(withBuffer.phHandle, outputs[0][0].phHandle);
    EXPECT_EQ(withBuffer.fd, 50);
    EXPECT_EQ(withBuffer.bufType, 3u);
    // The image's own camera is 60, from 10 + 50, but the output description leaves this field at
    // 0.
    EXPECT_EQ(withBuffer.cameraId, 0u);
    const adapter::PostProcBufferParams& noBuffer = params.outputs[1];
    EXPECT_EQ(noBuffer.width, 640u);
    EXPECT_EQ(noBuffer.format, 35u);
    EXPECT_EQ(noBuffer.port, 1u);
    EXPECT_EQ(noBuffer.phHandle, nullptr);
    EXPECT_EQ(noBuffer.fd, 0);
    EXPECT_EQ(noBuffer.pMetadata, nullptr);

    // A second description of the frame replaces and releases the container.
    std::weak_ptr<QvMetadata> released = first;
    // This pointer and the one inside params also own the container. Both have to go before the
    // second call, or the weak pointer could not expire even though the node let go of its own
    // reference.
    first.reset();
    params = adapter::PostProcProcessParams{};
    adapter::PostProcProcessParams again;
    again.frameNum = 21;
    node.prepareOutput(outputs, again);
    // Shows that the entry for frame 21 is replaced instead of kept beside the new one, so
    // describing a frame twice does not hold on to the older container.
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(again.outputs[0].pMetadata, node.largeOutMeta(21));
}

// ---- output metadata -------------------------------------------------------

struct OutputCase {
    const char* name;
    bool mergeHook;
    bool gainMap;
    bool resultOnOutput;  // else on input port 0
    bool isoHook;
    bool merged;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// Without a result on output port 0 the first image of input port 0 supplies it. A gain-map node
// does not merge even with the merge hook on, and the ISO correction works without a merge.
const OutputCase kOutputCases[] = {
    {"merge_from_output_port", true, false, true, false, true},
    {"merge_from_input_port", true, false, false, false, true},
    {"no_merge_hook", false, false, true, false, false},
    {"gain_map_never_merges", true, true, true, false, false},
    {"iso_hook", false, false, true, true, false},
};

class OutputMetaTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputMetaTest, MergesAndCorrects) {
    const OutputCase& c = GetParam();
    TestNode node("OutMetaInstance0", 0x8001);
    node.merge = c.mergeHook;
    node.gainMap = c.gainMap;
    node.iso = c.isoHook;
    OfflineCamBase::OffRequestInfo record;
    record.frameNum = 3;
    record.pOutPutMeta = makeMeta();
    // Together with the sensitivity below this gives the expected boost: 640 * 100 / 400 = 160,
    // where 100 stands for no boost.
    set<int32_t>(*record.pOutPutMeta, "velora.exif.sensor.formattedISO", {640});
    set<int32_t>(*record.pOutPutMeta, ANDROID_SENSOR_SENSITIVITY, {400});
    // The marker is on the result and not on the frame's output container, so reading 77 there can
    // only come from a merge.
    auto result = makeMeta();
    set<int32_t>(*result, kMarkerTag, {77});
    adapter::PostProcBufferParams b;
    b.pMetadata = result;
    if (c.resultOnOutput) {
        record.processParams.outputs[0] = b;
    } else {
        record.processParams.inputs[0].push_back(b);
    }
    node.updateOutputMetadata(record);
    EXPECT_EQ(marker(record.pOutPutMeta), c.merged ? 77 : -1);
    EXPECT_EQ(get<int32_t>(*record.pOutPutMeta, ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST),
              c.isoHook ? std::vector<int32_t>{160} : std::vector<int32_t>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputMetaTest, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputMetaMissingTest, NothingHappensWithoutBothContainers) {
    TestNode node("OutMetaInstance0", 0x8001);
    node.iso = true;
    OfflineCamBase::OffRequestInfo record;
    record.pOutPutMeta = makeMeta();
    set<int32_t>(*record.pOutPutMeta, "velora.exif.sensor.formattedISO", {640});
    set<int32_t>(*record.pOutPutMeta, ANDROID_SENSOR_SENSITIVITY, {400});
    // The entry exists but its container is null, and there is no input to fall back on. The ISO
    // correction is then skipped too, although both values it needs are on the output container.
    record.processParams.outputs[0] = adapter::PostProcBufferParams{};  // output 0 without metadata
    node.updateOutputMetadata(record);
    EXPECT_TRUE(get<int32_t>(*record.pOutPutMeta, ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST).empty());
}

struct ReadbackCase {
    const char* name;
    const char* property;
    bool lsc;
    std::vector<std::string> calls;
    bool dump;
};

void PrintTo(const ReadbackCase& c, std::ostream* os) { *os << c.name; }

// Unset and negative values run nothing. Of the positive values shown, 2 also asks for a dump,
// while 1 and 5 just read back. LSC comes first and also needs its own hook, which is why the "1"
// row lacks it.
const ReadbackCase kReadbackCases[] = {
    {"off", nullptr, true, {}, false},
    {"read_back", "1", false, {"ASD", "FaceASD", "AstralMode", "ellFaceMode"}, false},
    {"dump_with_lsc", "2", true, {"LSC", "ASD", "FaceASD", "AstralMode", "ellFaceMode"}, true},
    {"other_positive_reads_back", "5", true, {"LSC", "ASD", "FaceASD", "AstralMode", "ellFaceMode"}, false},
    {"negative_off", "-1", true, {}, false},
};

class ReadbackTest : public ::testing::TestWithParam<ReadbackCase> {
protected:
    // Reset before the case as well as after it, so that a value read by another test does not
    // stand in for the one set here.
    void SetUp() override { offcam::readbackProperty().resetForTest(); }
    void TearDown() override {
        // Cleared before the reset, so whatever is read after the reset finds the property unset.
        property_clear_all();
        offcam::readbackProperty().resetForTest();
    }
};

TEST_P(ReadbackTest, RunsTheSimulations) {
    const ReadbackCase& c = GetParam();
    property_clear_all();
    if (c.property) property_set("persist.vendor.camlog.readback", c.property);
    TestNode node("SimInstance0", 0x8001);
    node.lsc = c.lsc;
    OfflineCamBase::OffRequestInfo record;
    record.pOutPutMeta = makeMeta();
    // The frame number handed to the simulations comes from the process parameters. The record's
    // own frameNum is not set in this test.
    record.processParams.frameNum = 31;
    record.processParams.outputs[0].pMetadata = makeMeta();
    node.updateOutputMetadata(record);
    std::vector<std::string> names;
    for (const SimulationCall& s : node.simulations) {
        names.push_back(s.name);
        EXPECT_EQ(s.dump, c.dump) << s.name;
        if (s.name != "LSC") {
            EXPECT_EQ(s.frame, 31u) << s.name;
        }
    }
    // Compares the sequence as well, so a change in the order of the simulations fails here.
    EXPECT_EQ(names, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadbackTest, ::testing::ValuesIn(kReadbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- result notifications --------------------------------------------------

class ResultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The settings reader is built once per process: give it a root
        // without a settings file.
        root = new offtest::RootedReader(nullptr);
        qvplat::setSysRoot(root->root.path());
    }
    static void TearDownTestSuite() {
        qvplat::setSysRoot("");
        delete root;
        root = nullptr;
    }

    // Builds a request with one image on port 0. The frame number, framework frame number and time
    // stamp all differ, so a mix-up between them shows in the events.
    static ProcessRequestInfo request(std::shared_ptr<QvMetadata> logical,
                                      std::shared_ptr<QvMetadata> physical, uint32_t format = 35) {
        ProcessRequestInfo r;
        r.frameNum = 12;
        r.fwkFrameNum = 34;
        r.timeStamp = 5678;
        ImageParams img;
        img.format = format;
        img.pMetadata = std::move(logical);
        img.pPhyCamMetadata = std::move(physical);
        r.inputs[0].push_back(img);
        return r;
    }

    static offtest::RootedReader* root;
    FakeHost host;
};

offtest::RootedReader* ResultTest::root = nullptr;

// Among the inputs an empty optional means that the tag is not written. Among the expected values
// it means that the tag must be missing from the result.
struct SensorCase {
    const char* name;
    uint32_t opMode;
    const char* instance;
    uint32_t format;
    std::optional<int64_t> logicalTs, physicalTs;
    std::optional<int32_t> whiteLevel;
    std::optional<int64_t> sensorTs;
};

void PrintTo(const SensorCase& c, std::ostream* os) { *os << c.name; }

// The white level 1023 needs both mode 0x900D and the name ending in Instance0; changing either
// one drops it, while the format makes no difference. A time stamp of 0 is treated like a missing
// one. When both containers have a time stamp the physical one wins, 222 over 111.
const SensorCase kSensorCases[] = {
    {"manual_raw_node", 0x900D, "BayerRaw2YuvInstance0", 35, 111, {}, 1023, 111},
    {"manual_raw_node_raw_format", 0x900D, "BayerRaw2YuvInstance0", 32, {}, {}, 1023, {}},
    {"other_node_name", 0x900D, "BayerRaw2YuvInstance1", 32, 111, {}, {}, 111},
    {"other_mode", 0x900B, "BayerRaw2YuvInstance0", 32, 0, {}, {}, {}},
    {"physical_time_stamp", 0x900E, "Node", 35, 111, 222, {}, 222},
};

// ResultTest already derives from the gtest base class, so the parameter comes in through the bare
// interface; TestWithParam would add that base a second time.
class SensorInfoTest : public ResultTest, public ::testing::WithParamInterface<SensorCase> {};

TEST_P(SensorInfoTest, SendsTypeTwo) {
    const SensorCase& c = GetParam();
    TestNode node(c.instance, c.opMode);
    node.setHost(host.nodeInterface());
    auto logical = makeMeta();
    if (c.logicalTs) set<int64_t>(*logical, ANDROID_SENSOR_TIMESTAMP, {*c.logicalTs});
    std::shared_ptr<QvMetadata> physical;
    if (c.physicalTs) {
        physical = makeMeta();
        set<int64_t>(*physical, ANDROID_SENSOR_TIMESTAMP, {*c.physicalTs});
    }
    ProcessRequestInfo r = request(logical, physical, c.format);
    node.updateSensorInfo(&r);

    const std::vector<qvtest::HostEvent> events = host.events();
    // A notification is sent even when neither tag applies, as in the other_mode case, so its mere
    // arrival says nothing about the content.
    ASSERT_EQ(events.size(), 1u);
    const qvtest::HostEvent& e = events[0];
    EXPECT_EQ(e.call, HostCall::Result);
    EXPECT_EQ(e.type, 2u);
    EXPECT_EQ(e.frameNum, 12u);
    EXPECT_EQ(e.fwkFrameNum, 34u);
    EXPECT_EQ(e.timeStamp, 5678);
    EXPECT_FALSE(e.hasPayload);
    ASSERT_NE(e.resultMetadata, nullptr);
    EXPECT_EQ(get<int32_t>(*e.resultMetadata, ANDROID_SENSOR_DYNAMIC_WHITE_LEVEL),
              c.whiteLevel ? std::vector<int32_t>{*c.whiteLevel} : std::vector<int32_t>{});
    EXPECT_EQ(get<int64_t>(*e.resultMetadata, "com.velora.dng.sensorTimeStamps"),
              c.sensorTs ? std::vector<int64_t>{*c.sensorTs} : std::vector<int64_t>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, SensorInfoTest, ::testing::ValuesIn(kSensorCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LiveCase {
    const char* name;
    uint32_t opMode;
    const char* instance;
    std::optional<int32_t> liveShot;
    bool sent;
};

void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }

// Sending needs mode 0x8002, the instance name ending in 1 or 2, and a live flag that is not zero;
// 7 counts just like 1. A missing flag is the same as 0.
const LiveCase kLiveCases[] = {
    {"split_1", 0x8002, "Y2YSplitInstance1", 1, true},
    {"split_2", 0x8002, "Y2YSplitInstance2", 7, true},
    {"split_3", 0x8002, "Y2YSplitInstance3", 1, false},
    {"other_mode", 0x8001, "Y2YSplitInstance1", 1, false},
    {"not_live", 0x8002, "Y2YSplitInstance1", 0, false},
    {"no_live_tag", 0x8002, "Y2YSplitInstance1", {}, false},
};

class LivePhotoTest : public ResultTest, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LivePhotoTest, SendsTypeFour) {
    const LiveCase& c = GetParam();
    TestNode node(c.instance, c.opMode);
    node.setHost(host.nodeInterface());
    auto logical = makeMeta();
    if (c.liveShot) set<int32_t>(*logical, "com.velora.liveshot.enabled", {*c.liveShot});
    // The physical container is present but empty. The live flag is on the logical one and is
    // still found there.
    ProcessRequestInfo r = request(logical, std::make_shared<QvMetadata>(false));
    node.updateLivePhotoInfo(&r);

    const std::vector<qvtest::HostEvent> events = host.events();
    // The mark is written into the image's own logical container, and it must be absent when no
    // notification goes out.
    EXPECT_EQ(get<int32_t>(*logical, "velora.camera.livePhoto.preProcess.partialMeta"),
              c.sent ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    // Has to return here, since the checks below read the first event and there is none.
    if (!c.sent) {
        EXPECT_TRUE(events.empty());
        return;
    }
    ASSERT_EQ(events.size(), 1u);
    const qvtest::HostEvent& e = events[0];
    EXPECT_EQ(e.type, 4u);
    EXPECT_EQ(e.frameNum, 12u);
    EXPECT_EQ(e.fwkFrameNum, 34u);
    EXPECT_EQ(e.timeStamp, 5678);
    // Compares pointers: the host receives the image's container itself, not a copy, so the mark
    // written above travels with it.
    EXPECT_EQ(e.resultMetadata, logical);
    ASSERT_TRUE(e.hasPayload);
    int32_t payload = 0;
    // The size is asserted before the copy, so memcpy cannot read past a shorter payload. The
    // value is 1 even where the live flag was 7.
    ASSERT_EQ(e.payload.size(), sizeof(payload));
    std::memcpy(&payload, e.payload.data(), sizeof(payload));
    EXPECT_EQ(payload, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LivePhotoTest, ::testing::ValuesIn(kLiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- debug data ------------------------------------------------------------

class DebugDataTest : public ::testing::Test {
protected:
    // Fills both debug tags with old bytes before calling the node for camera 5. A test can then
    // tell an erased tag, which is empty, from a replaced one and from one left alone, whose first
    // byte is still 9.
    std::shared_ptr<QvMetadata> runOn(TestNode& node, std::vector<ImageParams>& port) {
        auto meta = makeMeta();
        const uint8_t stale[104] = {9};
        meta->update(offtest::tagId(kDebugAllTag), stale, 16);
        meta->update(offtest::tagId(kDebugTuningTag), stale, 104);
        adapter::PostProcBufferParams buffer;
        buffer.cameraId = 5;
        node.updateDebugData(buffer, port, meta, 1, 2, 3, 0);
        return meta;
    }

    // Turns a number into a pointer that is compared but never followed.
    static void* ptr(uintptr_t v) { return reinterpret_cast<void*>(v); }

    FakeHost host;
};

TEST_F(DebugDataTest, BaseErasesBothTags) {
    TestNode node("DebugInstance0", 0x8001);
    std::vector<ImageParams> port(1);
    std::shared_ptr<QvMetadata> meta = runOn(node, port);
    EXPECT_TRUE(get<uint8_t>(*meta, kDebugAllTag).empty());
    EXPECT_TRUE(get<uint8_t>(*meta, kDebugTuningTag).empty());
}

TEST_F(DebugDataTest, AttachesTheFramesRecordsWithFallbackCamera) {
    adapter::QcomPostProcInfo info;
    // Stored under camera -1 while the buffer is for camera 5, so it is found through the
    // fallback. The tuning array below is stored under camera 5 itself.
    info.set3aDebugData(-1, {7, ptr(0xA0)});
    adapter::QcomTuningDDArray tuning;
    tuning.count = 2;
    tuning.entries[0] = {1, ptr(0xB0)};
    tuning.entries[1] = {2, ptr(0xB1)};
    info.setTuningDDArray(5, tuning);
    // The host gets the address of a local object, so the record has to stay alive until runOn()
    // has returned.
    host.setPostProcInfo(&info);
    TestNode node("DebugInstance0", 0x8001);
    node.attach = true;
    node.setHost(host.nodeInterface());
    std::vector<ImageParams> port(1);
    std::shared_ptr<QvMetadata> meta = runOn(node, port);

    adapter::Qcom3aDebugData all;
    const std::vector<uint8_t> allBytes = get<uint8_t>(*meta, kDebugAllTag);
    ASSERT_EQ(allBytes.size(), sizeof(all));
    std::memcpy(&all, allBytes.data(), sizeof(all));
    EXPECT_EQ(all.word, 7u);
    EXPECT_EQ(all.pData, ptr(0xA0));
    const std::vector<uint8_t> tuningBytes = get<uint8_t>(*meta, kDebugTuningTag);
    ASSERT_EQ(tuningBytes.size(), sizeof(tuning));
    EXPECT_EQ(std::memcmp(tuningBytes.data(), &tuning, sizeof(tuning)), 0);
    // One query to the host serves both tags.
    EXPECT_EQ(host.count(HostCall::GetPostProcInfo), 1u);
}

TEST_F(DebugDataTest, FallsBackToTheImagesRecordAndSkipsAnEmptyTuningArray) {
    auto info = std::make_shared<adapter::QcomPostProcInfo>();
    info->set3aDebugData(5, {1, ptr(0xC0)});
    TestNode node("DebugInstance0", 0x8001);
    node.attach = true;
    node.setHost(host.nodeInterface());  // answers no record
    std::vector<ImageParams> port(1);
    // The image's own record is used because the host has none to give. It holds debug data for
    // camera 5 but no tuning array, so just one of the two tags is replaced.
    port[0].postProcInfo = info;
    std::shared_ptr<QvMetadata> meta = runOn(node, port);

    adapter::Qcom3aDebugData all;
    const std::vector<uint8_t> allBytes = get<uint8_t>(*meta, kDebugAllTag);
    ASSERT_EQ(allBytes.size(), sizeof(all));
    std::memcpy(&all, allBytes.data(), sizeof(all));
    EXPECT_EQ(all.pData, ptr(0xC0));
    // The stale tuning entry stays: nothing new was attached.
    EXPECT_EQ(get<uint8_t>(*meta, kDebugTuningTag)[0], 9);
}

// ---- updaters through the node ---------------------------------------------

TEST(InputMetadataTest, SkipsCropHookWithoutImageMetadata) {
    // Counts how often the base asks the crop hook, which shows whether an update got that far.
    // The answer is false.
    struct CountingNode : TestNode {
        using TestNode::TestNode;
        bool needUpdateCropRegion() override {
            ++asked;
            return false;
        }
        int asked = 0;
    } node("CropInstance0", 0x8001);
    auto request = makeMeta();
    // The image's container is empty, so the call ends before the crop hook is asked.
    node.updateInputMatadata(request, std::make_shared<QvMetadata>(false), 100, 100, 0);
    EXPECT_EQ(node.asked, 0);
    auto meta = makeMeta();
    set<float>(*request, ANDROID_CONTROL_ZOOM_RATIO, {2.0f});
    node.updateInputMatadata(request, meta, 100, 100, 0);
    EXPECT_EQ(node.asked, 1);
    // The request asks for a zoom of 2.0, but with the hook answering false the crop region still
    // covers the full 100 by 100.
    EXPECT_EQ(get<int32_t>(*meta, ANDROID_SCALER_CROP_REGION), (std::vector<int32_t>{0, 0, 100, 100}));
    // The plug-in name ends up on the request's container, while the crop region and the stream
    // format entry are read from the image's.
    EXPECT_FALSE(get<uint8_t>(*request, "com.velora.sarn2.chiOfflinePluginName").empty());
    EXPECT_EQ(get<uint8_t>(*meta, "org.quic.camera2.streamconfigs.StreamFormatInfo").size(), 100u);
}

// The crop region's line is the input updater's and the AI-camera line the
// AI-camera updater's, though shared helpers log them.
TEST(InputMetadataTest, CropAndAiCameraLinesNameTheirUpdaters) {
    TestNode node("CropInstance0", 0x8001);
    qvdebug::LogCapture::instance().reset();
    auto meta = makeMeta();
    node.updateInputMatadata(makeMeta(), meta, 100, 100, 0);
    node.updateMetaForAICam(meta, "test", 186);
    EXPECT_EQ(offcamtest::loggingPlaces('I', "cropRegion=(0,0,100,100),ref=100x100"),
              std::vector<std::string>{
                  "plugins/offcamplugin/base/OfflineCamBaseMeta.cpp updateInputMatadata"});
    EXPECT_EQ(offcamtest::loggingPlaces('I', "disable aicamera in appModule  = 186"),
              std::vector<std::string>{
                  "plugins/offcamplugin/base/OfflineMetaUpdate.cpp updateMetaForAICam"});
}

}  // namespace

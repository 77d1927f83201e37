// The camsplitter deliverable driven the way the host drives it, against the
// adapter stand-in: create, initialize, output formats, enable, pre-process,
// requests (done, still processing with a late output buffer, in place),
// flush and reset, destroy, delete and unload.
#include <gtest/gtest.h>

#include <cutils/properties.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "OffcamTestSupport.h"
#include "QvExifIntf.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "qvdebug/LogCapture.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "qvtest/PluginLibrary.h"

namespace {

using offcamadapter::Op;
using offcamtest::frame;
using offcamtest::oneInputMeta;

constexpr const char* kDeliverable = "com.velora.plugin.camsplitter";
constexpr const char* kScaleFactor = "persist.vendor.camera.gainmap.scaleFactor";

// An image the pipeline can reach: its handle is its first plane.
ImageParams buffer(qvtest::ImageStore& store, uint32_t format, uint32_t width, uint32_t height,
                   uint8_t pad) {
    ImageParams image = store.make({format, width, height}, pad);
    image.phHandle = image.plane[0];
    image.pBuffer = image.plane[0];
    image.fd[0] = 9;
    return image;
}

// Averages the visible pixels only, stepping by stride so padding stays out. Input and outputs
// differ in size, so their bytes cannot be compared directly. The image must not be empty, since
// the sum is divided by its area.
double meanLuma(const ImageParams& image) {
    double sum = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) sum += image.plane[0][size_t(y) * image.stride + x];
    }
    return sum / (double(image.width) * image.height);
}

// The node pointer the stand-in knows the node by.
void* sessionKey() {
    for (const auto& call : offcamadapter::calls()) {
        if (call.op == Op::Create) return call.plugin;
    }
    return nullptr;
}

class CamSplitterHost : public ::testing::Test {
protected:
    void SetUp() override {
        offcamadapter::resetAll();
        QvExifMgr::clearCommittedRecords();
        qvdebug::LogCapture::instance().reset();
    }
    void TearDown() override {
        offcamadapter::resetAll();
        // The factor is read when the deliverable loads, so a value left here would reach the next
        // test's load.
        property_set(kScaleFactor, "");
    }

    // The input and the request share one metadata object, while each output gets its own.
    ProcessRequestInfo splitRequest(uint32_t frameNum) {
        ProcessRequestInfo r;
        r.frameNum = frameNum;
        r.fwkFrameNum = frameNum;
        r.timeStamp = 1000 * int64_t(frameNum);
        r.metadata = oneInputMeta();
        ImageParams in = buffer(store, qvtest::kFormatNV21, 640, 480, 0x10);
        qvtest::ImageStore::fillGrid(in, 32);
        in.pMetadata = r.metadata;
        r.inputs[0].push_back(in);
        // Ports and sizes repeat the output formats given at initialize.
        for (auto [port, w, h] : {std::tuple<uint32_t, uint32_t, uint32_t>{0, 320, 240}, {1, 160, 120}}) {
            // The outputs start with a luma of zero, so a mean near the input's shows that they
            // were written.
            ImageParams out = buffer(store, qvtest::kFormatYUV420, w, h, 0x00);
            out.pMetadata = std::make_shared<QvMetadata>(false);
            r.outputs[port].push_back(out);
        }
        return r;
    }

    qvtest::ImageStore store;
};

TEST_F(CamSplitterHost, RunsTheOfflineRoadAsTheHostCallsIt) {
    qvtest::PluginLibrary lib(kDeliverable);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    ASSERT_TRUE(lib.connectResult());
    qvtest::FakeHost host;
    std::unique_ptr<PluginWraper> node = lib.createNode();
    ASSERT_NE(node, nullptr);

    CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstance0", 0x8001, 0);
    ci.inputFormats[0] = frame(35, 640, 480);
    ci.outputFormats[0] = frame(35, 320, 240);
    ci.outputFormats[1] = frame(35, 160, 120);
    ASSERT_EQ(node->initialize(&ci, host.nodeInterface()), 0);
    EXPECT_FALSE(node->isPreProcessed());

    std::map<int, QvaFrameInfo> outFormats = {{0, ci.outputFormats[0]}, {1, ci.outputFormats[1]}};
    node->customizeOutBufferFormats(outFormats, {{0, ci.inputFormats[0]}}, {}, {});
    EXPECT_EQ(outFormats[0].width, 320u);  // only gain-map nodes change them
    EXPECT_EQ(outFormats[1].width, 160u);

    // Until the session exists the host asks for pre-processing.
    const QvaParams params = qvtest::makeParams(oneInputMeta());
    ASSERT_TRUE(node->isEnabled(params));
    // True only while there is no session: the same question is answered with false after
    // preProcess.
    ASSERT_TRUE(node->needPreProcess(params));
    PreProcessInfo pre;
    pre.inputFormats = ci.inputFormats;
    pre.outputFormats = ci.outputFormats;
    pre.metadata = ci.sessionMetadata;
    ASSERT_EQ(node->preProcess(pre), 0);
    EXPECT_TRUE(node->isPreProcessed());
    EXPECT_FALSE(node->needPreProcess(params));
    const auto created = offcamadapter::lastCreateParams(sessionKey());
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->processMode, 6u);
    EXPECT_EQ(created->modeType, 19u);
    EXPECT_EQ(created->outputNum, 2u);

    // One NV21 input split into two smaller outputs, done at once.
    ProcessRequestInfo first = splitRequest(1);
    ASSERT_EQ(node->processRequest(&first), 0);
    // The buffer went in as NV21. The node changes the format in the caller's request to 35, the
    // one announced at initialize.
    EXPECT_EQ(first.inputs[0][0].format, 35u);
    const double inMean = meanLuma(first.inputs[0][0]);
    // Scaling shifts the mean slightly, hence the tolerance of 8 levels.
    EXPECT_NEAR(meanLuma(first.outputs[0][0]), inMean, 8.0);
    EXPECT_NEAR(meanLuma(first.outputs[1][0]), inMean, 8.0);
    auto records = QvExifMgr::committedRecords();
    // One record is committed per finished frame: one here, two after the asynchronous frame.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "offlineCam");
    const QvExifMgr::ExifValue* marker = records[0].find("offlineCam");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(std::get<int>(*marker), 1);

    // Still processing: the pipeline asks for a late buffer of stream 2 and
    // finishes on its own thread.
    ImageParams late = buffer(store, qvtest::kFormatYUV420, 96, 64, 0x00);
    late.pMetadata = oneInputMeta();
    // The handler hands out a copy of the description, but the plane pointers are the same, so
    // what the pipeline writes can be read through late afterwards. Other streams are refused with
    // 1.
    host.setOutputBufferHandler([late](const std::string&, uint32_t stream, ImageParams* out) {
        if (stream != 2) return 1;
        *out = late;
        return 0;
    });
    offcamadapter::FrameScript async;
    async.answer = adapter::POSTPROCING;
    async.bufferAsks = {{"late", 2, true}};
    // The script is tied to frame number 2 and must be in place before that request is sent.
    offcamadapter::script(2, async);
    ProcessRequestInfo second = splitRequest(2);
    ASSERT_EQ(node->processRequest(&second), 0);
    ASSERT_TRUE(host.waitFor([](const std::vector<qvtest::HostEvent>& events) {
        for (const auto& e : events) {
            if (e.call == qvtest::HostCall::RequestDone && e.frameNum == 2) return true;
        }
        return false;
    }));
    ASSERT_TRUE(offcamadapter::waitIdle(std::chrono::milliseconds(2000)));
    EXPECT_EQ(host.count(qvtest::HostCall::PreRequestOutputBuffer), 1u);
    EXPECT_EQ(host.count(qvtest::HostCall::GetOutputBuffer), 1u);
    EXPECT_NEAR(meanLuma(late), meanLuma(second.inputs[0][0]), 8.0);
    EXPECT_EQ(QvExifMgr::committedCount(), 2u);

    // In place: refused by the split node.
    ProcessRequestInfoV2 inPlace;
    inPlace.buffers = second.inputs;
    inPlace.frameNum = 3;
    EXPECT_EQ(node->processRequest(&inPlace), 1);

    // A forced flush of every frame refuses requests until reset.
    FlushRequestInfo flush;
    flush.frameNum = kQvFlushAllFrames;
    flush.isForced = true;
    EXPECT_EQ(node->flushRequest(&flush), 0);
    ProcessRequestInfo refused = splitRequest(4);
    // The number 4 is new, so the refusal comes from the flushed state and not from a frame that
    // was already in flight.
    EXPECT_EQ(node->processRequest(&refused), 1);
    node->reset();
    ProcessRequestInfo again = splitRequest(5);
    EXPECT_EQ(node->processRequest(&again), 0);

    node->destroy();
    EXPECT_FALSE(node->isPreProcessed());
    EXPECT_EQ(offcamadapter::count(Op::Destroy), 1u);
    // The node's destructor is code inside the deliverable, so it has to run before the unload.
    node.reset();
    EXPECT_TRUE(lib.unload());
}

// The gain-map scale factor is latched when the deliverable loads.
TEST_F(CamSplitterHost, GainMapOutputFollowsTheFactorReadAtLoad) {
    qvtest::FakeHost host;
    const struct {
        const char* property;
        // Expected sizes for a 4000x3000 input: factor 3 gives 1333.3 by 1000, which comes out as
        // 1334x1000. An empty value and 0 both give half the size, 2000x1500.
        uint32_t width, height;
    } cases[] = {{"3", 1334, 1000}, {"", 2000, 1500}, {"0", 2000, 1500}};
    for (const auto& c : cases) {
        property_set(kScaleFactor, c.property);
        qvtest::PluginLibrary lib(kDeliverable);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        // Read late, a factor of 5 would give 800x600 and fail every case.
        property_set(kScaleFactor, "5");  // too late for this load
        std::unique_ptr<PluginWraper> node = lib.createNode();
        CreateInfo ci = qvtest::makeCreateInfo("Y2YSplitInstanceGainmap0", 0x8001, 0);
        ASSERT_EQ(node->initialize(&ci, host.nodeInterface()), 0);
        // Starts empty, so the node has to add entry 0 itself. If it did not, out[0] would create
        // a blank entry and the size checks would fail.
        std::map<int, QvaFrameInfo> out;
        node->customizeOutBufferFormats(out, {{0, frame(54, 4000, 3000)}}, {}, {});
        EXPECT_EQ(out[0].width, c.width) << c.property;
        EXPECT_EQ(out[0].height, c.height) << c.property;
        EXPECT_EQ(out[0].format, 35u);
        // A gain-map node of the split plug-in never runs.
        EXPECT_FALSE(node->isEnabled(qvtest::makeParams(oneInputMeta())));
        node.reset();
        // The next case needs a real unload, because the factor is read again only on a fresh
        // load.
        ASSERT_TRUE(lib.unload());
    }
}

}  // namespace

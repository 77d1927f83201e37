// The metadata the camsplitter deliverable hands the pipeline, checked on the
// adapter stand-in's copies of each request description (a snapshot taken
// when process was called, and the copy that shares the containers), and what
// the node tells the host once the pipeline has finished: no merge of the
// pipeline's result metadata, the sensor-information and live-photo results.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "QvMetadata.h"
#include "QvTags.h"
#include "StaticMetadataWraper.h"
#include "TempFolder.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "qvplat/SysPath.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "qvtest/PluginLibrary.h"

namespace {

using qvtest::HostCall;
using qvtest::HostEvent;

constexpr const char* kDeliverable = "com.velora.plugin.camsplitter";
constexpr uint32_t kArrayCamera = 3;    // static metadata with a 4000x3000 active array
constexpr uint32_t kNoStaticCamera = 7;  // no static metadata: the image is the reference
constexpr uint32_t kInWidth = 64, kInHeight = 48;
constexpr uint32_t kOutWidth = 32, kOutHeight = 24;
constexpr int32_t kManualRawBpp = 12;  // the settings file's "manualRawBPP"
// Limits each wait, not the whole frame: an asynchronous case waits twice in drive, so it can
// spend up to 10 seconds there.
constexpr auto kWait = std::chrono::milliseconds(5000);

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. An unknown name
// therefore fails the test but still returns, normally with id 0, and the caller goes on with that
// id.
uint32_t tagId(const char* name) {
    uint32_t id = 0;
    EXPECT_EQ(QvMetadata::getTagFromName(name, &id), 0) << name;
    return id;
}

// An ASSERT in here leaves only this helper. The caller keeps running, which is why the test body
// asks HasFatalFailure after each stage.
void setI32s(QvMetadata& m, const char* name, std::vector<int32_t> values) {
    ASSERT_EQ(m.update(tagId(name), values.data(), values.size()), 0) << name;
}
void setU8s(QvMetadata& m, const char* name, std::vector<uint8_t> values) {
    ASSERT_EQ(m.update(tagId(name), values.data(), values.size()), 0) << name;
}

// A tag that exists with no elements counts as absent here. The type is not looked at, so this is
// the stricter check when a tag must be gone.
bool has(const std::shared_ptr<QvMetadata>& m, uint32_t tag) { return m->find(tag).count != 0; }
bool has(const std::shared_ptr<QvMetadata>& m, const char* name) { return has(m, tagId(name)); }

// Gives an empty vector both for an absent tag and for one of another type, so comparing with an
// empty expectation does not tell the two apart. The count is in elements, not bytes, and the
// values are copied out of the container.
std::vector<int32_t> i32s(const std::shared_ptr<QvMetadata>& m, uint32_t tag) {
    const camera_metadata_ro_entry_t e = m->find(tag);
    if (e.count == 0 || e.type != TYPE_INT32) return {};
    return std::vector<int32_t>(e.data.i32, e.data.i32 + e.count);
}
std::vector<int32_t> i32s(const std::shared_ptr<QvMetadata>& m, const char* name) {
    return i32s(m, tagId(name));
}

std::vector<int64_t> i64s(const std::shared_ptr<QvMetadata>& m, const char* name) {
    const camera_metadata_ro_entry_t e = m->find(tagId(name));
    if (e.count == 0 || e.type != TYPE_INT64) return {};
    return std::vector<int64_t>(e.data.i64, e.data.i64 + e.count);
}

// Some tags hold integers stored as a byte record, such as RefCropSize. Those have to be read with
// this function, because i32s would return nothing for them.
std::vector<uint8_t> bytes(const std::shared_ptr<QvMetadata>& m, const char* name) {
    const camera_metadata_ro_entry_t e = m->find(tagId(name));
    if (e.count == 0 || e.type != TYPE_BYTE) return {};
    return std::vector<uint8_t>(e.data.u8, e.data.u8 + e.count);
}

template <class T>
std::vector<uint8_t> bytesOf(const std::vector<T>& values) {
    // Lays the values out in the machine's own byte order. On a little-endian target the reference
    // {4000, 3000} becomes the eight bytes A0 0F 00 00 B8 0B 00 00.
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// A text tag: its bytes without the terminating NUL, which must be there.
std::string text(const std::shared_ptr<QvMetadata>& m, const char* name) {
    std::vector<uint8_t> b = bytes(m, name);
    // The placeholder keeps a missing or unterminated text apart from a text that is present but
    // empty, and it shows up readably in the failure message.
    if (b.empty() || b.back() != 0) return "<no text>";
    return std::string(b.begin(), b.end() - 1);
}

// The stream format record the pipeline expects: word 0 the base's value 0,
// word 3 the value 44, every other byte zero.
std::vector<uint8_t> streamFormatInfo() {
    std::vector<uint8_t> b(100, 0);
    const int32_t word3 = 44;
    // Word 3 starts at byte 3 * 4 = 12. The record is compared as a whole, so its length of 100
    // bytes is checked too.
    std::memcpy(b.data() + 12, &word3, sizeof(word3));
    return b;
}

// The settings file of the whole process, under a sandbox root.
class SettingsSandbox : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(mRoot.made());
        // The right-hand path has no leading slash on purpose: joining an absolute path would drop
        // the temporary root and point at the real system folder.
        const std::filesystem::path conf = std::filesystem::path(mRoot.path()) / "vendor/etc/camera/velora";
        std::filesystem::create_directories(conf);
        // The stream is a temporary, so the file is closed and complete when this statement ends,
        // before the root is switched over to it. Its content comes out as {"manualRawBPP": 12}.
        std::ofstream(conf / "chiofflinesetting.json")
            << "{\"manualRawBPP\": " << kManualRawBpp << "}";
        qvplat::setSysRoot(mRoot.path());
    }
    void TearDown() override {
        // The root is reset before the folder goes, so no later path lookup is sent into a removed
        // folder.
        qvplat::setSysRoot("");
        mRoot.remove();
    }

private:
    qvtest::TempFolder mRoot{"qv_splitmeta"};
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here may. Initialising
// a namespace-scope variable registers it before the tests run, and its SetUp comes before the
// first test of the whole program.
const auto* const gSandbox = ::testing::AddGlobalTestEnvironment(new SettingsSandbox);

// The rows of kCases fill these fields by position. A field added or moved here shifts the meaning
// of the later values in each row, and many neighbours are bools that would still compile.
struct Case {
    const char* label;
    const char* instance;
    uint32_t opMode;
    int32_t appModule;
    uint32_t aiCameraFlag;  // CreateInfo's; only its lowest bit counts
    uint32_t cameraId;
    uint32_t inputFormat;
    bool async;     // the pipeline finishes on its own thread
    bool physical;  // the input carries physical metadata: the one described
    float zoom;     // 0: no zoom ratio
    bool multiCamera;
    bool snapshotCrop;  // (100, 50, 2000, 1500)
    bool dsac;
    bool remosaic;
    bool liveShot;
    int64_t sensorTimeStamp;  // 0: no ANDROID_SENSOR_TIMESTAMP
    // What must arrive.
    std::vector<int32_t> crop;
    // The size the crop is relative to: the active array where the camera has static metadata,
    // otherwise the input image, 64x48 for camera 7.
    std::vector<int32_t> ref;
    // The rows with modes 0x900D and 0x900E expect the 12 from the settings file, the remosaic row
    // expects 10, and the others 0.
    uint8_t bpp;
    // Flag 1 gives 1 and flag 2 gives 0, since its lowest bit is clear. The row with app module
    // 186 expects 0 although its flag is 1.
    uint8_t aiCamera;
    // Expected for modes 0x900B, 0x900D and 0x900E. The 0x900E row has neither a time stamp nor a
    // white level and still expects the result to be sent.
    bool sensorInfo;
    // Only the BayerRaw2Yuv row has one: (1 << 12) - 1 = 4095. The 0x900E row has the same 12 bits
    // on a Y2Y instance and expects none.
    int32_t whiteLevel;  // 0: none
    bool livePhoto;
};

// Zoom 2 on 4000x3000 leaves 2000x1500, centred at ((4000 - 2000) / 2, (3000 - 1500) / 2) = (1000,
// 750); on the 64x48 image it leaves 32x24 at (16, 12). Zoom 0.6 would ask for more than the
// array, so the whole array is expected. The bokeh row keeps neither the snapshot crop's origin
// nor its size: 3636x2727 is centred at (182, 136), the half of 273 being rounded down.
// Multi-camera without a snapshot crop ignores zoom 2.
const Case kCases[] = {
    {"ZoomOne", "Y2YSplitInstance0", 0x8001, 0, 1, kArrayCamera, qvtest::kFormatNV21, false,
     false, 1.0f, false, false, false, false, false, 0,
     {0, 0, 4000, 3000}, {4000, 3000}, 0, 1, false, 0, false},
    {"ZoomTwoSensorInfoOnThePipelineThread", "Y2YSplitInstance0", 0x900B, 186, 1, kArrayCamera,
     qvtest::kFormatYUV420, true, false, 2.0f, false, false, false, false, false, 123456789,
     {1000, 750, 2000, 1500}, {4000, 3000}, 0, 0, true, 0, false},
    {"SnapshotCropRecentredForBokehManualRaw", "BayerRaw2YuvInstance0", 0x900D, 0, 1, kArrayCamera,
     qvtest::kFormatYUV420, false, true, 2.0f, true, true, true, false, false, 5555,
     {182, 136, 3636, 2727}, {4000, 3000}, kManualRawBpp, 1, true, (1 << kManualRawBpp) - 1, false},
    {"MultiCameraWithoutSnapshotCropKeepsTheReference", "Y2YSplitInstance0", 0x900E, 0, 2,
     kArrayCamera, qvtest::kFormatYUV420, false, true, 2.0f, true, false, false, false, false, 0,
     {0, 0, 4000, 3000}, {4000, 3000}, kManualRawBpp, 0, true, 0, false},
    {"LivePhotoWithoutStaticMetadata", "Y2YSplitInstance1", 0x8002, 0, 1, kNoStaticCamera,
     qvtest::kFormatNV21, true, false, 2.0f, false, false, false, false, true, 0,
     {16, 12, 32, 24}, {int32_t(kInWidth), int32_t(kInHeight)}, 0, 1, false, 0, true},
    {"RemosaicSmallZoomNoLivePhotoOutsideItsMode", "Y2YSplitInstance2", 0x9004, 0, 1, kArrayCamera,
     qvtest::kFormatYUV420, false, false, 0.6f, false, false, false, true, true, 0,
     {0, 0, 4000, 3000}, {4000, 3000}, 10, 1, false, 0, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the label for the parameter;
// without it the report would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

constexpr uint32_t kFrame = 21;
constexpr int32_t kPipelineSensitivity = 400;

class SplitMetadataEndToEnd : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        offcamadapter::resetAll();
        // checkDescription needs the copy taken at call time, because the shared containers change
        // once the pipeline and the node write their results.
        offcamadapter::setKeepSnapshots(true);
        auto staticMeta = std::make_shared<QvMetadata>(false);
        const int32_t activeArray[4] = {0, 0, 4000, 3000};
        ASSERT_EQ(staticMeta->update(ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, activeArray, 4), 0);
        // Registered for camera 3 alone. Camera 7 stays without an entry, which makes the node
        // fall back to the image size.
        StaticMetadataWraper::getInstance().setStaticMetadata(kArrayCamera, staticMeta);
    }
    void TearDown() override {
        offcamadapter::resetAll();
        // The registry is one object for the whole process, so an entry left here would reach the
        // tests that run afterwards.
        StaticMetadataWraper::getInstance().clear();
    }

    // The request as the host hands it over, and the pipeline's script.
    void buildFrame(const Case& c) {
        request.frameNum = kFrame;
        // Differs from frameNum (121 against 21), so a result that carries the wrong one of the
        // two numbers fails in checkHost.
        request.fwkFrameNum = kFrame + 100;
        request.timeStamp = 1000007;
        logical = std::make_shared<QvMetadata>(false);
        setI32s(*logical, "velora.multiframe.inputNum", {1});
        if (c.zoom != 0.0f) {
            ASSERT_EQ(logical->update(ANDROID_CONTROL_ZOOM_RATIO, &c.zoom, 1), 0);
        }
        if (c.physical) {
            physical = std::make_shared<QvMetadata>(false);
            // Set on the logical container only. checkDescription expects it on the physical one,
            // so it can arrive there only if the node carries it over.
            setI32s(*logical, "org.quic.camera2.ref.cropsize.DisableZoomCrop", {1});
        }
        // The tags of the image itself go where the node reads the image's own.
        described = c.physical ? physical : logical;
        // The zoom ratio and the input count stay on the logical metadata even for a physical
        // image, so such a row makes the node combine both containers.
        QvMetadata& own = *described;
        if (c.multiCamera) setI32s(own, "com.qti.chi.multicamerainfo.MultiCameraIds", {0, 2});
        if (c.snapshotCrop) setI32s(own, "velora.snapshot.cropRegion", {100, 50, 2000, 1500});
        if (c.dsac) setU8s(own, "velora.bokeh.dsacenable", {1});
        if (c.remosaic) setU8s(own, "velora.remosaic.enabled", {1});
        if (c.liveShot) setI32s(own, "com.velora.liveshot.enabled", {1});
        if (c.sensorTimeStamp != 0) {
            ASSERT_EQ(own.update(ANDROID_SENSOR_TIMESTAMP, &c.sensorTimeStamp, 1), 0);
        }
        // Pipeline debug data of an earlier pass, which the node removes.
        setU8s(own, "org.quic.camera.debugdata.DebugDataAll", std::vector<uint8_t>(16, 0xAB));
        setU8s(own, "org.quic.camera.debugdata.DebugDataTuningMetaArray",
               std::vector<uint8_t>(104, 0xCD));

        ImageParams in = store.make({c.inputFormat, kInWidth, kInHeight}, 0x10);
        qvtest::ImageStore::fillGrid(in, 16);
        in.phHandle = in.plane[0];
        in.pBuffer = in.plane[0];
        in.fd[0] = 5;
        in.cameraId = c.cameraId;
        in.pMetadata = logical;
        // Null unless the case is physical, which is how the node can tell which container
        // describes the image.
        in.pPhyCamMetadata = physical;
        request.inputs[0].push_back(in);
        request.metadata = logical;

        hostOut = std::make_shared<QvMetadata>(false);
        // The one entry of the host's output container. checkHost expects exactly one entry at the
        // end, so any merged tag would raise the count.
        setI32s(*hostOut, "velora.exif.sensor.formattedISO", {640});
        ImageParams out = store.make({qvtest::kFormatYUV420, kOutWidth, kOutHeight}, 0x00);
        out.phHandle = out.plane[0];
        out.pBuffer = out.plane[0];
        out.fd[0] = 6;
        out.pMetadata = hostOut;
        request.outputs[0].push_back(out);

        // The pipeline writes result metadata of its own for the frame.
        offcamadapter::FrameScript script;
        // POSTPROCING announces a finish that comes later from the pipeline's thread; the success
        // answer means the frame is done when the call returns.
        script.answer = c.async ? adapter::POSTPROCING : adapter::POSTPROCSUCCESS;
        script.resultMetadata = std::make_shared<QvMetadata>(false);
        ASSERT_EQ(script.resultMetadata->update(ANDROID_SENSOR_SENSITIVITY, &kPipelineSensitivity, 1), 0);
        // Filed under the frame number, so it must be the request's frameNum and must be in place
        // before processRequest.
        offcamadapter::script(kFrame, script);
    }

    // initialize, isEnabled, needPreProcess, preProcess and the request, as
    // the host calls them; returns once the pipeline has finished the frame.
    void drive(const Case& c, PluginWraper& node, qvtest::FakeHost& host) {
        CreateInfo ci = qvtest::makeCreateInfo(c.instance, c.opMode, 0);
        ci.aiCameraEnabled = c.aiCameraFlag;
        // The app module travels in the session metadata, so it has to be there before initialize
        // is called.
        setI32s(*ci.sessionMetadata, "velora.app.module", {c.appModule});
        QvaFrameInfo inFormat;
        inFormat.format = qvtest::kFormatYUV420;
        inFormat.width = kInWidth;
        inFormat.height = kInHeight;
        QvaFrameInfo outFormat = inFormat;
        outFormat.width = kOutWidth;
        outFormat.height = kOutHeight;
        ci.inputFormats[0] = inFormat;
        ci.outputFormats[0] = outFormat;
        ASSERT_EQ(node.initialize(&ci, host.nodeInterface()), 0);

        const QvaParams params = qvtest::makeParams(logical);
        ASSERT_TRUE(node.isEnabled(params));
        ASSERT_TRUE(node.needPreProcess(params));
        PreProcessInfo pre;
        pre.inputFormats = ci.inputFormats;
        pre.outputFormats = ci.outputFormats;
        pre.metadata = ci.sessionMetadata;
        ASSERT_EQ(node.preProcess(pre), 0);

        ASSERT_EQ(node.processRequest(&request), 0);
        if (c.async) {
            // Only asynchronous cases need this. Waiting for the RequestDone event makes sure the
            // host has its results before checkHost reads the event list.
            ASSERT_TRUE(host.waitFor([](const std::vector<HostEvent>& events) {
                for (const auto& e : events) {
                    if (e.call == HostCall::RequestDone && e.frameNum == kFrame) return true;
                }
                return false;
            }, kWait));
        }
        ASSERT_TRUE(offcamadapter::waitIdle(kWait));
    }

    // What the pipeline got, on the stand-in's copies of the description.
    void checkDescription(const Case& c) {
        // The snapshot shows the values at the moment of the call. The shared copy holds the live
        // containers, so it serves for pointer identity and for what was written later.
        const auto snapshot = offcamadapter::processSnapshot(kFrame);
        const auto shared = offcamadapter::processParams(kFrame);
        ASSERT_TRUE(snapshot.has_value());
        ASSERT_TRUE(shared.has_value());
        ASSERT_EQ(snapshot->inputs.size(), 1u);
        ASSERT_EQ(snapshot->inputs.at(0).size(), 1u);
        const adapter::PostProcBufferParams& input = snapshot->inputs.at(0)[0];
        EXPECT_EQ(input.format, uint32_t(qvtest::kFormatYUV420));  // NV21 goes as flexible YUV
        EXPECT_EQ(input.bpp, c.bpp);
        EXPECT_EQ(input.cameraId, c.cameraId);
        EXPECT_EQ(snapshot->processCameraId, int32_t(c.cameraId));
        // The image is described with its own metadata; the request's is the
        // logical one.
        EXPECT_EQ(shared->inputs.at(0)[0].pMetadata.get(), described.get());
        EXPECT_EQ(shared->mainMetadata.get(), logical.get());

        const std::shared_ptr<QvMetadata>& image = input.pMetadata;
        const std::shared_ptr<QvMetadata>& main = snapshot->mainMetadata;
        ASSERT_NE(image, nullptr);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(i32s(image, ANDROID_SCALER_CROP_REGION), c.crop);
        EXPECT_EQ(bytes(image, "org.quic.camera2.ref.cropsize.RefCropSize"), bytesOf(c.ref));
        EXPECT_EQ(bytes(image, "com.qti.chi.OfflineCamera.NumHWInputFrames"),
                  (std::vector<uint8_t>{1, 0, 0, 0}));
        EXPECT_FALSE(has(image, "org.quic.camera.debugdata.DebugDataAll"));
        EXPECT_FALSE(has(image, "org.quic.camera.debugdata.DebugDataTuningMetaArray"));
        if (c.physical) {
            EXPECT_EQ(i32s(image, "org.quic.camera2.ref.cropsize.DisableZoomCrop"),
                      (std::vector<int32_t>{1}));
            // The crop belongs to the image. With separate containers it must not leak into the
            // request's metadata; without physical metadata both are one container, so the check
            // would not hold.
            EXPECT_FALSE(has(main, ANDROID_SCALER_CROP_REGION));
        }
        EXPECT_EQ(i32s(main, "velora.multiframe.inputNum"), (std::vector<int32_t>{1}));
        for (const auto* meta : {&image, &main}) {
            EXPECT_EQ(text(*meta, "com.velora.sarn2.chiOfflinePluginName"), c.instance);
            EXPECT_EQ(i32s(*meta, "velora.operationmode.value"),
                      (std::vector<int32_t>{int32_t(c.opMode)}));
            EXPECT_EQ(bytes(*meta, "org.quic.camera2.streamconfigs.StreamFormatInfo"),
                      streamFormatInfo());
            EXPECT_EQ(bytes(*meta, "com.velora.AICamera.enable"),
                      (std::vector<uint8_t>{c.aiCamera}));
        }
        // Written after the pipeline's call, never before.
        EXPECT_FALSE(has(image, "velora.camera.livePhoto.preProcess.partialMeta"));

        // The node's session settings travel with every request.
        const std::shared_ptr<QvMetadata>& session = snapshot->sessionMetadata;
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(text(session, "com.velora.sarn2.chiOfflinePluginName"), c.instance);
        EXPECT_EQ(i32s(session, "velora.operationmode.value"),
                  (std::vector<int32_t>{int32_t(c.opMode)}));
        EXPECT_EQ(bytes(session, "com.velora.AICamera.enable"), (std::vector<uint8_t>{c.aiCamera}));

        // The output gets the frame's own fresh container, not the host's;
        // the pipeline wrote its result there.
        ASSERT_EQ(snapshot->outputs.size(), 1u);
        const adapter::PostProcBufferParams& output = snapshot->outputs.at(0);
        EXPECT_EQ(output.width, kOutWidth);
        EXPECT_EQ(output.bpp, 0u);
        ASSERT_NE(output.pMetadata, nullptr);
        // Empty at the call, while the same container read through the shared copy holds the
        // pipeline's sensitivity below. Together they show that the result was written after the
        // hand-over.
        EXPECT_TRUE(output.pMetadata->isEmpty());
        const std::shared_ptr<QvMetadata>& pipelineResult = shared->outputs.at(0).pMetadata;
        ASSERT_NE(pipelineResult, nullptr);
        EXPECT_NE(pipelineResult.get(), hostOut.get());
        EXPECT_EQ(i32s(pipelineResult, ANDROID_SENSOR_SENSITIVITY),
                  (std::vector<int32_t>{kPipelineSensitivity}));
    }

    // What the host has after the finish.
    void checkHost(const Case& c, const qvtest::FakeHost& host) {
        // The split node merges nothing of the pipeline's result into the
        // host's output metadata and corrects no ISO there.
        EXPECT_FALSE(has(hostOut, ANDROID_SENSOR_SENSITIVITY));
        EXPECT_FALSE(has(hostOut, ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST));
        EXPECT_EQ(hostOut->entryCount(), 1u);

        std::vector<HostEvent> sensorInfo, livePhoto;
        for (const HostEvent& e : host.events()) {
            if (e.call != HostCall::Result) continue;
            // Result type 2 is the sensor information and type 4 the live photo. Other types are
            // passed over, and the exact counts below also catch a result sent twice.
            if (e.type == 2) sensorInfo.push_back(e);
            if (e.type == 4) livePhoto.push_back(e);
        }
        ASSERT_EQ(sensorInfo.size(), c.sensorInfo ? 1u : 0u);
        if (c.sensorInfo) {
            const HostEvent& e = sensorInfo[0];
            EXPECT_EQ(e.frameNum, kFrame);
            EXPECT_EQ(e.fwkFrameNum, request.fwkFrameNum);
            EXPECT_EQ(e.timeStamp, request.timeStamp);
            EXPECT_FALSE(e.hasPayload);
            ASSERT_NE(e.resultMetadata, nullptr);
            EXPECT_EQ(i64s(e.resultMetadata, "com.velora.dng.sensorTimeStamps"),
                      c.sensorTimeStamp != 0 ? std::vector<int64_t>{c.sensorTimeStamp}
                                             : std::vector<int64_t>{});
            EXPECT_EQ(i32s(e.resultMetadata, ANDROID_SENSOR_DYNAMIC_WHITE_LEVEL),
                      c.whiteLevel != 0 ? std::vector<int32_t>{c.whiteLevel} : std::vector<int32_t>{});
            if (c.async) {
                // The result is reported from the pipeline's thread, so host callbacks must not
                // count on the thread that made the request.
                EXPECT_NE(e.thread, std::this_thread::get_id());
            }
        }
        ASSERT_EQ(livePhoto.size(), c.livePhoto ? 1u : 0u);
        if (c.livePhoto) {
            const HostEvent& e = livePhoto[0];
            EXPECT_EQ(e.frameNum, kFrame);
            EXPECT_EQ(e.fwkFrameNum, request.fwkFrameNum);
            EXPECT_EQ(e.timeStamp, request.timeStamp);
            ASSERT_TRUE(e.hasPayload);
            int32_t payload = 0;
            ASSERT_EQ(e.payload.size(), sizeof(payload));
            std::memcpy(&payload, e.payload.data(), sizeof(payload));
            EXPECT_EQ(payload, 1);
            // The host gets the image's own container, not a copy, so the partialMeta entry
            // checked below is visible through this result as well.
            EXPECT_EQ(e.resultMetadata.get(), described.get());
        }
        EXPECT_EQ(i32s(described, "velora.camera.livePhoto.preProcess.partialMeta"),
                  c.livePhoto ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    }

    // These are fixture members, not locals of buildFrame, because the request and its containers
    // must last until the pipeline has finished and the checks have run.
    qvtest::ImageStore store;
    ProcessRequestInfo request;
    std::shared_ptr<QvMetadata> logical;
    std::shared_ptr<QvMetadata> physical;
    std::shared_ptr<QvMetadata> described;  // the image's own: physical, else logical
    std::shared_ptr<QvMetadata> hostOut;
};

TEST_P(SplitMetadataEndToEnd, RequestCarriesTheMetadataAndTheHostGetsTheResults) {
    const Case& c = GetParam();
    buildFrame(c);
    // A failed ASSERT in buildFrame only returned from buildFrame, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;

    qvtest::PluginLibrary lib(kDeliverable);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    {
        // The inner scope ends the node's life before unload. The node's code, its destructor
        // included, lies in the library, so destroying it after the library has gone would jump
        // into unmapped memory. The host is declared first and so outlives the node that holds its
        // interface.
        qvtest::FakeHost host;
        std::unique_ptr<PluginWraper> node = lib.createNode();
        ASSERT_NE(node, nullptr);
        drive(c, *node, host);
        // Later checks dereference what earlier stages established, so a fatal failure skips them
        // but still reaches destroy. Plain EXPECT failures do not skip anything.
        if (!HasFatalFailure()) checkDescription(c);
        if (!HasFatalFailure()) checkHost(c, host);
        // Also after a failed check: the stand-in then lets go of the node's
        // containers before the library goes.
        node->destroy();
    }
    EXPECT_TRUE(lib.unload());
}

// The label becomes part of the test name, so it must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Cases, SplitMetadataEndToEnd, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

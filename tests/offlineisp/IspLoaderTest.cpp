// The feature-library loader on its own: binding by name, the fixed answers
// of missing entry points, and the deliverable's one loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IspTestSupport.h"
#include "offlineisp/base/PostProcIntf.h"

namespace isptest {
namespace {

using offlinefeature::Op;

// The loader's lines of a level; func empty: whatever function logged them.
std::vector<std::string> loaderLines(char level, const std::string& func = "") {
    // The lines come back in the order of the capture, so a caller can compare a whole sequence,
    // including its length. The capture keeps earlier lines until it is reset, which is why the
    // tests reset it before the calls they want to look at.
    std::vector<std::string> lines;
    for (const auto& r : qvdebug::LogCapture::instance().catches()) {
        // An empty func lets lines of each function through, while a name must match exactly. The
        // group test keeps out lines that other modules logged at the same level.
        if (r.level == level && r.group == qvdebug::kGroupOffline && (func.empty() || r.func == func)) {
            lines.push_back(r.text);
        }
    }
    return lines;
}

// The loader is built directly with a library name that cannot be opened, not through GetInstance,
// so the shared loader keeps its own binding.
TEST(IspLoader, MissingLibraryGivesEveryFixedAnswer) {
    qvdebug::LogCapture::instance().reset();
    HWPostProcIntf loader("libcom.velora.offlinefeatureintf.absent.so");
    EXPECT_EQ(loader.handle(), nullptr);
    EXPECT_EQ(loaderLines('E', "HWPostProcIntf"),
              std::vector<std::string>{"No chipostproc lib, dlopen failed"});

    // This drops the line about the failed dlopen, so that the list compared at the end holds only
    // what the seven calls below log.
    qvdebug::LogCapture::instance().reset();
    // Any non-null address will do as the handle, because no entry point is bound that could
    // receive it.
    int token = 0;
    PostProcCreateParams create;
    PostProcProcessParams params;
    EXPECT_EQ(loader.create(&create), nullptr);
    EXPECT_EQ(loader.preProcess(&token, &params), -1);
    // The fixed answers differ by call: process gives 1, while preProcess and flush give -1 and
    // create gives null. A common failure value for all of them would break this test.
    EXPECT_EQ(loader.process(&token, &params), 1);
    EXPECT_EQ(loader.flush(&token, 3), -1);
    // These three calls return nothing, so their log line is the only trace of the missing entry
    // point.
    loader.releaseResources(&token, nullptr, POSTPROC_RESOURCE_ALL);
    loader.destroy(&token);
    loader.reset(&token);
    // The order here is the order of the calls above, and each call must log exactly one line.
    // Moving a call means moving its text too.
    const std::vector<std::string> expected = {
        "CameraPostProc_Create is NULL",  "CameraPostProc_PreProcess is NULL",
        "CameraPostProc_Process is NULL", "CameraPostProc_Flush is NULL",
        "CameraPostProc_ReleaseResources is NULL", "CameraPostProc_Destroy is NULL",
        "CameraPostProc_Reset is NULL",
    };
    EXPECT_EQ(loaderLines('E'), expected);
}

TEST(IspLoader, BindsEveryEntryAndPassesArgumentsThrough) {
    offlinefeature::resetAll();
    qvdebug::LogCapture::instance().reset();
    HWPostProcIntf& loader = HWPostProcIntf::GetInstance();
    EXPECT_EQ(&loader, &HWPostProcIntf::GetInstance());
    // The rest of the test needs a real session, so a library that did not load ends the test here
    // instead of failing at each call.
    ASSERT_NE(loader.handle(), nullptr);

    PostProcCreateParams create;
    create.cameraId = 6;
    void* handle = loader.create(&create);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(offlinefeature::createParams(handle)->cameraId, 6u);
    // An answer of 4 cannot be mistaken for the fixed -1 of an unbound flush, so it must have come
    // from the library. The 2 for preProcess works the same way.
    offlinefeature::setFlushAnswer(4);
    EXPECT_EQ(loader.flush(handle, 12), 4);
    offlinefeature::setPreProcessAnswer(2);
    PostProcProcessParams params;
    EXPECT_EQ(loader.preProcess(handle, &params), 2);
    // The loader hands a null handle on to the library unchanged, and the count for Op::Reset with
    // nullptr below confirms it.
    loader.reset(nullptr);
    loader.releaseResources(handle, nullptr, POSTPROC_RESOURCE_ALL);
    loader.destroy(handle);
    EXPECT_EQ(offlinefeature::count(Op::Destroy, handle), 1u);
    EXPECT_EQ(offlinefeature::count(Op::Reset, nullptr), 1u);
    EXPECT_TRUE(loaderLines('E').empty());
}

}  // namespace
}  // namespace isptest

namespace isptest {
namespace {

// The stand-in's pixel work on 16-bit samples: copied at the same size,
// scaled otherwise, the row padding left alone.
TEST(IspFeatureStandIn, WideSamplesAreCopiedAndScaled) {
    offlinefeature::resetAll();
    HWPostProcIntf& loader = HWPostProcIntf::GetInstance();
    PostProcCreateParams create;
    void* handle = loader.create(&create);
    ASSERT_NE(handle, nullptr);

    qvtest::ImageStore store;
    // The descriptor has no plane pointers or row sizes set, only a handle. Registering the
    // planes, stride and scanline under that same handle is what lets the library side find the
    // pixels, so it must happen before process.
    auto buffer = [&](const ImageParams& image, uint32_t port) {
        PostProcBufferParams b;
        b.format = image.format;
        b.width = image.width;
        b.height = image.height;
        b.phHandle = image.plane[0];
        b.port = port;
        offlinefeature::registerBuffer(image.plane[0], {image.plane[0], image.plane[1], image.stride,
                                                        image.scanline});
        return b;
    };
    // A sample takes two bytes, so 32 samples fill 64 bytes of each 96-byte row. The equal-sized
    // output uses a stride of 80, so a single block copy would put the rows in the wrong places.
    ImageParams in = store.make({qvtest::kFormatP010, 32, 16, 96, 18});
    qvtest::ImageStore::fillGrid(in, 4);
    ImageParams same = store.make({qvtest::kFormatP010, 32, 16, 80, 16}, 0x11);
    ImageParams half = store.make({qvtest::kFormatP010, 16, 8, 40, 8}, 0x11);
    PostProcProcessParams params;
    params.inputs[0] = {buffer(in, 0)};
    params.outputs[0] = buffer(same, 0);
    params.outputs[1] = buffer(half, 1);
    ASSERT_EQ(loader.process(handle, &params), 0);

    EXPECT_EQ(qvtest::visibleBytes(same), qvtest::visibleBytes(in));
    const std::vector<uint8_t> scaled = qvtest::visibleBytes(half);
    // This only asks that at least one visible byte no longer has the 0x11 fill; it does not pin
    // down the scaled values.
    EXPECT_NE(std::count(scaled.begin(), scaled.end(), 0x11), long(scaled.size()));
    // The half-size row has 16 samples, or 32 bytes, in a stride of 40. Bytes 32 to 39 are padding
    // and must still hold the fill.
    for (uint32_t x = 32; x < 40; ++x) EXPECT_EQ(half.plane[0][x], 0x11);
    loader.destroy(handle);
}

}  // namespace
}  // namespace isptest

// The deliverable com.velora.plugin.lensfix loaded as the host loads it:
// dlopen, sarnconnect, the provider, nodes driven frame by frame, unload.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <cutils/properties.h>

#include "LensfixTestSupport.h"
#include "QvMetadata.h"
#include "StaticMetadataWraper.h"
#include "TempFolder.h"
#include "UtilsLogCapture.h"
#include "qvdebug/LogCapture.h"
#include "qvplat/SysPath.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "qvtest/PluginLibrary.h"
#include "wa/WideLensUndistortControl.h"

namespace {

const char* kLensfix = "com.velora.plugin.lensfix";
const char* kDebugProp = "persist.vendor.camera.LDC.debug";
const char* kVendorProp = "persist.vendor.camera.rearUltra.vendorID";

using ldctest::Outcome;
using ldctest::correctionOnMeta;

// The shapes of the frames here: the input with padded rows and planes.
Outcome runFrame(PluginWraper& node, uint32_t frameNum, std::shared_ptr<QvMetadata> meta) {
    // 320x240 pixels in a buffer of 384 bytes per row and 256 rows.
    return ldctest::runFrame(node, frameNum, meta, {qvtest::kFormatNV21, 320, 240, 384, 256});
}

// Frames until one is corrected (the engine starts in the background).
int framesUntilCorrected(PluginWraper& node, std::shared_ptr<QvMetadata> meta, std::vector<Outcome>& seen) {
    // Up to about ten seconds: the engine starts in the background.
    for (uint32_t f = 0; f < 5000; ++f) {
        // Every outcome is recorded, the corrected one included, so a caller can check the first
        // frame and look for errors. The result is the index of the corrected frame, or -1 when
        // none of the 5000 was.
        seen.push_back(runFrame(node, f, meta));
        if (seen.back() == Outcome::Corrected) return int(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

class LdcDeliverableTest : public ::testing::Test {
protected:
    void SetUp() override {
        wa::control::reset();
        qvdebug::LogCapture::instance().reset();
        utilslog::UtilsLogCapture::instance().reset();
        ldctest::setCameraZeroArray();
    }
    void TearDown() override {
        property_set(kDebugProp, "");
        property_set(kVendorProp, "");
        StaticMetadataWraper::getInstance().clear();
        // Checked before the reset below, so that an engine left behind by the test is still
        // counted.
        EXPECT_EQ(wa::control::live(), 0);
        wa::control::reset();
        qvplat::setSysRoot(mOldRoot);
    }

    // Read when the fixture is constructed, before a test can change the root, so TearDown puts
    // back the right one.
    const std::string mOldRoot = qvplat::sysRoot();
};

TEST_F(LdcDeliverableTest, LoadsCorrectsAndUnloads) {
    qvtest::PluginLibrary lib(kLensfix);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    ASSERT_TRUE(lib.connectResult());
    ASSERT_NE(lib.provider(), nullptr);
    EXPECT_EQ(lib.provider()->getName(), kLensfix);

    qvtest::FakeHost host;
    std::unique_ptr<PluginWraper> uw = lib.createNode();
    std::unique_ptr<PluginWraper> front = lib.createNode();
    CreateInfo uwInfo = qvtest::makeCreateInfo("LDCInstance0");
    CreateInfo frontInfo = qvtest::makeCreateInfo("FrontLDCInstance0");
    ASSERT_EQ(uw->initialize(&uwInfo, host.nodeInterface()), 0);
    ASSERT_EQ(front->initialize(&frontInfo, host.nodeInterface()), 0);

    std::vector<Outcome> seen;
    const int first = framesUntilCorrected(*uw, correctionOnMeta(), seen);
    // Being above 0 rules out both -1, no corrected frame, and 0, a first frame that did not wait
    // for the engine.
    ASSERT_GT(first, 0) << "the first frame is copied, later ones corrected";
    EXPECT_EQ(seen.front(), Outcome::Copied);
    for (Outcome o : seen) EXPECT_NE(o, Outcome::Error);
    std::vector<Outcome> frontSeen;
    EXPECT_GT(framesUntilCorrected(*front, correctionOnMeta(), frontSeen), 0);
    // The two instance names lead to separate engines; had the nodes shared one, the count would
    // be 1.
    EXPECT_EQ(wa::control::live(), 2);

    // The application turns correction off: bypassed.
    auto off = correctionOnMeta();
    uint32_t id = 0;
    const int32_t zero = 0;
    QvMetadata::getTagFromName("velora.distortion.ultraWideDistortionEnable", &id);
    // Replaces the enable value on a metadata object of its own; the engine stays ready, so the
    // bypass comes from the tag.
    off->update(id, &zero, 1);
    EXPECT_EQ(runFrame(*uw, 900, off), Outcome::Bypassed);

    uw->destroy();
    front->destroy();
    // The node objects' code, destructors included, lives in the library, so they must be deleted
    // before unload().
    uw.reset();
    front.reset();
    EXPECT_EQ(wa::control::live(), 0);
    EXPECT_TRUE(lib.unload());
}

TEST_F(LdcDeliverableTest, PropertiesAreReadWhenTheDeliverableLoads) {
    qvtest::FakeHost host;
    {
        // The value in force at load time must decide: the frame below is bypassed although the
        // property reads "0" by then.
        property_set(kDebugProp, "0x40");
        qvtest::PluginLibrary lib(kLensfix);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        // Changing the property after the load changes nothing.
        property_set(kDebugProp, "0");
        std::unique_ptr<PluginWraper> node = lib.createNode();
        CreateInfo info = qvtest::makeCreateInfo("WideLDCInstance0");
        ASSERT_EQ(node->initialize(&info, host.nodeInterface()), 0);
        EXPECT_EQ(runFrame(*node, 1, correctionOnMeta()), Outcome::Bypassed);
        node->destroy();
        node.reset();
        ASSERT_TRUE(lib.unload());
    }
    const qvtest::TempFolder root("ldc-load");
    ASSERT_TRUE(root.made());
    // Set before the second load so that dump files land in the temporary folder, where they are
    // counted below.
    qvplat::setSysRoot(root.path());
    {
        property_set(kDebugProp, "2");
        property_set(kVendorProp, "9");
        qvtest::PluginLibrary lib(kLensfix);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        std::unique_ptr<PluginWraper> node = lib.createNode();
        CreateInfo info = qvtest::makeCreateInfo("LDCInstance0");
        ASSERT_EQ(node->initialize(&info, host.nodeInterface()), 0);
        std::vector<Outcome> seen;
        EXPECT_GT(framesUntilCorrected(*node, correctionOnMeta(), seen), 0);
        node->destroy();
        node.reset();
        EXPECT_TRUE(lib.unload());
    }
    bool vendor = false;
    for (const auto& r : utilslog::UtilsLogCapture::instance().records()) {
        vendor = vendor || r.body() == "VendorID = 9";
    }
    EXPECT_TRUE(vendor);
    int procInfo = 0;
    if (DIR* d = opendir((root.path() + "/data/vendor/camera/dump").c_str())) {
        while (dirent* e = readdir(d)) procInfo += std::string(e->d_name).find("procInfo.txt") != std::string::npos;
        closedir(d);
    }
    // Frames stop at the first corrected one, so a single text file also shows that the copied
    // frames before it wrote none.
    EXPECT_EQ(procInfo, 1);
}

}  // namespace

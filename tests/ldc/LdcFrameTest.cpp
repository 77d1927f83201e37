// Frame processing of the lens correction node, driven as the host drives it:
// isEnabled, then processRequest over real buffers, with the undistortion
// stand-in's gates and scripts standing in for a slow or failing engine.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "LdcNodeHelpers.h"
#include "TempFolder.h"
#include "qvplat/SysPath.h"

using namespace ldctest;
using qvalgo2::LDCPreviewPlugin;
namespace wac = wa::control;

namespace {

const char* kFatal = " Fatal error occurred and abort() was triggered, check it!";

class LdcFrameTest : public LdcTest {
protected:
    // The two cameras get different array sizes, so the width that reaches the engine, 4000 or
    // 4608, tells whose metadata was used.
    void SetUp() override {
        LdcTest::SetUp();
        StaticMetadataWraper::getInstance().setStaticMetadata(0, activeArrayMeta(4000, 3000));
        StaticMetadataWraper::getInstance().setStaticMetadata(2, activeArrayMeta(4608, 3456));
    }
    // Own camera application, correction on at level 1, framework camera 0.
    static MetaBuilder enabledUw() {
        MetaBuilder m;
        m.text(kClientName, "com.android.camera").i32(kLdcEnable, 1).i32(kLdcLevel, 1).i32(kFwkId, 0);
        m.rect(kCrop, {0, 0, 4000, 3000});
        return m;
    }
    // Filters the captured messages down to the plug-in group and one level letter, in the order
    // they were caught.
    static std::vector<std::string> pluginTexts(char level) {
        std::vector<std::string> out;
        for (const auto& r : qvdebug::LogCapture::instance().catches()) {
            if (r.group == qvdebug::kGroupPlugin && r.level == level) out.push_back(r.text);
        }
        return out;
    }
};

// ---- refused requests --------------------------------------------------------

enum class Broken { NoInputPort, EmptyInputPort, NoOutputPort, EmptyOutputPort };

// The parameter names the way in which port 0 is made unusable.
class LdcPortTest : public LdcFrameTest, public ::testing::WithParamInterface<Broken> {};

TEST_P(LdcPortTest, MissingPortZeroIsFatal) {
    LDCPreviewPlugin* n = node("LDCInstance0");
    startEngine(n);
    Frame f(1, enabledUw());
    // Kept as a copy because the cases below erase or clear the port entries, and the output
    // buffer still has to be inspected afterwards.
    ImageParams keptOutput = f.out();
    // The two erased ports leave an image under another number, 1 or 2. This shows that the node
    // looks for port 0 itself and does not take whichever port is there.
    switch (GetParam()) {
        case Broken::NoInputPort: f.request.inputs.erase(0); f.request.inputs[1].push_back(keptOutput); break;
        case Broken::EmptyInputPort: f.request.inputs[0].clear(); break;
        case Broken::NoOutputPort: f.request.outputs.erase(0); f.request.outputs[2].push_back(keptOutput); break;
        case Broken::EmptyOutputPort: f.request.outputs[0].clear(); break;
    }
    // Starting the engine logs as well; the checks below must see just the messages of this
    // request.
    qvdebug::LogCapture::instance().reset();

    EXPECT_EQ(n->processRequest(&f.request), 1);

    auto& cap = qvdebug::LogCapture::instance();
    EXPECT_TRUE(contains(catchTexts(qvdebug::kGroupResource), kFatal));
    EXPECT_EQ(cap.harrowTriggers(), std::vector<std::string>{kFatal});
    EXPECT_EQ(cap.stoppedLoggers(), (std::vector<int>{0, 1}));
    // No describe, copy or run call means the port check comes ahead of the work on the images.
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::Describe), 0u);
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::Copy), 0u);
    EXPECT_EQ(wac::runCalls(), 0);
    // Covers the whole buffer with its padding, so a single written byte shows. A buffer of 672
    // bytes by 488 rows, for example, gives 491904 bytes.
    const size_t bytes = size_t(keptOutput.stride) * keptOutput.scanline * 3 / 2;
    EXPECT_TRUE(std::all_of(keptOutput.plane[0], keptOutput.plane[0] + bytes,
                            [](uint8_t b) { return b == Frame::kOutPad; }));
}

INSTANTIATE_TEST_SUITE_P(Ports, LdcPortTest,
                         ::testing::Values(Broken::NoInputPort, Broken::EmptyInputPort, Broken::NoOutputPort,
                                           Broken::EmptyOutputPort));

TEST_F(LdcFrameTest, NullRequestIsRefused) {
    LDCPreviewPlugin* n = node("LDCInstance0");
    // The cast settles which overload is called, since a bare nullptr would fit any pointer
    // parameter.
    EXPECT_EQ(n->processRequest(static_cast<ProcessRequestInfo*>(nullptr)), 1);
    EXPECT_EQ(utilsBodies(ldclog::kError), std::vector<std::string>{"request nullptr error"});
    // A null request is refused with a plain error line, unlike a missing port, which sets off the
    // fatal path.
    EXPECT_TRUE(qvdebug::LogCapture::instance().harrowTriggers().empty());
}

class LdcDescribeTest : public LdcFrameTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(LdcDescribeTest, DescribeFailureLeavesTheOutput) {
    LDCPreviewPlugin* n = node("LDCInstance0");
    Frame f(1, enabledUw());
    // The parameter is the number of the call to fail, counted from 1.
    qvutils::failCalls(qvutils::UtilsEntry::Describe, GetParam());

    EXPECT_EQ(n->processRequest(&f.request), 1);

    // The count is 2 even when the first call fails: both images are described before the results
    // are judged.
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::Describe), 2u);
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::Copy), 0u);
    EXPECT_EQ(utilsBodies(ldclog::kError), std::vector<std::string>{"Match buffer err"});
    EXPECT_TRUE(f.outputUntouched());
    // Refused before the readiness test: nothing was started.
    EXPECT_EQ(ldcslot::status(LDC_PROC_TYPE_UW), LDC_LIB_STATUS_NONE);
}

// Call 1 describes the input, call 2 the output.
INSTANTIATE_TEST_SUITE_P(WhichImage, LdcDescribeTest, ::testing::Values(1u, 2u));

// ---- engine readiness --------------------------------------------------------

TEST_F(LdcFrameTest, FramesAreCopiedWhileTheEngineStartsThenCorrected) {
    LDCPreviewPlugin* n = node("LDCInstance0");
    Meta meta = enabledUw();
    // Holds the engine's start at this call, so the frames below meet a start that is surely
    // unfinished instead of racing with it.
    wac::hold(wac::Call::SetMode);

    // With nothing started yet the node must report itself enabled; otherwise no frame would
    // arrive to start the engine.
    ASSERT_TRUE(n->isEnabled(qvtest::makeParams(meta)));
    Frame first(1, meta);
    EXPECT_EQ(n->processRequest(&first.request), 0);
    EXPECT_TRUE(first.outputIsCopy());
    EXPECT_TRUE(first.outputPaddingIntact());
    EXPECT_TRUE(contains(pluginTexts('D'), "preview LDC type:0 initializing, do memcpy..."));
    // Waits until the background start has reached the gate, so the answers below are those of a
    // start in progress.
    ASSERT_TRUE(wac::waitEntered(wac::Call::SetMode, 1, std::chrono::seconds(5)));

    // The start is under way: frames are bypassed, and a frame that still
    // comes starts nothing more.
    EXPECT_FALSE(n->isEnabled(qvtest::makeParams(meta)));
    Frame second(2, meta);
    EXPECT_EQ(n->processRequest(&second.request), 0);
    EXPECT_TRUE(second.outputIsCopy());

    wac::release(wac::Call::SetMode);
    ASSERT_TRUE(waitStatus(LDC_PROC_TYPE_UW, LDC_LIB_STATUS_READY));
    ASSERT_TRUE(n->isEnabled(qvtest::makeParams(meta)));
    Frame third(3, meta);
    EXPECT_EQ(n->processRequest(&third.request), 0);
    EXPECT_FALSE(third.outputIsCopy());
    EXPECT_TRUE(third.outputPaddingIntact());
    EXPECT_EQ(wac::constructed(), 1);
    EXPECT_EQ(wac::runCalls(), 1);
    // The copies are frames 1 and 2. The third went to the engine alone, which matches the single
    // run counted above.
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::Copy), 2u);
}

TEST_F(LdcFrameTest, EngineSeesBothImagesAsDescribed) {
    LDCPreviewPlugin* n = node("LDCInstance0");
    startEngine(n);
    // Without distortion the engine's output is the input: any mix-up of
    // strides, heights or planes between the two images shows in the pixels.
    wac::overrideCoefficient(0.0);
    // The input buffer is 704x496 and the output buffer 672x488 around the same 640x480 picture.
    // As all four padded sizes differ, a swapped pair cannot go unnoticed.
    Frame f(9, enabledUw());
    ASSERT_EQ(n->processRequest(&f.request), 0);
    EXPECT_TRUE(f.outputIsCopy());
    EXPECT_TRUE(f.outputPaddingIntact());
    ASSERT_EQ(wac::runs().size(), 1u);
    const wac::RunRecord run = wac::runs()[0];
    EXPECT_EQ(run.input.bufferWidth, 704);
    EXPECT_EQ(run.input.bufferHeight, 496);
    EXPECT_EQ(run.input.width, 640);
    EXPECT_EQ(run.input.height, 480);
    EXPECT_EQ(run.input.planes[0], f.in().plane[0]);
    EXPECT_EQ(run.input.planes[1], f.in().plane[1]);
    EXPECT_EQ(run.output.bufferWidth, 672);
    EXPECT_EQ(run.output.bufferHeight, 488);
    EXPECT_EQ(run.output.planes[1], f.out().plane[1]);
    // The output equals the input here, so this count is what proves that the engine wrote it and
    // not the copy fallback.
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::Copy), 0u);
}

TEST_F(LdcFrameTest, RunFailureIsCopied) {
    LDCPreviewPlugin* n = node("WideLDCInstance0");
    startEngine(n);
    // Makes the next run fail with a negative result. One run is expected below, so the node falls
    // back to the copy without trying again.
    wac::scriptResults(wac::Call::Run, {-9});
    Frame f(4, enabledUw());
    EXPECT_EQ(n->processRequest(&f.request), 0);
    EXPECT_EQ(wac::runCalls(), 1);
    EXPECT_TRUE(f.outputIsCopy());
    EXPECT_TRUE(f.outputPaddingIntact());
    EXPECT_TRUE(contains(pluginTexts('W'), "proc error do memcpy..."));
}

TEST_F(LdcFrameTest, AbsentCropRunsTheEngineWithZerosThenCopies) {
    LDCPreviewPlugin* n = node("FrontLDCInstance0");
    startEngine(n);
    // The metadata has a camera id but no crop region. The id still finds the 4000 wide array,
    // while the rectangle reaches the engine as zeros.
    Frame f(5, MetaBuilder().i32(kFwkId, 0));
    EXPECT_EQ(n->processRequest(&f.request), 0);
    ASSERT_EQ(wac::crops().size(), 1u);
    const wac::CropRecord crop = wac::crops()[0];
    EXPECT_EQ(crop.size.width, 4000);
    EXPECT_EQ(crop.rect.left, 0);
    EXPECT_EQ(crop.rect.right, 0);
    EXPECT_EQ(crop.rect.bottom, 0);
    // The frame is still answered with 0 and the picture is delivered uncorrected.
    EXPECT_TRUE(f.outputIsCopy());
}

struct CopyFailCase {
    const char* name;
    // Picks the road to the copy: false gets there because the engine is not started, true because
    // its run fails.
    bool engineReady;
};

class LdcCopyFailTest : public LdcFrameTest, public ::testing::WithParamInterface<CopyFailCase> {};

TEST_P(LdcCopyFailTest, CopyFailureAnswersOne) {
    LDCPreviewPlugin* n = node("LDCInstance0");
    if (GetParam().engineReady) {
        startEngine(n);
        wac::scriptResults(wac::Call::Run, {-1});
    }
    // Set after the engine has started, right before the frame whose first copy is to fail.
    qvutils::failCalls(qvutils::UtilsEntry::Copy, 1);
    Frame f(6, enabledUw());
    EXPECT_EQ(n->processRequest(&f.request), 1);
    // The failed copy is not repeated, and with no fallback left the request is answered with 1.
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::Copy), 1u);
    EXPECT_EQ(utilsBodies(ldclog::kError), std::vector<std::string>{"memcpy err"});
}

INSTANTIATE_TEST_SUITE_P(Paths, LdcCopyFailTest,
                         ::testing::Values(CopyFailCase{"EngineNotReady", false}, CopyFailCase{"RunFailed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LdcFrameTest, NodeWithoutHandleCopiesAndStartsNothing) {
    // With false as the second argument the node has no engine handle. A frame that would
    // otherwise start the engine is copied, and the slot stays empty.
    LDCPreviewPlugin* never = node("LDCInstance0", false);
    Frame f(1, enabledUw());
    EXPECT_EQ(never->processRequest(&f.request), 0);
    EXPECT_TRUE(f.outputIsCopy());
    EXPECT_EQ(ldcslot::status(LDC_PROC_TYPE_UW), LDC_LIB_STATUS_NONE);
    EXPECT_EQ(wac::constructed(), 0);
}

TEST_F(LdcFrameTest, DestroyOfOneNodeRestartsTheEngineForTheOther) {
    LDCPreviewPlugin* a = node("LDCInstance0");
    LDCPreviewPlugin* b = node("LDCInstance1");
    // Started through the first node only. The corrected frame from b below shows that both nodes
    // use the same engine.
    startEngine(a);
    Meta meta = enabledUw();
    Frame before(1, meta);
    ASSERT_EQ(b->processRequest(&before.request), 0);
    ASSERT_FALSE(before.outputIsCopy());

    // Destroying a empties the shared slot although b is still in use, so b has to find the engine
    // gone and start it again.
    destroyNode(a);
    EXPECT_EQ(ldcslot::status(LDC_PROC_TYPE_UW), LDC_LIB_STATUS_NONE);
    ASSERT_TRUE(b->isEnabled(qvtest::makeParams(meta)));
    Frame after(2, meta);
    EXPECT_EQ(b->processRequest(&after.request), 0);
    // This frame is a copy because it is the one that triggers the new start.
    EXPECT_TRUE(after.outputIsCopy());
    ASSERT_TRUE(waitStatus(LDC_PROC_TYPE_UW, LDC_LIB_STATUS_READY));
    // Two engines were constructed over the test, but one is alive: the first was released before
    // the second came up.
    EXPECT_EQ(wac::constructed(), 2);
    EXPECT_EQ(wac::live(), 1);
}

// ---- metadata choice ---------------------------------------------------------

enum class Phys { None, Empty, WithRole, WithoutRole };

// `choice` is the log line expected for the metadata used; the other of the two lines must then be
// absent.
struct MetaCase {
    const char* name;
    Phys physical;
    const char* choice;
    int32_t arrayWidth;  // the active array the engine got
};

class LdcMetaChoiceTest : public LdcFrameTest, public ::testing::WithParamInterface<MetaCase> {};

TEST_P(LdcMetaChoiceTest, ActiveArrayFromTheChosenCamera) {
    const MetaCase& c = GetParam();
    LDCPreviewPlugin* n = node("LDCInstance0");
    startEngine(n);
    // The logical metadata names physical camera 2 as well, yet the cases that use it expect the
    // 4000 wide array of camera 0.
    Meta logical = MetaBuilder().i32(kFwkId, 0).i32(kPhysicalId, 2).rect(kCrop, {0, 0, 4000, 3000});
    Meta physical;
    // For Phys::Empty the object exists but holds no tags, which must count the same as having no
    // physical metadata.
    if (c.physical != Phys::None) physical = std::make_shared<QvMetadata>(false);
    if (c.physical == Phys::WithRole || c.physical == Phys::WithoutRole) {
        MetaBuilder pm;
        pm.i32(kFwkId, 0).i32(kPhysicalId, 2).rect(kCrop, {100, 50, 3200, 2400});
        // The role tag is the one difference between the two physical cases. With it the array of
        // camera 2, 4608 wide, is used; without it the 4000 wide array of camera 0, while the crop
        // comes from the physical metadata in both.
        if (c.physical == Phys::WithRole) pm.i32(kMasterRole, 0);
        physical = pm;
    }
    Frame f(3, logical, physical);
    qvdebug::LogCapture::instance().reset();
    ASSERT_EQ(n->processRequest(&f.request), 0);
    const auto infos = pluginTexts('I');
    EXPECT_TRUE(contains(infos, c.choice));
    EXPECT_FALSE(contains(infos, std::string(c.choice) == "Use Phy Meta:" ? "Use Logic Meta:" : "Use Phy Meta:"));
    ASSERT_EQ(wac::crops().size(), 1u);
    const wac::CropRecord crop = wac::crops()[0];
    EXPECT_EQ(crop.size.width, c.arrayWidth);
    // The crop region comes from the same metadata as the camera id.
    const bool phys = std::string(c.choice) == "Use Phy Meta:";
    EXPECT_EQ(crop.rect.left, phys ? 100 : 0);
    // The tag holds left, top, width and height, while the engine takes edges: 100 + 3200 = 3300.
    EXPECT_EQ(crop.rect.right, phys ? 3300 : 4000);
}

INSTANTIATE_TEST_SUITE_P(Cases, LdcMetaChoiceTest,
                         ::testing::Values(MetaCase{"NoPhysical", Phys::None, "Use Logic Meta:", 4000},
                                           MetaCase{"EmptyPhysical", Phys::Empty, "Use Logic Meta:", 4000},
                                           MetaCase{"PhysicalWithRole", Phys::WithRole, "Use Phy Meta:", 4608},
                                           MetaCase{"PhysicalWithoutRole", Phys::WithoutRole, "Use Phy Meta:",
                                                    4000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UwCropCase {
    const char* name;
    int32_t role;
    // The edges expected at the engine, not a width and height: the display crop {400, 300, 3200,
    // 2400} becomes right 3600 and bottom 2700.
    wa::WRect rect;
};

class LdcUwCropTest : public LdcFrameTest, public ::testing::WithParamInterface<UwCropCase> {};

TEST_P(LdcUwCropTest, DisplayCropReplacesTheCropForMasterRoleOne) {
    LDCPreviewPlugin* n = node("LDCInstance0");
    startEngine(n);
    // Both crops are present in each case, so the role value alone decides between them.
    Meta logical = MetaBuilder()
                       .i32(kMasterRole, GetParam().role)
                       .i32(kPhysicalId, 0)
                       .rect(kCrop, {0, 0, 4000, 3000})
                       .rect(kUwCrop, {400, 300, 3200, 2400});
    Frame f(8, logical);
    ASSERT_EQ(n->processRequest(&f.request), 0);
    ASSERT_EQ(wac::crops().size(), 1u);
    const wa::WRect r = wac::crops()[0].rect;
    EXPECT_EQ(r.left, GetParam().rect.left);
    EXPECT_EQ(r.top, GetParam().rect.top);
    EXPECT_EQ(r.right, GetParam().rect.right);
    EXPECT_EQ(r.bottom, GetParam().rect.bottom);
    // The array size stays that of camera 0 for both roles; just the rectangle changes.
    EXPECT_EQ(wac::crops()[0].size.width, 4000);
}

INSTANTIATE_TEST_SUITE_P(Roles, LdcUwCropTest,
                         ::testing::Values(UwCropCase{"Role1", 1, {400, 300, 3600, 2700}},
                                           UwCropCase{"Role0", 0, {0, 0, 4000, 3000}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- dumps --------------------------------------------------------------------

class LdcDumpTest : public LdcFrameTest {
protected:
    void SetUp() override {
        // The base set-up goes first, and the root is redirected before a test creates a node, so
        // no dump is written under the real root.
        LdcFrameTest::SetUp();
        ASSERT_TRUE(mRoot.made());
        mOldRoot = qvplat::sysRoot();
        qvplat::setSysRoot(mRoot.path());
    }
    void TearDown() override {
        // The old root is put back before the base teardown and before mRoot, a member, is
        // destroyed with the fixture.
        qvplat::setSysRoot(mOldRoot);
        LdcFrameTest::TearDown();
    }
    std::vector<std::string> dumpFiles() const {
        std::vector<std::string> names;
        DIR* d = opendir((mRoot.path() + kUtilsDumpDir).c_str());
        // A folder that was never created counts as no dumps, which is what the test without
        // dumping relies on.
        if (d == nullptr) return names;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        closedir(d);
        // readdir gives no order. Sorting makes the indexes in the tests stable and, through the
        // sequence numbers in the names, puts the input before the output.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<uint8_t> read(const std::string& name) const {
        std::ifstream in(mRoot.path() + kUtilsDumpDir + "/" + name, std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration. A file that
        // cannot be opened gives an empty vector.
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    qvtest::TempFolder mRoot{"ldc-dump"};
    std::string mOldRoot;
};

TEST_F(LdcDumpTest, DebugBit2DumpsInputOutputAndWindow) {
    // The debug and vendor values are set directly in their globals before the node is made.
    qvalgo2::gLdcDebug = qvalgo2::kLdcDebugDump;
    qvalgo2::gLdcVendorId = 5;
    LDCPreviewPlugin* n = node("LDCInstance0");
    startEngine(n);
    // The crop is 2250 high, so a 4:3 window is 2250 * 4 / 3 = 3000 wide and is centred at (4000 -
    // 3000) / 2 = 500.
    Frame f(7, MetaBuilder().i32(kFwkId, 0).rect(kCrop, {0, 0, 4000, 2250}));
    ASSERT_EQ(n->processRequest(&f.request), 0);

    const std::vector<std::string> files = dumpFiles();
    ASSERT_EQ(files.size(), 3u);
    // Names carry the tag, the frame and a sequence number: input first.
    EXPECT_EQ(files[0].rfind("LDC-PREVIEW_7_", 0), 0u);
    EXPECT_NE(files[0].find("_640x480.nv21"), std::string::npos);
    EXPECT_EQ(files[1].rfind("LDC-PREVIEW_7_", 0), 0u);
    EXPECT_EQ(files[2], "LDC-PREVIEW_7_procInfo.txt");
    // The dumps hold the visible pixels without row padding, so they are compared with
    // visibleBytes() and not with the raw buffers.
    EXPECT_EQ(read(files[0]), qvtest::visibleBytes(f.in()));
    EXPECT_EQ(read(files[1]), qvtest::visibleBytes(f.out()));
    // Input and output must differ, or the dump would have been taken from a frame that was merely
    // copied.
    EXPECT_NE(read(files[0]), read(files[1]));
    const std::vector<uint8_t> text = read(files[2]);
    // 4000x2250 is wider than 4:3: the window keeps the height.
    EXPECT_EQ(std::string(text.begin(), text.end()), "WOI 500,0,3000,2250\n");

    const std::vector<std::string> infos = utilsBodies(ldclog::kInfo);
    for (const char* line : {"Frame Num: #7", "VendorID = 5", "SensorSize = (0,0,4000,3000)",
                             "CropRegion = (0,0,4000,2250)", "ZoomWOI = (500,0,3000,2250)"}) {
        EXPECT_TRUE(contains(infos, line)) << line;
    }
}

TEST_F(LdcDumpTest, NoDumpsWithoutDebugBit2) {
    // Another debug bit is set in place of the dump bit, so the missing files are not simply the
    // result of debugging being off.
    qvalgo2::gLdcDebug = qvalgo2::kLdcDebugProcess;
    qvalgo2::gLdcVendorId = 5;
    LDCPreviewPlugin* n = node("WideLDCInstance0");
    startEngine(n);
    Frame f(3, MetaBuilder().i32(kFwkId, 0).rect(kCrop, {0, 0, 4000, 3000}));
    ASSERT_EQ(n->processRequest(&f.request), 0);
    // Both the folder and the call counters are checked: a dump call that failed to write a file
    // would show in the counters.
    EXPECT_TRUE(dumpFiles().empty());
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::DumpImage), 0u);
    EXPECT_EQ(qvutils::callCount(qvutils::UtilsEntry::DumpText), 0u);
    // The vendor id is only for the ultra-wide engine.
    EXPECT_TRUE(contains(utilsBodies(ldclog::kInfo), "VendorID = 0"));
}

}  // namespace

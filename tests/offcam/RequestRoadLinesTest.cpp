// The request road's own lines (text, level and the function that logs them,
// in the order the road runs), the tie-mode note of a separate-output
// request, a record replaced by a second request of its frame, and the SDK
// readers' lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "QvMetadata.h"
#include "RequestTestSupport.h"
#include "offcamadapter/OffCamAdapterControl.h"
#include "qvdebug/QvDebug.h"

namespace {

using offcamadapter::Op;
using reqtest::RequestNode;
using reqtest::countLines;
using reqtest::kWait;
using reqtest::makeRequest;
using reqtest::nodePrefix;

// Sends separate-output requests through a node and checks the log lines they leave, by function,
// level, text and often by order. Lines are looked up in what qvdebug::LogCapture has caught, with
// positionOf where order matters and countLines where the number does. Tests that loop over a
// table therefore reset the capture before each case, or an earlier case's line could satisfy a
// later one. Expected texts are built from the live request and node, since they contain pointers.
// The settings environment is registered during static initialization, so googletest sets it up
// before the first test and owns the object.
const auto* const gEnv = ::testing::AddGlobalTestEnvironment(new reqtest::SettingsRoot);

// The lookup's status is dropped; id starts at 0, so that is what the caller gets when the lookup
// writes nothing.
uint32_t tagOf(const char* name) {
    uint32_t id = 0;
    QvMetadata::getTagFromName(name, &id);
    return id;
}

// Expected lines are compared as whole strings, so a pointer must be spelled as the log spells it,
// here with %p. The 32 bytes leave room for a 64-bit address in hexadecimal.
std::string ptr(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

// What a caught line is matched on. The function counts as much as the text: the right text logged
// by another function is no match.
struct Line {
    std::string func;
    char level;
    std::string text;
};

// Position of the first caught line with this function, level and text (or
// text start when prefix is set); -1 when there is none.
int positionOf(const Line& want, bool prefix = false) {
    const auto catches = qvdebug::LogCapture::instance().catches();
    for (size_t i = 0; i < catches.size(); ++i) {
        const auto& c = catches[i];
        // rfind with position 0 can match only at the very start, which makes it a starts-with
        // test and not a search through the text.
        const bool textMatches = prefix ? c.text.rfind(want.text, 0) == 0 : c.text == want.text;
        if (c.func == want.func && c.level == want.level && textMatches) return static_cast<int>(i);
    }
    return -1;
}

// Rebuilds the description of one image. The instance name and the port index 0 are fixed in the
// format, so it fits only a node initialized as Y2YSplitInstance0 and an image on port 0.
std::string imageLine(const char* label, const char* portName, const ImageParams& image) {
    char buf[256];
    std::snprintf(buf, sizeof(buf), "[%s][Y2YSplitInstance0] %s:0 cameraId:%u format:%u wxh:%ux%u stride:%ux%u",
                  label, portName, image.cameraId, image.format, image.width, image.height,
                  image.stride, image.scanline);
    return std::string(buf) + " pMetadata:" + ptr(image.pMetadata.get()) +
           " pPhyCamMetadata:" + ptr(image.pPhyCamMetadata.get());
}

using RoadLines = reqtest::RequestFixture;

TEST_F(RoadLines, DoneRequestLogsEachStepUnderItsOperation) {
    init(node);
    ProcessRequestInfo req = makeRequest(store, 5);
    ASSERT_EQ(node.processRequest(&req), 0);
    const std::string p = nodePrefix("Y2YSplitInstance0", key(node));

    const std::vector<Line> inOrder = {
        {"processRequest", 'I', imageLine("INPUTINFO", "InputPortId", req.inputs[0][0])},
        {"processRequest", 'I', imageLine("OUTPUTINFO", "OutputPortId", req.outputs[0][0])},
        {"processRequest", 'I',
         p + " frame:5 timeStamp:5000007 Output:0 QvMeta:" + ptr(req.outputs[0][0].pMetadata.get())},
        {"finalizeProcess", 'I', p + " pending request num 0"},
        {"finalizeProcess", 'I', p + " frame:5 process result isSuccess 1"},
        {"processRequest", 'I', "free metadata mLargerOutMeta is "},
        {"processRequest", 'I',
         p + " frame:5 process request status 0 (0:POSTPROCSUCCESS 1:POSTPROCFAILED 2:POSTPROCING)"},
    };
    int last = -1;
    for (const Line& line : inOrder) {
        const int at = positionOf(line, line.text.rfind("free metadata", 0) == 0);
        EXPECT_GT(at, last) << line.func << ": " << line.text;
        if (at >= 0) last = at;
    }
    const int described = positionOf({"processRequest", 'I', p + " frame:5 Input pMetadata="}, true);
    ASSERT_GE(described, 0);
    const std::string text = qvdebug::LogCapture::instance().catches()[size_t(described)].text;
    const std::string tail = ", inputNum 1, inputBufferSize 1";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// The lines of the steps this base shares with the stabilisation base carry
// the operation they run for.
TEST_F(RoadLines, SharedStepsLogUnderTheOperation) {
    init(node);
    EXPECT_EQ(node.processRequest(static_cast<ProcessRequestInfo*>(nullptr)), 1);
    RequestNode raw;
    init(raw, "BayerRaw2YuvInstance0", 0x900D);
    ProcessRequestInfo req = makeRequest(store, 7);
    EXPECT_EQ(raw.processRequest(&req), 0);
    adapter::PostProcBufferParams buffer;
    EXPECT_EQ(OfflineCamBase::requestStreamBufferCb(nullptr, "out", 30, 2, &buffer), 1);
    raw.markFlushed(31);
    EXPECT_EQ(OfflineCamBase::requestStreamBufferCb(key(raw), "out", 31, 0, &buffer), 1);
    adapter::PostProcBufferParams served;
    EXPECT_EQ(OfflineCamBase::requestStreamBufferCb(key(raw), "out", 32, 0, &served), 0);
    OfflineCamBase::preRequestStreamBufferCb(nullptr, "out", 2);
    OfflineCamBase::preRequestStreamBufferCb(key(raw), "out", 3);

    reqtest::expectSharedStepLines({"plugins/offcamplugin/base/OfflineCamRequest.cpp",
                                    "plugins/offcamplugin/base/OfflineDelayedOutput.cpp",
                                    "plugins/offcamplugin/base/OfflineCamBaseShared.cpp"},
                                   nodePrefix("Y2YSplitInstance0", key(node)),
                                   nodePrefix("BayerRaw2YuvInstance0", key(raw)));
}

TEST_F(RoadLines, StillProcessingRequestIsAnsweredThenFinishedByTheCallback) {
    init(node);
    offcamadapter::FrameScript s;
    s.answer = 2;
    s.hold = true;
    s.writeOutputs = false;
    offcamadapter::script(6, s);
    ProcessRequestInfo req = makeRequest(store, 6);
    ASSERT_EQ(node.processRequest(&req), 0);
    ASSERT_TRUE(offcamadapter::waitHeld(6, kWait));
    ASSERT_TRUE(offcamadapter::release(6));
    // The callback's lines are read below, so its work has to be over first.
    ASSERT_TRUE(offcamadapter::waitIdle(kWait));
    const std::string p = nodePrefix("Y2YSplitInstance0", key(node));

    const int answered = positionOf(
        {"processRequest", 'I',
         p + " frame:6 process request status 2 (0:POSTPROCSUCCESS 1:POSTPROCFAILED 2:POSTPROCING)"});
    // The callback finishes the request first and logs its own line afterwards.
    const int finished = positionOf({"finalizeProcess", 'I', p + " frame:6 process result isSuccess 1"});
    const int told = positionOf({"processResultCb", 'I', p + " frame:6 process result cb"});
    ASSERT_GE(answered, 0);
    EXPECT_GT(finished, answered);
    EXPECT_GT(told, finished);
    EXPECT_EQ(requestsDone(6), 1u);
}

TEST_F(RoadLines, RejectedInputCountReleasesTheLargeOutputMetadata) {
    init(node);
    reqtest::Shape noCount;
    noCount.inputNum = 0;
    ProcessRequestInfo req = makeRequest(store, 9, noCount);
    ASSERT_EQ(node.processRequest(&req), 1);
    const int rejected = positionOf({"validateInputNum", 'E', "error inputnum 0"});
    // If the line is missing, freed is -1 and fails against rejected, which is known to be at
    // least 0 by then.
    const int freed = positionOf({"processRequest", 'I', "free metadata mLargerOutMeta is "}, true);
    ASSERT_GE(rejected, 0);
    EXPECT_GT(freed, rejected);
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: outMeta:");
}

TEST_F(RoadLines, NullNodeInTheResultCallbackOnlyLogs) {
    adapter::PostProcResultInfo result;
    result.frameNum = 3;
    result.isSuccess = true;
    // A static call without a node: the error line is expected, and the host must hear of no
    // finished request.
    OfflineCamBase::processResultCb(nullptr, result);
    EXPECT_GE(positionOf({"processResultCb", 'E', "processResultCb failed, due to null pluginptr!"}), 0);
    EXPECT_EQ(host.count(qvtest::HostCall::RequestDone), 0u);
}

// A separate-output request only notes the tie mode; it runs in every case.
TEST_F(RoadLines, TieModeIsOnlyNoted) {
    const struct {
        const char* name;
        int tieMode;  // -1: no tag
        const char* node;
        bool noted;
        bool goesOn;  // "continue"
    } cases[] = {
        {"no tag", -1, "Yuv2YuvNV12ForTieInstance0", false, false},
        {"0 at the tie node", 0, "Yuv2YuvNV12ForTieInstance0", true, false},
        {"1 at the tie node", 1, "Yuv2YuvNV12ForTieInstance0", true, true},
        {"1 at another node", 1, "Y2YSplitInstance0", true, false},
    };
    uint32_t frame = 40;
    for (const auto& c : cases) {
        offcamadapter::resetAll();
        qvdebug::LogCapture::instance().reset();
        RequestNode tieNode;
        init(tieNode, c.node);
        ProcessRequestInfo req = makeRequest(store, frame);
        if (c.tieMode >= 0) {
            reqtest::setInt(*req.inputs[0][0].pMetadata, "com.velora.algo.tieModeControl", c.tieMode);
        }
        EXPECT_EQ(tieNode.processRequest(&req), 0) << c.name;
        EXPECT_EQ(offcamadapter::count(Op::Process), 1u) << c.name;
        const std::string p = nodePrefix(c.node, key(tieNode));
        EXPECT_EQ(countLines('E', p + " get com.velora.algo.tieModeControl:" + std::to_string(c.tieMode)),
                  c.noted ? 1u : 0u)
            << c.name;
        // The "continue" line needs both the value 1 and the tie node; either one alone gives just
        // the note.
        EXPECT_EQ(countLines('E', "continue " + p), c.goesOn ? 1u : 0u) << c.name;
        ++frame;
    }
}

// A second request of a frame that still has a record replaces that record.
TEST_F(RoadLines, SecondRequestOfAFrameReplacesItsRecord) {
    init(node);
    // Planted directly, without a request, with metadata and an offInfo that differ from those of
    // the request to come.
    OfflineCamBase::OffRequestInfo stale;
    stale.frameNum = 5;
    stale.pOutPutMeta = reqtest::makeMeta(270);
    stale.offInfo = "stale";
    node.storeRecord(stale);

    ProcessRequestInfo req = makeRequest(store, 5);
    ASSERT_EQ(node.processRequest(&req), 0);
    // One finish, with the new request's metadata: neither the stale metadata nor the stale
    // offInfo may reach the finish or the EXIF record.
    ASSERT_EQ(node.finishedOutMeta.size(), 1u);
    EXPECT_EQ(node.finishedOutMeta[0], req.outputs[0][0].pMetadata);
    const auto records = QvExifMgr::committedRecords();
    ASSERT_EQ(records.size(), 1u);
    const QvExifMgr::ExifValue* offInfo = records[0].find("offInfo");
    ASSERT_NE(offInfo, nullptr);
    EXPECT_EQ(std::get<std::string>(*offInfo), "");
    EXPECT_EQ(node.bookkeeping(), "records: flushed: inProcess: finished: 5 outMeta:");
}

// The SDK readers and the YUV layer's rule, at debug level.
TEST_F(RoadLines, SdkDecisionLinesComeFromTheirReaders) {
    // Raises the log level for this test. The destructor runs on every way out and sets the info
    // level, not the level found before.
    struct LevelGuard {
        LevelGuard() { qvdebug::gQvCamLogLevel = qvdebug::kLevelDebug; }
        ~LevelGuard() { qvdebug::gQvCamLogLevel = qvdebug::kLevelInfo; }
    } level;
    const char* name = "Y2YSplitInstanceSdk0";
    const struct {
        const char* name;
        int sdk, snapshot;  // -1: absent; sdk -2: no metadata at all
        std::vector<Line> lines;
    } cases[] = {
        {"no metadata", -2, -1, {{"isSDKEnabled", 'D', "SarnSdk SDKEnabled get null"}}},
        {"switch absent", -1, 1, {{"isSDKEnabled", 'D', "SarnSdk SDKEnabled get null"}}},
        {"snapshot 1", 1, 1, {{"needEnableForSDK", 'D', "[Y2YSplitInstanceSdk0] SarnSdk Yuv mode enabled~"}}},
        {"snapshot 2", 1, 2, {{"needEnableForSDK", 'D', "[Y2YSplitInstanceSdk0] SarnSdk Yuv mode disabled"}}},
        {"snapshot absent", 1, -1,
         {{"get3rdYuvSnapshotValue", 'D', "SarnSdk thirdPartyYUVSnapshot get null"},
          {"needEnableForSDK", 'D', "[Y2YSplitInstanceSdk0] SarnSdk Yuv mode disabled"}}},
    };
    RequestNode sdkNode;
    init(sdkNode, name);
    for (const auto& c : cases) {
        qvdebug::LogCapture::instance().reset();
        // Without metadata the pointer stays null, so a row with sdk -2 must also have snapshot
        // -1, or the update below would dereference null.
        auto meta = c.sdk == -2 ? nullptr : std::make_shared<QvMetadata>(false);
        if (c.sdk >= 0) {
            const uint8_t v = uint8_t(c.sdk);
            meta->update(tagOf("com.velora.camera.sdk.enabled"), &v, 1);
        }
        if (c.snapshot >= 0) {
            const uint8_t v = uint8_t(c.snapshot);
            meta->update(tagOf("com.velora.sessionparams.thirdPartyYUVSnapshot"), &v, 1);
        }
        // Enabled takes both values at 1; snapshot 2 or an absent snapshot leaves it off even with
        // the switch on.
        EXPECT_EQ(sdkNode.isEnabled(qvtest::makeParams(meta)), c.sdk == 1 && c.snapshot == 1) << c.name;
        int last = -1;
        for (const Line& line : c.lines) {
            const int at = positionOf(line);
            EXPECT_GT(at, last) << c.name << ": " << line.text;
            last = at;
        }
    }
}

}  // namespace

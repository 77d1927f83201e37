// Shared pieces of the skin beautifier tests: a peer into the node, nodes
// created as the provider creates them, metadata building, log lines, and a
// fixture that leaves the engine stand-in, properties and process-wide values
// as it found them.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <cutils/properties.h>

#include "MetaTagWrapper.h"
#include "QvMetadata.h"
#include "SkinBeautifierPreviewPlugin.h"
#include "VizeziZEDCapture.h"
#include "cameraopt/AlgoControllerAdapter.h"
#include "qvPortraitBeauty/PortraitBeautyControl.h"
#include "qvdebug/LogCapture.h"
#include "qvdebug/QvDebug.h"
#include "qvplat/PropertyStore.h"

namespace engine = qvPortraitBeauty::control;

struct SkinBeautifierPreviewPluginTestPeer {
    using Node = SkinBeautifierPreviewPlugin;
    static SkinBeautifier* adapter(Node& n) { return n.m_pNodeInstance; }
    static int initFinish(Node& n) { return n.m_InitFinish; }
    // An acquire load, so that once a test sees the value it also sees what a release store of the
    // flag published before it.
    static int algoReady(Node& n) { return n.m_isAlgoReady.load(std::memory_order_acquire); }
    static BeautyFeatureParams& params(Node& n) { return n.m_beautyParams; }
    static QvFDPreviewBeautyParam& faces(Node& n) { return n.m_previewFaceParam; }
    static const FrameInfo& frameInfo(Node& n) { return n.m_frameInfo; }
    static int orientation(Node& n) { return n.m_orientation; }
    static QvFDJYFaceAlignBeautyParam& faceAlign(Node& n) { return n.m_faceAlignParam; }
    static QvaFrameInfo& format(Node& n) { return n.m_format; }
    static int wechatVideo(Node& n) { return n.m_isWechatVideo; }
    static int appModule(Node& n) { return n.m_appModule; }
    static int front(Node& n) { return n.m_isFrontCamera; }
    static int lastWanted(Node& n) { return n.m_lastBeautyWanted; }
    static pthread_t initThread(Node& n) { return n.m_initThread; }
    static const std::string& controllerName(Node& n) { return n.m_algoController.algoName(); }

    // Polls readiness; never joins the start thread (the node does).
    static bool waitReady(Node& n, std::chrono::milliseconds timeout) {
        // The steady clock does not jump when the wall clock is set, so the timeout keeps its
        // length.
        auto end = std::chrono::steady_clock::now() + timeout;
        while (algoReady(n) != 1) {
            // The deadline is tested after a failed read of the flag, so even a zero timeout reads
            // it once, and a start that finishes during the last sleep still counts. A value other
            // than 1 counts as not ready.
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

using Peer = SkinBeautifierPreviewPluginTestPeer;

namespace beautytest {

using Meta = std::shared_ptr<QvMetadata>;

// Camera ids for makeNode, which passes them on as frameworkCameraId; the tests expect 17 to take
// the front path and 0 the rear one.
constexpr uint32_t kRear = 0;
constexpr uint32_t kFront = 17;

// Local time to the second, as the dump names stamp it.
inline std::string localStamp() {
    // The result changes every second, so a comparison with a name made elsewhere has to allow for
    // a tick in between.
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof(text), "%Y%m%d%H%M%S", &local);
    return text;
}

// EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
// function that returns one. An unknown name therefore fails the test but lets it run on.
inline uint32_t tagId(const char* name) {
    uint32_t id = 0;
    EXPECT_EQ(QvMetadata::getTagFromName(name, &id), 0) << name;
    return id;
}

// Builds a frame's metadata tag by tag.
class MetaBuilder {
public:
    MetaBuilder() : mMeta(std::make_shared<QvMetadata>(false)) {}
    MetaBuilder& i32(const char* name, int32_t v) { return i32s(name, {v}); }
    // The element count comes from the vector, so one call can write a tag with several values.
    MetaBuilder& i32s(const char* name, std::vector<int32_t> v) {
        EXPECT_EQ(mMeta->update(tagId(name), v.data(), v.size()), 0) << name;
        return *this;
    }
    MetaBuilder& u8(const char* name, uint8_t v) {
        EXPECT_EQ(mMeta->update(tagId(name), &v, 1), 0) << name;
        return *this;
    }
    MetaBuilder& text(const char* name, const char* value) {
        EXPECT_EQ(mMeta->update(name, value), 0) << name;
        return *this;
    }
    // Bytes as given, without a terminating NUL.
    MetaBuilder& bytes(const char* name, const void* data, size_t n) {
        // Written as TYPE_BYTE with n as the count, so a struct goes in as its memory image. An n
        // below the struct's size makes the truncated tags of the missing-record tests.
        EXPECT_EQ(mMeta->updateRaw(tagId(name), TYPE_BYTE, data, n), 0) << name;
        return *this;
    }
    // A raw face record holding only its count.
    MetaBuilder& rawFaces(int32_t count) {
        // The tag still has the full record size, so it does not fall under the too-short case.
        RawFaceRecord r;
        r.count = count;
        return bytes("velora.fd.qvfdrawsnapshotparam", &r, sizeof(r));
    }
    // Returns the builder's own object, not a copy: a later call on the same builder also changes
    // metadata already handed out. The shared pointer keeps it alive after a temporary builder is
    // gone.
    Meta build() const { return mMeta; }
    operator Meta() const { return mMeta; }

private:
    Meta mMeta;
};

inline int32_t readI32(const Meta& m, const char* name) {
    camera_metadata_ro_entry_t e = m->find(name);
    EXPECT_EQ(e.count, 1u) << name;
    // A missing tag fails the test and yields INT32_MIN, without touching the data pointer of an
    // empty entry.
    return e.count == 1 ? e.data.i32[0] : INT32_MIN;
}

inline QvaParams paramsOf(const Meta& m) {
    QvaParams p;
    p.metadata = m;
    return p;
}

// A node as the host gets it: zero-filled by the provider, then initialised.
inline std::unique_ptr<SkinBeautifierPreviewPlugin> makeNode(uint32_t cameraId, uint32_t operationMode,
                                                            uint32_t processMode = 0) {
    // The provider and the create info live just for this call, while the node is owned by the
    // caller.
    SkinBeautifierPreviewPluginProvider provider;
    std::unique_ptr<SkinBeautifierPreviewPlugin> node(
        static_cast<SkinBeautifierPreviewPlugin*>(provider.create()));
    CreateInfo info;
    info.frameworkCameraId = cameraId;
    info.operationMode = operationMode;
    info.processMode = processMode;
    // A failed initialize is reported here, yet the node is still returned and the test goes on
    // with it.
    EXPECT_EQ(node->initialize(&info, QvaNodeInterface{}), 0);
    return node;
}

// Messages at a level ('D', 'I', 'W', 'E').
inline std::vector<std::string> lines(char level) {
    std::vector<std::string> out;
    for (const auto& r : qvdebug::LogCapture::instance().catches()) {
        if (r.level == level) out.push_back(r.text);
    }
    return out;
}

// Compares the whole message, so a line logged with the node's prefix has to be passed through
// tagged() or it counts as 0.
inline size_t countLine(char level, const std::string& text) {
    auto l = lines(level);
    return static_cast<size_t>(std::count(l.begin(), l.end(), text));
}

// Looks for a part of the text at every level, for checks where the level or the exact wording
// does not matter.
inline bool anyLineContains(const std::string& part) {
    for (const auto& r : qvdebug::LogCapture::instance().catches()) {
        if (r.text.find(part) != std::string::npos) return true;
    }
    return false;
}

// "QVSKINBEAUTIFIER_RT: " and the message.
inline std::string tagged(const std::string& text) { return "QVSKINBEAUTIFIER_RT: " + text; }

class BeautyTest : public ::testing::Test {
protected:
    // A derived fixture that overrides this has to call it, or it starts with the lines, engine
    // state and overrides of the test before. Debug level lets tests count 'D' lines.
    void SetUp() override {
        qvdebug::LogCapture::instance().reset();
        qvdebug::gQvCamLogLevel = qvdebug::kLevelDebug;
        VizeziZED::DfxCapture::instance().reset();
        engine::reset();
        property_clear_all();
        property_reset_read_counts();
        MetaTagWrapper::resetTestOverrides();
        cameraopt::AlgoControllerAdapter::setFlag(0);
        // Comes after setFlag, so the count a test reads starts from here.
        cameraopt::AlgoControllerAdapter::resetFlagCount();
        // Saved before it is overwritten; TearDown puts this value back.
        mSavedEnabled = gQvBeautyEnabled;
        gQvBeautyEnabled = 1;
    }
    void TearDown() override {
        // Lets go of an engine start that a test held and did not release, for example after an
        // early ASSERT return, so it does not stay held into the next test.
        engine::releaseInitialize();
        gQvBeautyEnabled = mSavedEnabled;
        MetaTagWrapper::resetTestOverrides();
        property_clear_all();
        cameraopt::AlgoControllerAdapter::setFlag(0);
        qvdebug::gQvCamLogLevel = qvdebug::kLevelInfo;
    }

private:
    int mSavedEnabled = 1;
};

}  // namespace beautytest

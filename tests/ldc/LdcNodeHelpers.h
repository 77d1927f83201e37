// Shared pieces of the lens correction node tests: metadata building, nodes
// created as the provider creates them, frames over real image memory, and a
// fixture that leaves every engine slot and stand-in as it found them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LdcPreviewLog.h"
#include "LdcPreviewPlugin.h"
#include "LensfixTestSupport.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "StaticMetadataWraper.h"
#include "Utils.h"
#include "UtilsLogCapture.h"
#include "VizeziZEDCapture.h"
#include "qvdebug/LogCapture.h"
#include "qvdebug/QvDebug.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "wa/WideLensUndistortControl.h"
#include "zaduduLdcPreviewSlots.h"

namespace ldctest {

using Meta = std::shared_ptr<QvMetadata>;

inline const char* kClientName = "com.velora.sessionparams.clientName";
inline const char* kMasterRole = "velora.smoothTransition.masterCameraRole";
inline const char* kPhysicalId = "velora.smoothTransition.physicalCameraId";
inline const char* kFwkId = "velora.snapshot.fwkCameraId";
inline const char* kCrop = "velora.snapshot.cropRegion";
inline const char* kUwCrop = "velora.smoothTransition.UWDisplayCrop";
inline const char* kLdcEnable = "velora.distortion.ultraWideDistortionEnable";
inline const char* kLdcLevel = "velora.distortion.ultraWideDistortionLevel";

// Builds a metadata container tag by tag.
class MetaBuilder {
public:
    MetaBuilder() : mMeta(std::make_shared<QvMetadata>(false)) {}
    MetaBuilder& i32(const char* name, int32_t v) { return i32s(name, {v}); }
    MetaBuilder& i32s(const char* name, std::vector<int32_t> v) {
        uint32_t id = 0;
        EXPECT_EQ(QvMetadata::getTagFromName(name, &id), 0) << name;
        EXPECT_EQ(mMeta->update(id, v.data(), v.size()), 0) << name;
        return *this;
    }
    MetaBuilder& rect(const char* name, ldcRect r) { return i32s(name, {r.x, r.y, r.width, r.height}); }
    MetaBuilder& text(const char* name, const char* value) {
        EXPECT_EQ(mMeta->update(name, value), 0) << name;
        return *this;
    }
    MetaBuilder& u8(uint32_t id, uint8_t v) {
        EXPECT_EQ(mMeta->update(id, &v, 1), 0);
        return *this;
    }
    Meta build() const { return mMeta; }
    operator Meta() const { return mMeta; }

private:
    Meta mMeta;
};

// A node as the host gets it: zero-filled by the provider, then initialised.
inline std::unique_ptr<qvalgo2::LDCPreviewPlugin> makeNode(const std::string& instance,
                                                          qvtest::FakeHost& host, bool initialise = true) {
    qvalgo2::LDCPreviewPluginProvider provider;
    std::unique_ptr<qvalgo2::LDCPreviewPlugin> node(static_cast<qvalgo2::LDCPreviewPlugin*>(provider.create()));
    if (initialise) {
        CreateInfo info = qvtest::makeCreateInfo(instance);
        EXPECT_EQ(node->initialize(&info, host.nodeInterface()), 0);
    }
    return node;
}

// One request over real image memory: NV21 by default, padding bytes of the
// output set to a sentinel so stray writes show.
struct Frame {
    static constexpr uint8_t kOutPad = 0x5A;
    qvtest::ImageStore store;
    ProcessRequestInfo request;

    Frame(uint32_t frameNum, Meta logical, Meta physical = nullptr,
          qvtest::ImageSpec in = {qvtest::kFormatNV21, 640, 480, 704, 496},
          qvtest::ImageSpec out = {qvtest::kFormatNV21, 640, 480, 672, 488}) {
        ImageParams input = store.make(in, 0x10);
        qvtest::ImageStore::fillGrid(input, 32);
        input.pMetadata = logical;
        input.pPhyCamMetadata = physical;
        ImageParams output = store.make(out, kOutPad);
        output.pMetadata = std::make_shared<QvMetadata>(false);
        request.inputs[0].push_back(input);
        request.outputs[0].push_back(output);
        request.frameNum = frameNum;
        request.fwkFrameNum = frameNum;
        request.metadata = logical;
    }
    const ImageParams& in() const { return request.inputs.at(0).at(0); }
    const ImageParams& out() const { return request.outputs.at(0).at(0); }
    bool outputIsCopy() const { return qvtest::visibleBytes(in()) == qvtest::visibleBytes(out()); }
    // Output bytes outside the visible area still hold the sentinel.
    bool outputPaddingIntact() const {
        const ImageParams& o = out();
        const size_t luma = size_t(o.stride) * o.scanline;
        const size_t total = luma + luma / 2;
        const uint8_t* base = o.plane[0];
        for (size_t i = 0; i < total; ++i) {
            const bool inChroma = i >= luma;
            const size_t off = inChroma ? i - luma : i;
            const size_t row = off / o.stride, col = off % o.stride;
            const size_t rows = inChroma ? o.height / 2 : o.height;
            const bool visible = row < rows && col < o.width;
            if (!visible && base[i] != kOutPad) return false;
        }
        return true;
    }
    bool outputUntouched() const {
        const ImageParams& o = out();
        const size_t luma = size_t(o.stride) * o.scanline;
        return std::all_of(o.plane[0], o.plane[0] + luma + luma / 2, [](uint8_t b) { return b == kOutPad; });
    }
};

inline std::vector<std::string> catchTexts(uint32_t group) {
    std::vector<std::string> out;
    for (const auto& r : qvdebug::LogCapture::instance().catches()) {
        if (r.group == group) out.push_back(r.text);
    }
    return out;
}

inline bool contains(const std::vector<std::string>& texts, const std::string& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// Bodies of the node's own print lines at a level (both channels must agree).
inline std::vector<std::string> utilsBodies(int level) {
    std::vector<std::string> online, offline;
    for (const auto& r : utilslog::UtilsLogCapture::instance().records()) {
        if (r.level != level) continue;
        (r.channel == utilslog::Channel::Online ? online : offline).push_back(r.body());
    }
    EXPECT_EQ(online, offline);
    return online;
}

// Every test starts and ends with the three engine slots empty, the stand-ins
// at their defaults and the process-wide debug values at 0.
class LdcTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvdebug::LogCapture::instance().reset();
        qvdebug::gQvCamLogLevel = qvdebug::kLevelDebug;
        utilslog::UtilsLogCapture::instance().reset();
        VizeziZED::DfxCapture::instance().reset();
        wa::control::reset();
        qvutils::resetControl();
        StaticMetadataWraper::getInstance().clear();
        qvalgo2::gLdcDebug = 0;
        qvalgo2::gLdcVendorId = 0;
        for (int t = 0; t < 3; ++t) ASSERT_EQ(ldcslot::status(LdcProcType(t)), LDC_LIB_STATUS_NONE);
    }
    void TearDown() override {
        wa::control::release(wa::control::Call::Construct);
        wa::control::release(wa::control::Call::SetMode);
        for (auto& n : mNodes) {
            if (n) n->destroy();
        }
        mNodes.clear();
        for (int t = 0; t < 3; ++t) {
            ldcslot::waitStartTask(LdcProcType(t));
            EXPECT_EQ(ldcslot::status(LdcProcType(t)), LDC_LIB_STATUS_NONE) << "type " << t;
        }
        EXPECT_EQ(wa::control::live(), 0);
        wa::control::reset();
        qvutils::resetControl();
        StaticMetadataWraper::getInstance().clear();
        qvalgo2::gLdcDebug = 0;
        qvalgo2::gLdcVendorId = 0;
        qvdebug::gQvCamLogLevel = qvdebug::kLevelInfo;
    }

    // A node the fixture destroys at the end.
    qvalgo2::LDCPreviewPlugin* node(const std::string& instance, bool initialise = true) {
        mNodes.push_back(makeNode(instance, mHost, initialise));
        return mNodes.back().get();
    }
    // Destroys and deletes one of the fixture's nodes now.
    void destroyNode(qvalgo2::LDCPreviewPlugin* n) {
        for (auto& p : mNodes) {
            if (p.get() == n) {
                p->destroy();
                p.reset();
            }
        }
    }

    static bool waitStatus(LdcProcType type, int status) {
        return ldcslot::waitStatus(type, status, std::chrono::milliseconds(5000));
    }
    // Starts the type's engine through the node's handle and waits until it
    // is ready.
    static void startEngine(qvalgo2::LDCPreviewPlugin* n) {
        n->engine()->AsyncInitLib();
        ASSERT_TRUE(waitStatus(n->type(), LDC_LIB_STATUS_READY));
    }

    qvtest::FakeHost mHost;
    std::vector<std::unique_ptr<qvalgo2::LDCPreviewPlugin>> mNodes;
};

}  // namespace ldctest

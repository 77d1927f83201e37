// The offline base's gain-map planner: the shared planner over the node's
// AE-step cache, its text wrapped into the request's info text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OfflineTestSupport.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineGainMap.h"

namespace {

// The settings reader of this process finds no file: the planner keeps zero
// settings.
const auto* const gEnv =
    ::testing::AddGlobalTestEnvironment(new offcamtest::SettingsRoot(nullptr, "qv_gainmap_base"));

class GainMapNode : public OfflineCamBase {
public:
    GainMapNode() { mNodeInstance = "InstanceGainmap0"; }
    void onInitialization() override {}
    bool needEnable(QvaParams&) override { return true; }
    int32_t aeStepDenominator() const { return mAeCompStepDenominator.load(); }
};

std::vector<ImageParams> frame(bool withAec) {
    ImageParams image;
    image.format = 38;
    image.pMetadata = offtest::makeMeta();
    QvMetadata& m = *image.pMetadata;
    if (withAec) {
        offcam::AECFrameControl aec{};
        aec.luxIndex = 300.0f;
        aec.adrcGain = 1.5f;
        uint8_t bytes[sizeof(aec)];
        std::memcpy(bytes, &aec, sizeof(aec));
        m.update(offtest::tagId("com.qti.stats.internal.perFrame.frameControl.AECFrameControl"), bytes,
                 sizeof(bytes));
    }
    const camera_metadata_rational_t step{1, 3};
    m.updateRaw(ANDROID_CONTROL_AE_COMPENSATION_STEP, TYPE_RATIONAL, &step, 1);
    offtest::set<uint8_t>(m, "com.velora.sessionparams.legendMode", {1});
    return {image};
}

TEST(BaseGainMap, AppendsTheWrappedTextToTheRequestInfo) {
    GainMapNode node;
    PortImages outputs;
    outputs[0].push_back(ImageParams());
    outputs[0][0].pMetadata = offtest::makeMeta();

    std::vector<ImageParams> noAec = frame(false);
    std::string info = "prev;";
    node.updateMetaForGainMap(noAec, &outputs, info);
    EXPECT_EQ(info, "prev;");
    EXPECT_EQ(node.aeStepDenominator(), 3);

    std::vector<ImageParams> images = frame(true);
    node.updateMetaForGainMap(images, &outputs, info);
    // Zero settings: a lux factor of 0 leaves everything to the residual.
    EXPECT_EQ(info, "prev;gainmap{Pre(adrc=1.50);dg*=0.3;Lux(dg*=0.00);Final(dg=1.00,adrc=1.50,rsdG=0.00);}");
    EXPECT_EQ(offtest::get<float>(*outputs[0][0].pMetadata, "com.velora.ultraHDR.residualGain"),
              std::vector<float>{0.0f});
}

}  // namespace

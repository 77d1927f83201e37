// The gain-map exposure planner of the offline base: the shared planner over
// the node's AE-step cache, its text appended to the request's info text.
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineGainMap.h"

void OfflineCamBase::updateMetaForGainMap(std::vector<ImageParams>& images, PortImages* outputs,
                                          std::string& info) {
    offcam::GainMapNode node;
    node.instance = mNodeInstance.c_str();
    node.frameworkCameraId = mFrameworkCameraId;
    node.evxGainMode = isEvxGainMode();
    node.aeStepNumerator = &mAeCompStepNumerator;
    node.aeStepDenominator = &mAeCompStepDenominator;
    const offcam::GainMapPlan plan = offcam::planGainMap(
        node, offcam::processGainMapLatches(), &offcam::readUltraHdrSettings,
        [this](uint32_t format, std::shared_ptr<QvMetadata> meta) {
            return getBpp(format, std::move(meta), false);
        },
        images, outputs);
    if (plan.planned) info += "gainmap{" + plan.text + "}";
}

// The gain-map exposure planner of the offline base: the shared planner over
// the node's AE-step cache, its text appended to the request's info text.
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineGainMapNode.h"

void OfflineCamBase::updateMetaForGainMap(std::vector<ImageParams>& images, PortImages* outputs,
                                          std::string& info) {
    const offcam::GainMapPlan plan = offcam::planGainMapForNode(
        *this, mNodeInstance.c_str(), mFrameworkCameraId, mAeCompStepNumerator,
        mAeCompStepDenominator, true, images, outputs);
    if (plan.planned) info += "gainmap{" + plan.text + "}";
}

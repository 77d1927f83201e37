// The gain-map exposure planner of the offline ISP base: the shared planner
// over the node's AE-step cache; its text goes into the request's EXIF record.
#include "QvExifIntf.h"
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineGainMapNode.h"
#include "offlineisp/base/OfflineISPBase.h"

// A missing AE compensation step is a warning here; a call that ended early
// writes no text.
void OfflineISPBase::updateMetaForGainMap(std::vector<ImageParams>& images, PortImages* outputs,
                                          QvExifMgr::QvExifIntf& exif) {
    const offcam::GainMapPlan plan = offcam::planGainMapForNode(
        *this, mNodeInstance.c_str(), mFrameworkCameraId, mAeCompStepNumerator,
        mAeCompStepDenominator, false, images, outputs);
    if (plan.planned) exif.update<std::string>("gainmap", plan.text);
}

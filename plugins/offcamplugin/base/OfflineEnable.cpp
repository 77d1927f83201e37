// The enable decision the host asks per request, and the output formats it
// asks once when the pipeline is configured. Both follow the node kind that
// the instance name marks: SDK nodes, gain-map nodes, every other node.
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineNodeRules.h"

bool OfflineCamBase::isEnabled(QvaParams params) { return offcam::enableDecision(*this, params); }

bool OfflineCamBase::isSDKInstance() { return offcam::isSdkInstanceName(mNodeInstance); }

bool OfflineCamBase::isGainMapProcessor() { return offcam::isGainMapInstanceName(mNodeInstance); }

void OfflineCamBase::customizeOutBufferFormats(PortFormats& outFormats, const PortFormats& inFormats,
                                               const PortFormats& otherFormats,
                                               const qvalgo2::customizeOutExtend& extend) {
    if (!isGainMapProcessor()) {
        customizeNodeOutBufferFormats(outFormats, inFormats, otherFormats, extend);
        return;
    }
    offcam::customizeOutBufferFormats(
        mNodeInstance.c_str(), outFormats, inFormats,
        static_cast<uint32_t>(gainMapScaleFactor(mCreateParams.operationMode)));
}

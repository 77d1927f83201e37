// The enable decision the host asks per request, and the output formats it
// asks once when the pipeline is configured. Both follow the node kind that
// the instance name marks: SDK nodes, gain-map nodes, every other node.
#include <string>

#include "QvLog.h"
#include "offcamplugin/base/FeatureUtils.h"
#include "offcamplugin/base/OfflineCamBase.h"

namespace {

constexpr const char* kSdkMarker = "InstanceSdk";
constexpr const char* kGainMapMarker = "InstanceGainmap";
constexpr uint32_t kFlexibleYuvFormat = 35;

}  // namespace

// A name carrying both markers is an SDK node. The SDK hook is not asked
// while the SDK switch is off.
bool OfflineCamBase::isEnabled(QvaParams params) {
    if (isSDKInstance()) {
        return FeatureUtils::isSDKEnabled(params.metadata) && needEnableForSDK(params);
    }
    if (isGainMapProcessor()) {
        return needEnableForGainMap(params);
    }
    return needEnable(params);
}

bool OfflineCamBase::isSDKInstance() { return mNodeInstance.find(kSdkMarker) != std::string::npos; }

bool OfflineCamBase::isGainMapProcessor() {
    return mNodeInstance.find(kGainMapMarker) != std::string::npos;
}

void OfflineCamBase::customizeOutBufferFormats(PortFormats& outFormats, const PortFormats& inFormats,
                                               const PortFormats& otherFormats,
                                               const qvalgo2::customizeOutExtend& extend) {
    if (!isGainMapProcessor()) {
        customizeNodeOutBufferFormats(outFormats, inFormats, otherFormats, extend);
        return;
    }
    if (inFormats.empty()) {
        QVLOGE(qvdebug::kGroupOffline, "[%s]: no input format, output formats kept",
               mNodeInstance.c_str());
        return;
    }
    const QvaFrameInfo& source = inFormats.begin()->second;
    const uint32_t factor = static_cast<uint32_t>(gainMapScaleFactor(mCreateParams.operationMode));
    // Everything after the height (camera, stride, scanline and the rest)
    // is the source's.
    QvaFrameInfo out = source;
    out.format = kFlexibleYuvFormat;
    out.width = gainMapOutputSize(source.width, factor);
    out.height = gainMapOutputSize(source.height, factor);
    outFormats[0] = out;
    QVLOGI(qvdebug::kGroupOffline, "[%s]: set customOutSize size(%d,%d),fmt=%d",
           mNodeInstance.c_str(), static_cast<int>(out.width), static_cast<int>(out.height),
           static_cast<int>(kFlexibleYuvFormat));
}

#include "offlineisp/yuv2yuv/yuveis/OfflineYuvEis.h"

#include "MetaRead.h"
#include "QvLog.h"
#include "QvMetadata.h"
#include "StaticMetadataWraper.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineMasterLivePhoto.h"
#include "offcamplugin/base/OfflineRequestFormats.h"
#include "offcamplugin/base/OfflineTypes.h"

namespace {

using offcam::kFormatFlexibleYuv;

constexpr uint32_t kProcessMode = 6;
constexpr uint32_t kModeType = 22;
constexpr uint32_t kFormatBlob = 34;
constexpr int kControllerBypass = 2;

constexpr const char* kEisCapabilityTag =
    "velora.capabilities.videoStabilization.isLivePhotoEISSupported";
constexpr const char* kLiveShotTag = "com.velora.liveshot.enabled";
constexpr const char* kLivePhotoRequestTag = "com.velora.ext.control.request.livephoto";

// The match is exact, not a range: 0x8003 is no live-photo mode, so needEnable accepts such a
// frame without reading the live-photo tags.
bool isLivePhotoMode(uint32_t operationMode) {
    return operationMode == 0x8001 || operationMode == 0x8002 || operationMode == 0x8005;
}

// Passed to validateFirstFormats as the format test; it looks at the format alone, not at the
// image size.
bool isEisFormat(uint32_t format) { return format == kFormatBlob || format == kFormatFlexibleYuv; }

using offcam::readInt;

}  // namespace

OfflineYuvEis::OfflineYuvEis() = default;

OfflineYuvEis::~OfflineYuvEis() = default;

void OfflineYuvEis::onInitialization() {
    mCreateParams.processMode = kProcessMode;
    mCreateParams.modeType = kModeType;
    std::shared_ptr<QvMetadata> staticMeta =
        StaticMetadataWraper::getInstance().getStaticMetadata(mCreateParams.cameraId);
    // The modes above are already set, but the capability flag keeps its initial false, so
    // needEnable turns down every frame.
    if (staticMeta == nullptr) return;
    isLiveshotEISSupported = readInt(staticMeta, kEisCapabilityTag, 0) != 0;
    QVLOGI(qvdebug::kGroupPlugin, "isLiveshotEISSupported: %d", isLiveshotEISSupported ? 1 : 0);
}

bool OfflineYuvEis::needEnable(QvaParams& params) {
    if (!isLiveshotEISSupported) return false;
    // Must come before the controller check, or a bypass flag of 2 would also stop master live
    // photos.
    if (checkMasterLivePhotoCase(params)) {
        QVLOGI(qvdebug::kGroupPlugin, "MasterLivePhotoCase, force enbale eis");
        return true;
    }
    if (mAlgoController.getFlag() == kControllerBypass) {
        QVLOGI(qvdebug::kGroupPlugin, "force bypass eis");
        return false;
    }
    if (!isLivePhotoMode(mCreateParams.operationMode)) return true;
    // Read for the log only; the request tag alone decides. With liveShot 1 and request 0 the
    // frame is not stabilised.
    const int32_t liveShot = readInt(params.metadata, kLiveShotTag, 0);
    const int32_t request = readInt(params.metadata, kLivePhotoRequestTag, 0);
    QVLOGI(qvdebug::kGroupPlugin, "livephotoEnable is %d, livephotoRequest is %d, addr: %p",
           liveShot != 0 ? 1 : 0, request != 0 ? 1 : 0, static_cast<void*>(this));
    return request != 0;
}

// The high-temperature status is only logged.
bool OfflineYuvEis::checkMasterLivePhotoCase(QvaParams& params) {
    const offcam::MasterLivePhotoState live = offcam::masterLivePhotoState(params.metadata);
    QVLOGI(qvdebug::kGroupPlugin, "isMasterPhotoCase %d, isHighTemp %d", live.master ? 1 : 0,
           live.highTemp ? 1 : 0);
    return live.master;
}

// An empty first port is refused like a missing one.
int OfflineYuvEis::validateRequest(ProcessRequestInfo* request) {
    return offcam::validateFirstFormats(nodeRef(), request, isEisFormat);
}

// Only the plug-in name: the operation mode is not written.
void OfflineYuvEis::updateSessionSettings(std::shared_ptr<QvMetadata> session) {
    // The qualified name calls the base's version directly, even if a derived class overrides
    // updatePluginName.
    OfflineISPBase::updatePluginName(session);
}

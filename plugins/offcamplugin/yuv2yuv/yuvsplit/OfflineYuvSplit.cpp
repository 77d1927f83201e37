// The YUV split node: which requests it takes, which formats it accepts, the
// mode of its hardware session, the settings it writes, and its own copy of
// the AI-scene simulation file.
#include "offcamplugin/yuv2yuv/yuvsplit/OfflineYuvSplit.h"

#include "MetaRead.h"
#include "QvLog.h"
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineMasterLivePhoto.h"
#include "offcamplugin/base/OfflineRequestFormats.h"
#include "offcamplugin/base/OfflineTypes.h"
#include "offcamplugin/base/OfflineSimulation.h"

namespace {

using offcam::kFormatFlexibleYuv;

constexpr uint32_t kFormatNV21 = 17;
constexpr uint32_t kFormatP010 = 54;

constexpr uint32_t kVideoOpMode = 0x8009;
constexpr uint32_t kVideoOpModeAlt = 0x8019;
constexpr uint32_t kMasterLivePhotoProcessMode = 4;

constexpr const char* kVideoOutputCountTag = "velora.video.output.count";
constexpr const char* kThirdRequestCountTag = "velora.third.request.count";
constexpr const char* kInputWidthTag = "com.velora.ext.control.request.inputwidth";
constexpr const char* kInputHeightTag = "com.velora.ext.control.request.inputheight";
constexpr const char* kOutputSizeTag = "com.velora.sarn2.outputSize";  // height, width
constexpr const char* kQuickViewTag = "com.velora.ext.control.firstFrame.quickview.enable";
constexpr const char* kOpModeTag = "velora.operationmode.value";

bool isSplitFormat(uint32_t format) { return format == kFormatFlexibleYuv || format == kFormatP010; }

using offcam::readInt;

}  // namespace

OfflineYuvSplit::OfflineYuvSplit() = default;

OfflineYuvSplit::~OfflineYuvSplit() = default;

// The pipeline takes NV21 input as flexible YUV; the host's own request is
// changed.
int OfflineYuvSplit::processRequest(ProcessRequestInfo* request) {
    if (request != nullptr) {
        for (auto& [port, images] : request->inputs) {
            for (ImageParams& image : images) {
                if (image.format == kFormatNV21) image.format = kFormatFlexibleYuv;
            }
        }
    }
    return OfflineCamBase::processRequest(request);
}

void OfflineYuvSplit::onInitialization() {
    mCreateParams.processMode = 6;
    mCreateParams.modeType = 19;
}

// A null metadata container reads as every tag absent.
bool OfflineYuvSplit::needEnable(QvaParams& params) {
    const std::shared_ptr<QvMetadata>& meta = params.metadata;
    const uint32_t operationMode = mCreateParams.operationMode;
    bool enable = true;
    if (operationMode == kVideoOpMode || operationMode == kVideoOpModeAlt) {
        const int32_t count = readInt(meta, kVideoOutputCountTag, 0);
        QVLOGI(qvdebug::kGroupPlugin, "Video requestNum is%d", count);
        enable = count != 1;
    } else if (operationMode == 0) {
        const int32_t requests = readInt(meta, kThirdRequestCountTag, 0);
        QVLOGI(qvdebug::kGroupPlugin, "3rd requestNum is%d", requests);
        if (requests == 1) {
            // One request of another application: split only when the size
            // it asks for differs from the input.
            int32_t inW = readInt(meta, kInputWidthTag, 0);
            if (inW >= 1) {
                QVLOGD(qvdebug::kGroupPlugin, "3rd inputwidth:%d", inW);
            } else {
                inW = 0;
            }
            int32_t inH = readInt(meta, kInputHeightTag, 0);
            if (inH >= 1) {
                QVLOGD(qvdebug::kGroupPlugin, "3rd inputheight:%d", inH);
            } else {
                inH = 0;
            }
            int32_t outSize[2] = {0, 0};
            if (qvmeta::readArray(meta, kOutputSizeTag, outSize, 2) && outSize[0] >= 1) {
                const int32_t outH = outSize[0];
                const int32_t outW = outSize[1];
                QVLOGD(qvdebug::kGroupPlugin, "3rd outputwidth:%d, outputheight:%d", outW, outH);
                enable = (inW != 0 && outW >= 1 && inW != outW) || (inH != 0 && inH != outH);
            } else {
                enable = false;
            }
        }
    }

    uint8_t quickView = 0;
    qvmeta::readValue(meta, kQuickViewTag, quickView);
    QVLOGI(qvdebug::kGroupPlugin, "firstFrameQuickview is %d", static_cast<int>(quickView));
    bool result = enable && quickView == 0;

    const offcam::MasterLivePhotoState live = offcam::masterLivePhotoState(meta);
    const bool masterLivePhoto = live.master;
    const bool highTemp = live.highTemp;
    const uint32_t processMode = mCreateParams.nodeProcessMode;
    if (masterLivePhoto && processMode == kMasterLivePhotoProcessMode) {
        result = highTemp;
    }
    QVLOGI(qvdebug::kGroupPlugin,
           "OfflineYuvSplit enable %d isMasterLivePhotoCase %d mProcessMode %d, isHighTemp %d",
           result ? 1 : 0, masterLivePhoto ? 1 : 0, static_cast<int>(processMode), highTemp ? 1 : 0);
    return result;
}

// An empty first port is refused like a missing one.
int OfflineYuvSplit::validateRequest(ProcessRequestInfo* request) {
    return offcam::validateFirstFormats(nodeRef(), request, isSplitFormat);
}

// The session gets the plug-in name and the operation mode, as an input does.
void OfflineYuvSplit::updateSessionSettings(std::shared_ptr<QvMetadata> meta) {
    OfflineCamBase::updatePluginName(meta);
    OfflineYuvSplit::updateOfflineOpMode(meta);
}

void OfflineYuvSplit::updateOfflineOpMode(std::shared_ptr<QvMetadata>& meta) {
    QvMetadata* m = offcam::writeTarget(meta);
    if (m == nullptr) return;
    const int32_t mode = static_cast<int32_t>(mCreateParams.operationMode);
    if (offcam::updateNamed(*m, kOpModeTag, &mode, 1) != 0) {
        QVLOGW(qvdebug::kGroupOffline, "Cannot set operationMode");
    }
}

// The split node writes or reads its AI-scene file itself, then runs the
// base step, which does the same again for split node names.
void OfflineYuvSplit::simulationForASD(std::shared_ptr<QvMetadata>& meta, bool dump,
                                       uint32_t frameNum) {
    if (dump) {
        if (!offcam::dumpAiSceneForFrame(meta, frameNum, asdDumpOperation())) return;
    } else {
        offcam::readBackAiScene(meta, asdReadOperation());
    }
    OfflineCamBase::simulationForASD(meta, dump, frameNum);
}

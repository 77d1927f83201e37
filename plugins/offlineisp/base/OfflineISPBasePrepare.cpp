// Input preparation of the offline ISP base: the request's port images become
// the library's buffer descriptions. Inputs carry the host's private result;
// outputs carry their own images' metadata, the first port's recorded per
// frame for the output metadata update.
#include <memory>
#include <mutex>

#include "QvMetadata.h"
#include "adapter/QcomPostProcInfo.h"
#include "offcamplugin/base/OfflinePrepare.h"
#include "offcamplugin/base/OfflinePrepareRoad.h"
#include "offlineisp/base/OfflineISPBase.h"
#include "sdk/ImageMeta.h"
#include "sdk/QvLog.h"
#include "utils/JsonUtils.h"

namespace {

// The library's private result of an input: the camera's entry of the host's
// record, else its default; none when the record says so.
void* privateResult(const adapter::QcomPostProcInfo& info, uint32_t cameraId) {
    if ((info.flags & 1u) != 0) return nullptr;
    auto it = info.privResults.find(static_cast<int>(cameraId));
    return it != info.privResults.end() ? it->second : info.defaultPrivResult;
}

}  // namespace

void OfflineISPBase::prepareInput(PortImages& inputs, PostProcProcessParams& params,
                                  std::shared_ptr<QvMetadata>& inputMeta, PortImages* outputs,
                                  int64_t timeStamp, uint32_t fwkFrameNum,
                                  QvExifMgr::QvExifIntf& exif) {
    const char* name = mNodeInstance.c_str();
    const void* self = this;
    const uint32_t frame = params.frameNum;
    offcam::prepareInputRoad(
        *this, nodeRef(), mAppModule, inputs, params, inputMeta, outputs, exif, timeStamp,
        fwkFrameNum,
        [&](PostProcBufferParams& buffer, const ImageParams& image, uint32_t port, int i, int,
            const qvsdk::LogPlace& place) {
            buffer.privPhyResult = nullptr;
            if (std::shared_ptr<adapter::QcomPostProcInfo> info = image.postProcInfo.lock()) {
                QVLOGD_AT(place, qvdebug::kGroupOffline,
                          "[%s][%p] frame:%u ref Input[%d][%d] tuningBuffer:%p", name, self, frame,
                          static_cast<int>(port), i, static_cast<void*>(info.get()));
                buffer.privPhyResult = privateResult(*info, image.cameraId);
                // The library reads the pointer during the process call.
                holdPostProcInfo(frame, std::move(info));
            }
            QVLOGI_AT(place, qvdebug::kGroupOffline,
                      "[%s][%p] frame:%u Input[%d][%d] %dx%d, fmt=%d, phHandle=%p, fd=%d, bufType=%d, cameraId=%d, pMetadata=%p, privPhyResult=%p, processCameraId=%d",
                      name, self, frame, static_cast<int>(port), i, static_cast<int>(buffer.width),
                      static_cast<int>(buffer.height), static_cast<int>(buffer.format),
                      buffer.phHandle, buffer.fd, static_cast<int>(buffer.bufType),
                      static_cast<int>(buffer.cameraId), static_cast<void*>(buffer.pMetadata.get()),
                      buffer.privPhyResult, params.processCameraId);
        });
}

// A port without images is described by nothing (the host gave no buffer).
void OfflineISPBase::prepareOutput(PortImages& outputs, PostProcProcessParams& params) {
    const char* name = mNodeInstance.c_str();
    const void* self = this;
    const uint32_t frame = params.frameNum;
    for (auto& [port, images] : outputs) {
        if (images.empty()) {
            QVLOGW(qvdebug::kGroupOffline, "[%s][%p] frame:%u output:%u holds no image", name, self,
                   frame, port);
            continue;
        }
        const ImageParams& image = images.front();
        PostProcBufferParams buffer;
        offcam::fillOutputBuffer(buffer, image, port);
        if (image.pBuffer != nullptr) {
            buffer.pMetadata = qvsdk::imageMetadata(image);
            QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u output:%u QvMeta:%p privPhyResult:%p",
                   name, self, frame, port, static_cast<void*>(buffer.pMetadata.get()),
                   buffer.privPhyResult);
            if (port == outputs.begin()->first) {
                std::lock_guard<std::mutex> guard(mOutputMetaLock);
                mOutputMeta[frame] = buffer.pMetadata;
            }
            QVLOGI(qvdebug::kGroupOffline,
                   "[%s][%p] frame:%u output:%u %dx%d, fmt=%d, phHandle=%p, fd=%d, bufType=%d", name,
                   self, frame, port, static_cast<int>(buffer.width), static_cast<int>(buffer.height),
                   static_cast<int>(buffer.format), buffer.phHandle, buffer.fd,
                   static_cast<int>(buffer.bufType));
        }
        params.outputs.emplace(port, std::move(buffer));
    }
}

// The wide camera (framework id 1) may have its own manual raw depth.
uint8_t OfflineISPBase::getBpp(uint32_t format, std::shared_ptr<QvMetadata> meta, bool) {
    uint8_t bpp = offcam::rawBpp(format, meta, mCreateParams.operationMode, &JsonUtils::getInstance,
                                 mFrameworkCameraId == 1);
    overrideBpp(meta, bpp);
    return bpp;
}

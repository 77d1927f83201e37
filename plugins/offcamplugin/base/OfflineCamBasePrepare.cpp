// Input preparation of the offline base: the request's port images become the
// pipeline's buffer descriptions.
#include <cstring>

#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflinePrepare.h"
#include "offcamplugin/base/OfflinePrepareRoad.h"
#include "sdk/ImageMeta.h"
#include "sdk/QvLog.h"
#include "utils/JsonUtils.h"

namespace {

// Turns a request's port images into the buffer descriptions held in the adapter's process
// parameters. Inputs go through the shared prepareInputRoad, with a callback that tags a buffer's
// metadata with the input count and logs it. Outputs are described here, one buffer per port, and
// share one metadata container that is also stored under the frame number until processRequest
// takes it back. getBpp stands apart and lets a leaf correct the shared raw bit depth.
constexpr const char* kNumHwInputFramesTag = "com.qti.chi.OfflineCamera.NumHWInputFrames";

}  // namespace

void OfflineCamBase::prepareInput(PortImages& inputs, adapter::PostProcProcessParams& params,
                                  std::shared_ptr<QvMetadata>& inputMeta, PortImages* outputs,
                                  std::string& info, int64_t timeStamp, uint32_t fwkFrameNum) {
    offcam::prepareInputRoad(
        *this, nodeRef(), mAppModule, inputs, params, inputMeta, outputs, info, timeStamp,
        fwkFrameNum,
        [&](adapter::PostProcBufferParams& buffer, const ImageParams&, uint32_t port, int i,
            int count, const qvsdk::LogPlace& place) {
            // The pipeline reads the count as the bytes of a 32-bit value.
            const int32_t hwCount = count;
            uint8_t countBytes[sizeof(hwCount)];
            std::memcpy(countBytes, &hwCount, sizeof(hwCount));
            int updateResult = -1;
            if (QvMetadata* m = offcam::writeTarget(buffer.pMetadata)) {
                updateResult = offcam::updateNamed(*m, kNumHwInputFramesTag, countBytes,
                                                   sizeof(countBytes));
            }
            QVLOGI_AT(place, qvdebug::kGroupOffline,
                      "[%s][%p] frame:%u Input[%d][%d] %dx%d, fmt=%d, phHandle=%p, fd=%d, bufType=%d, cameraId=%d, pMetadata=%p, processCameraId=%d, inputBufNum:%d updatemeta result:%d",
                      mNodeInstance.c_str(), static_cast<const void*>(this), params.frameNum,
                      static_cast<int>(port), i, static_cast<int>(buffer.width),
                      static_cast<int>(buffer.height), static_cast<int>(buffer.format),
                      buffer.phHandle, buffer.fd, static_cast<int>(buffer.bufType),
                      static_cast<int>(buffer.cameraId), static_cast<void*>(buffer.pMetadata.get()),
                      params.processCameraId, count, updateResult);
        });
}

void OfflineCamBase::prepareOutput(PortImages& outputs, adapter::PostProcProcessParams& params) {
    const uint32_t frame = params.frameNum;
    std::shared_ptr<QvMetadata> large = offcam::makeLargeOutputMeta();
    {
        // The lock covers just the map; the ports below use the local pointer and need no lock.
        std::lock_guard<std::mutex> guard(mOutputMetaLock);
        if (large != nullptr) {
            mLargerOutMeta[frame] = large;
        } else {
            // Without a new container, an older entry under the same frame number must go, or
            // takeLargerOutMeta would hand out a stale one.
            mLargerOutMeta.erase(frame);
        }
    }

    for (auto& [port, images] : outputs) {
        // An empty port is skipped with a warning, and the other ports are still described.
        if (images.empty()) {
            QVLOGW(qvdebug::kGroupOffline, "[%s][%p] frame:%u output:%u holds no image",
                   mNodeInstance.c_str(), static_cast<void*>(this), frame, port);
            continue;
        }
        // Just the first image of a port is described; further images are not looked at.
        const ImageParams& image = images.front();
        adapter::PostProcBufferParams buffer;
        offcam::fillOutputBuffer(buffer, image, port);
        // The frame's entry is the container just stored.
        if (image.pBuffer != nullptr) buffer.pMetadata = large;
        QVLOGI(qvdebug::kGroupOffline,
               "[%s][%p] frame:%u output:%u %dx%d, fmt=%d, phHandle=%p, fd=%d, bufType=%d  pMetadata=%p",
               mNodeInstance.c_str(), static_cast<void*>(this), frame, port,
               static_cast<int>(buffer.width), static_cast<int>(buffer.height),
               static_cast<int>(buffer.format), buffer.phHandle, buffer.fd,
               static_cast<int>(buffer.bufType), static_cast<void*>(buffer.pMetadata.get()));
        params.outputs.emplace(port, buffer);
    }
}

uint8_t OfflineCamBase::getBpp(uint32_t format, std::shared_ptr<QvMetadata> meta, bool) {
    // JsonUtils::getInstance is passed as a function and is not called here.
    uint8_t bpp = offcam::rawBpp(format, meta, mCreateParams.operationMode, &JsonUtils::getInstance);
    // The hook gets the value by reference after the shared rule has run, so a leaf has the last
    // word; the base leaves it unchanged.
    overrideBpp(meta, bpp);
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] bpp:%d", mNodeInstance.c_str(), static_cast<void*>(this),
           bpp);
    return bpp;
}

// Output buffers the pipeline asks for while it processes a request: the
// node gets them from the host, describes them for the adapter and keeps the
// host's images in the process-wide delayed-output map until the frame is
// finished. Both callbacks run on the adapter's threads.
//
// The map is keyed by frame number alone and shared by every node of the
// process: two nodes with the same frame number share one entry, and the
// first of them to finish that frame drops it.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineLateBuffer.h"
#include "sdk/ImageMeta.h"
#include "sdk/QvLog.h"

int OfflineCamBase::requestStreamBufferCb(void* plugin, const std::string& imageName,
                                          uint32_t frameNum, uint32_t stream, void* pBufferParams) {
    if (!offcam::lateBufferArgsValid(plugin, pBufferParams, frameNum, stream)) return 1;
    auto* node = static_cast<OfflineCamBase*>(plugin);
    auto* buffer = static_cast<adapter::PostProcBufferParams*>(pBufferParams);
    const char* name = node->mNodeInstance.c_str();

    {
        std::lock_guard<std::mutex> guard(node->mFlushLock);
        if (offcam::refuseLateBufferInFlush(node->takeFlushRefusalLocked(frameNum), name, plugin,
                                            frameNum)) {
            return 1;
        }
    }

    ImageParams image;
    if (offcam::requestStreamBufferCb(name, plugin, node->mNodeInterface, imageName, frameNum, stream,
                                      image) != 0) {
        return 1;
    }
    offcam::fillLateBuffer(*buffer, image);

    const std::shared_ptr<QvMetadata>& meta = qvsdk::imageMetadata(image);
    if (meta == nullptr || meta->isEmpty()) {
        QVLOGE(qvdebug::kGroupOffline, "[%s][%p] frame:%u output:%u QvMeta is null", name, plugin,
               frameNum, stream);
        return 1;
    }
    buffer->pMetadata = meta;

    offcam::recordDelayedOutput(mDelayOutPutBufferInfo, mDelayOutPutBufferMutex, frameNum, image);

    // The first stream-0 buffer gives a record without output metadata its own.
    if (stream == 0) {
        std::lock_guard<std::mutex> guard(node->mRequestInfoLock);
        auto it = node->mOffRequestInfoMap.find(frameNum);
        if (it == node->mOffRequestInfoMap.end()) {
            QVLOGE(qvdebug::kGroupOffline, "[%s][%p] frame:%u OffRequestInfo not exist", name,
                   plugin, frameNum);
        } else if (it->second.pOutPutMeta != nullptr) {
            QVLOGW(qvdebug::kGroupOffline, "[%s][%p] frame:%u pOutPutMeta exist %p", name, plugin,
                   frameNum, static_cast<void*>(it->second.pOutPutMeta.get()));
        } else {
            QVLOGI(qvdebug::kGroupOffline, "[%s][%p] frame:%u output:%u QvMeta:%p", name, plugin,
                   frameNum, 0u, static_cast<void*>(meta.get()));
            it->second.pOutPutMeta = meta;
        }
    }

    QVLOGI(qvdebug::kGroupOffline,
           "[%s][%p] frame:%u output:%u %dx%d, fmt=%d, phHandle=%p, fd=%d, bufType=%d", name, plugin,
           frameNum, stream, static_cast<int>(buffer->width), static_cast<int>(buffer->height),
           static_cast<int>(buffer->format), buffer->phHandle, buffer->fd,
           static_cast<int>(buffer->bufType));
    return 0;
}

void OfflineCamBase::preRequestStreamBufferCb(void* plugin, const std::string& imageName,
                                              uint32_t stream) {
    auto* node = static_cast<OfflineCamBase*>(plugin);
    offcam::preRequestStreamBufferCb(node != nullptr ? node->mNodeInstance.c_str() : "",
                                     node != nullptr ? &node->mNodeInterface : nullptr, plugin,
                                     imageName, stream);
}

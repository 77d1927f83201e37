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
    // Any failure is 1 to the adapter.
    auto late = offcam::describeLateBuffer<OfflineCamBase, adapter::PostProcBufferParams>(
        plugin, pBufferParams, imageName, frameNum, stream);
    if (late.status != 0) return 1;
    OfflineCamBase* node = late.node;
    adapter::PostProcBufferParams* buffer = late.buffer;
    const ImageParams& image = late.image;
    const char* name = node->mNodeInstance.c_str();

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

    offcam::logServedLateBuffer(name, plugin, frameNum, stream, *buffer);
    return 0;
}

// Output buffers the pipeline asks for while it processes, as both offline
// bases get them from the host: the host's answer, the buffer description
// the pipeline reads, and the frame's list in the delayed-output map.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "QvLog.h"
#include "QvaTypes.h"

namespace offcam {

// The lines below are those of the node's callback that runs the steps
// (requestStreamBufferCb, preRequestStreamBufferCb): the steps the callback
// calls take the place of that call as their last parameter, left out there,
// and hand it on; every line is logged at it.

// The checks of a late-buffer ask and the host's answer: 1, logged, without
// a node (plugin) or a buffer record, or when the node's flush refuses the
// frame (refusedInFlush, asked only with both); then the host's buffer for
// the stream into image: 0 when image holds one, otherwise the host's
// failure code (1 when the host has no callback), or 1 when the host gave
// neither a handle nor a descriptor. instance and host are the node's
// (unread without a node).
int askHostForLateBuffer(const char* instance, const QvaNodeInterface* host, void* plugin,
                         const void* pBufferParams, const std::function<bool()>& refusedInFlush,
                         const std::string& imageName, uint32_t frameNum, uint32_t stream,
                         ImageParams& image, const qvsdk::LogPlace& place);

// The fields of a late buffer the pipeline reads; camera id, bits per pixel
// and port stay as the pipeline set them.
template <class Buffer>
void fillLateBuffer(Buffer& buffer, const ImageParams& image) {
    buffer.format = image.format;
    buffer.width = image.width;
    buffer.height = image.height;
    buffer.bufType = image.bufType;
    buffer.phHandle = image.phHandle;
    buffer.fd = image.fd[0];
}

// A late-buffer ask once its first steps are done: the host's image and,
// when status is 0, the node and the pipeline's buffer record.
template <class Node, class Buffer>
struct LateBuffer {
    int status = 1;  // 0: the record describes the host's buffer
    Node* node = nullptr;
    Buffer* buffer = nullptr;
    ImageParams image;
};

// The first steps of a late-buffer ask as both offline bases run them: the
// node (plugin) gives askHostForLateBuffer its name, host interface and
// flush refusal (under its flush lock), and a served buffer is described in
// the pipeline's record. Status 1 for missing arguments or a refused frame,
// otherwise the host's answer. Node grants this its flush lock and refusal,
// instance name and host interface.
template <class Node, class Buffer>
LateBuffer<Node, Buffer> describeLateBuffer(void* plugin, void* pBufferParams,
                                            const std::string& imageName, uint32_t frameNum,
                                            uint32_t stream, qvsdk::LogPlace place = {}) {
    LateBuffer<Node, Buffer> late;
    Node* node = static_cast<Node*>(plugin);
    const auto refusedInFlush = [node, frameNum] {
        std::lock_guard<std::mutex> guard(node->mFlushLock);
        return node->takeFlushRefusalLocked(frameNum);
    };
    late.status = askHostForLateBuffer(node != nullptr ? node->mNodeInstance.c_str() : "",
                                       node != nullptr ? &node->mNodeInterface : nullptr, plugin,
                                       pBufferParams, refusedInFlush, imageName, frameNum, stream,
                                       late.image, place);
    if (late.status != 0) return late;
    late.node = node;
    late.buffer = static_cast<Buffer*>(pBufferParams);
    fillLateBuffer(*late.buffer, late.image);
    return late;
}

// Appends a copy of the image to the frame's list (made when missing).
void recordDelayedOutput(std::map<uint32_t, std::vector<ImageParams>>& delayed,
                         std::shared_mutex& lock, uint32_t frameNum, const ImageParams& image);

// Drops the frame's list (every node's: the map is keyed by frame number
// alone) under the exclusive lock; the images go outside it.
void eraseDelayedOutputs(std::map<uint32_t, std::vector<ImageParams>>& delayed,
                         std::shared_mutex& lock, uint32_t frameNum);

// The last line of a served late-buffer ask: the buffer as described for
// the pipeline.
template <class Buffer>
void logServedLateBuffer(const char* instance, const void* plugin, uint32_t frameNum,
                         uint32_t stream, const Buffer& buffer, qvsdk::LogPlace place = {}) {
    QVLOGI_AT(place, qvdebug::kGroupOffline,
              "[%s][%p] frame:%u output:%u %dx%d, fmt=%d, phHandle=%p, fd=%d, bufType=%d", instance,
              plugin, frameNum, stream, static_cast<int>(buffer.width),
              static_cast<int>(buffer.height), static_cast<int>(buffer.format), buffer.phHandle,
              buffer.fd, static_cast<int>(buffer.bufType));
}

// The pipeline's notice of a later output-buffer request, told to the
// host; logged, and dropped, without a node (plugin). instance and host are
// the node's (unread without a node).
void tellHostOfLateBuffer(const char* instance, const QvaNodeInterface* host, void* plugin,
                          const std::string& imageName, uint32_t stream,
                          const qvsdk::LogPlace& place);

// The notice as both offline bases take it: plugin (the node, possibly null)
// is read for the name and host interface tellHostOfLateBuffer needs. Node
// grants this its instance name and host interface.
template <class Node>
void noticeFromNode(void* plugin, const std::string& imageName, uint32_t stream,
                    qvsdk::LogPlace place = {}) {
    auto* node = static_cast<Node*>(plugin);
    tellHostOfLateBuffer(node != nullptr ? node->mNodeInstance.c_str() : "",
                         node != nullptr ? &node->mNodeInterface : nullptr, plugin, imageName,
                         stream, place);
}

}  // namespace offcam

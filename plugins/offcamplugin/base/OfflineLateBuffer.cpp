#include "offcamplugin/base/OfflineLateBuffer.h"

#include <mutex>
#include <utility>

#include "QvLog.h"

namespace offcam {

int askHostForLateBuffer(const char* instance, const QvaNodeInterface* host, void* plugin,
                         const void* pBufferParams, const std::function<bool()>& refusedInFlush,
                         const std::string& imageName, uint32_t frameNum, uint32_t stream,
                         ImageParams& image, const qvsdk::LogPlace& place) {
    if (plugin == nullptr || host == nullptr || pBufferParams == nullptr) {
        QVLOGE_AT(place, qvdebug::kGroupOffline,
                  "frame:%u stream:%u request output buffer failed, due to %p pluginptr or %p pBufferParams!",
                  frameNum, stream, plugin, pBufferParams);
        return 1;
    }
    if (refusedInFlush()) {
        QVLOGE_AT(place, qvdebug::kGroupOffline,
                  "[%s][%p] in flush state, frame %u request output buffer failed!", instance, plugin,
                  frameNum);
        return 1;
    }
    QVLOGI_AT(place, qvdebug::kGroupOffline,
              "[%s][%p] frame:%u stream:%u get output buffer", instance, plugin, frameNum, stream);
    const int got = host->getOutputBuffer != nullptr
                        ? host->getOutputBuffer(host->owner, imageName, stream, &image)
                        : 1;
    if (got != 0) {
        QVLOGE_AT(place, qvdebug::kGroupOffline,
                  "[%s][%p] frame:%u stream:%u get output buffer failed", instance, plugin, frameNum,
                  stream);
        return got;
    }
    if (image.phHandle == nullptr && image.fd[0] == 0) {
        QVLOGI_AT(place, qvdebug::kGroupOffline,
                  "[%s][%p] frame:%u stream:%u get output buffer failed, phHandle=%p, fd=%d", instance,
                  plugin, frameNum, stream, image.phHandle, image.fd[0]);
        return 1;
    }
    return 0;
}

void recordDelayedOutput(std::map<uint32_t, std::vector<ImageParams>>& delayed,
                         std::shared_mutex& lock, uint32_t frameNum, const ImageParams& image) {
    std::unique_lock<std::shared_mutex> guard(lock);
    // Nothing is merged: two calls for frame 8 leave two entries, in call order.
    delayed[frameNum].push_back(image);
}

void eraseDelayedOutputs(std::map<uint32_t, std::vector<ImageParams>>& delayed,
                         std::shared_mutex& lock, uint32_t frameNum) {
    std::unique_lock<std::shared_mutex> guard(lock);
    // Extracting only unlinks the list, so the images are destroyed with node at the end of the
    // function, after the unlock. An unknown frame gives an empty node and nothing happens.
    auto node = delayed.extract(frameNum);
    guard.unlock();
}

void tellHostOfLateBuffer(const char* instance, const QvaNodeInterface* host, void* plugin,
                          const std::string& imageName, uint32_t stream,
                          const qvsdk::LogPlace& place) {
    if (plugin == nullptr || host == nullptr) {
        QVLOGE_AT(place, qvdebug::kGroupOffline,
                  "imageName:%s stream:%u request output buffer failed, due to null pluginptr!",
                  imageName.c_str(), stream);
        return;
    }
    QVLOGI_AT(place, qvdebug::kGroupOffline,
              "[%s][%p] imageName:%s stream:%u prerequest output buffer", instance, plugin,
              imageName.c_str(), stream);
    if (host->preRequestOutputBuffer == nullptr) return;
    host->preRequestOutputBuffer(host->owner, imageName, stream);
}

}  // namespace offcam

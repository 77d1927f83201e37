// The host's registry of per-camera static characteristics.
#ifndef QV_HOST_STATICMETADATAWRAPER_H
#define QV_HOST_STATICMETADATAWRAPER_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "QvMetadata.h"

class StaticMetadataWraper {
public:
    static StaticMetadataWraper& getInstance();

    // Null for a camera id without static metadata.
    std::shared_ptr<QvMetadata> getStaticMetadata(uint32_t cameraId);
    // A null meta forgets the camera.
    void setStaticMetadata(uint32_t cameraId, std::shared_ptr<QvMetadata> meta);
    void clear();

private:
    StaticMetadataWraper() = default;

    std::mutex mLock;
    std::map<uint32_t, std::shared_ptr<QvMetadata>> mCameras;
};

#endif  // QV_HOST_STATICMETADATAWRAPER_H

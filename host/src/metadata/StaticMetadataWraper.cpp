/*
 * Maps camera ids to shared metadata under one mutex. The lock covers the map, not the metadata:
 * callers share the stored object, which outlives its replacement or removal for as long as they
 * hold the pointer. Storing null removes the camera, and an unknown id yields null.
 */
#include "StaticMetadataWraper.h"

StaticMetadataWraper& StaticMetadataWraper::getInstance() {
    // Never destroyed: plug-ins may still look cameras up while the process exits.
    static StaticMetadataWraper* instance = new StaticMetadataWraper;
    return *instance;
}

std::shared_ptr<QvMetadata> StaticMetadataWraper::getStaticMetadata(uint32_t cameraId) {
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mCameras.find(cameraId);
    return it != mCameras.end() ? it->second : nullptr;
}

void StaticMetadataWraper::setStaticMetadata(uint32_t cameraId, std::shared_ptr<QvMetadata> meta) {
    std::lock_guard<std::mutex> guard(mLock);
    if (meta) {
        mCameras[cameraId] = std::move(meta);
    } else {
        mCameras.erase(cameraId);
    }
}

void StaticMetadataWraper::clear() {
    std::lock_guard<std::mutex> guard(mLock);
    mCameras.clear();
}

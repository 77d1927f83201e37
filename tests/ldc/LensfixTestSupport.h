// What the lens correction tests and benchmarks share: the sensor's active
// array the node reads, the metadata of a frame it corrects, and one frame
// run as the host runs it. Host and glue headers only, so tests that load the
// deliverable can use it too.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PluginWraper.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "StaticMetadataWraper.h"
#include "qvtest/Images.h"

namespace ldctest {

inline std::shared_ptr<QvMetadata> activeArrayMeta(int32_t w, int32_t h) {
    std::vector<int32_t> v = {0, 0, w, h};
    auto m = std::make_shared<QvMetadata>(false);
    m->update(ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, v.data(), v.size());
    return m;
}

// Camera 0 with a 4000x3000 active array, as the correction needs it.
inline void setCameraZeroArray() {
    StaticMetadataWraper::getInstance().setStaticMetadata(0, activeArrayMeta(4000, 3000));
}

// The camera application on framework camera 0 with correction on at level 1
// and a 4000x3000 crop.
inline std::shared_ptr<QvMetadata> correctionOnMeta() {
    auto m = std::make_shared<QvMetadata>(false);
    uint32_t id = 0;
    const int32_t one = 1, zero = 0;
    const int32_t crop[4] = {0, 0, 4000, 3000};
    m->update("com.velora.sessionparams.clientName", "com.android.camera");
    QvMetadata::getTagFromName("velora.distortion.ultraWideDistortionEnable", &id);
    m->update(id, &one, 1);
    QvMetadata::getTagFromName("velora.distortion.ultraWideDistortionLevel", &id);
    m->update(id, &one, 1);
    QvMetadata::getTagFromName("velora.snapshot.fwkCameraId", &id);
    m->update(id, &zero, 1);
    QvMetadata::getTagFromName("velora.snapshot.cropRegion", &id);
    m->update(id, crop, 4);
    return m;
}

enum class Outcome { Bypassed, Copied, Corrected, Error };

// One frame as the host runs it: isEnabled, then processRequest from a grid
// input of the given shape into a 320x240 NV21 output.
inline Outcome runFrame(PluginWraper& node, uint32_t frameNum, std::shared_ptr<QvMetadata> meta,
                        const qvtest::ImageSpec& input) {
    if (!node.isEnabled(qvtest::makeParams(meta))) return Outcome::Bypassed;
    qvtest::ImageStore store;
    ImageParams in = store.make(input, 0x10);
    qvtest::ImageStore::fillGrid(in, 16);
    in.pMetadata = meta;
    ImageParams out = store.make({qvtest::kFormatNV21, 320, 240}, 0);
    ProcessRequestInfo req;
    req.inputs[0].push_back(in);
    req.outputs[0].push_back(out);
    req.frameNum = frameNum;
    req.metadata = meta;
    if (node.processRequest(&req) != 0) return Outcome::Error;
    return qvtest::visibleBytes(in) == qvtest::visibleBytes(out) ? Outcome::Copied : Outcome::Corrected;
}

}  // namespace ldctest

// Output metadata and result notifications shared by the offline bases: the
// post-RAW sensitivity boost, the sensor-information and live-photo results,
// and the pipeline debug data of input images.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "QvMetadata.h"
#include "QvaTypes.h"
#include "offcamplugin/base/OfflineCommon.h"

namespace offcam {

// Result types sent through the node interface's notifyResult.
constexpr uint32_t kResultSensorInfo = 2;
constexpr uint32_t kResultLivePhoto = 4;

// Where the pipeline's result metadata of a request description lies: the
// pMetadata of output port 0 when the description has one, else that of
// input port 0's first buffer; null when neither exists.
template <class Params>
const std::shared_ptr<QvMetadata>* resultMetadataSource(const Params& params) {
    auto out = params.outputs.find(0);
    if (out != params.outputs.end()) return &out->second.pMetadata;
    auto in = params.inputs.find(0);
    if (in != params.inputs.end() && !in->second.empty()) return &in->second.front().pMetadata;
    return nullptr;
}

// The pipeline's result metadata of a request description; null when the
// description has no place for it, or the place holds none.
template <class Params>
std::shared_ptr<QvMetadata> pipelineResultMetadata(const Params& params) {
    const std::shared_ptr<QvMetadata>* source = resultMetadataSource(params);
    return source != nullptr ? *source : nullptr;
}

// Whether the description has a place for that metadata, filled or not.
template <class Params>
bool hasResultSource(const Params& params) {
    return resultMetadataSource(params) != nullptr;
}

// iso * 100 / sensitivity, truncated toward zero and clamped to int32; 0 for
// a sensitivity of 0.
int32_t isoBoost(int32_t iso, int32_t sensitivity);

// ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST from "velora.exif.sensor.formattedISO"
// and ANDROID_SENSOR_SENSITIVITY.
void updateISOMetadata(const NodeRef& node, const std::shared_ptr<QvMetadata>& meta);

// Bits per pixel of a format, as the node answers it.
using BppQuery = std::function<uint8_t(uint32_t format, std::shared_ptr<QvMetadata> meta)>;

// Sends result type 2: the dynamic white level (manual raw node only) and the
// sensor time stamp of the first input image.
void updateSensorInfo(const NodeRef& node, const QvaNodeInterface& host,
                      const ProcessRequestInfo& request, const BppQuery& bpp);

// The same for a node's request (none for a null one), with the bits per
// pixel the node's getBpp answers outside pre-processing.
template <class Node>
void updateNodeSensorInfo(Node& node, const NodeRef& ref, const QvaNodeInterface& host,
                          ProcessRequestInfo* request) {
    if (request == nullptr) return;
    updateSensorInfo(ref, host, *request,
                     [&node](uint32_t format, std::shared_ptr<QvMetadata> meta) {
                         return node.getBpp(format, std::move(meta), false);
                     });
}

// Marks live-photo partial metadata and sends result type 4 (split nodes 1
// and 2 in operation mode 0x8002, when the frame is a live shot).
void updateLivePhotoInfo(const NodeRef& node, const QvaNodeInterface& host,
                         const ProcessRequestInfo& request);

// Attaches the frame's 3A and tuning debug data to an input image's metadata,
// or (attach false) removes both debug tags. cameraId is that of the image's
// buffer description; index its position among the port's images.
void updateDebugData(const QvaNodeInterface& host, bool attach,
                     uint32_t cameraId, const std::vector<ImageParams>& images,
                     const std::shared_ptr<QvMetadata>& meta, uint32_t frameNum,
                     uint32_t fwkFrameNum, int64_t timeStamp, int index);

}  // namespace offcam

// The input preparation road both offline bases run: the anchor order, the
// reference image and its metadata, the gain-map planner, and per input image
// its metadata updaters, debug data, bits per pixel and buffer description.
// What differs between the bases is where the planner writes (Sink) and the
// last step of each buffer (finishBuffer).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "QvLog.h"
#include "QvMetadata.h"
#include "QvaTypes.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflinePrepare.h"
#include "sdk/ImageMeta.h"

namespace offcam {

// Merges the reference image's containers into every output image's own.
void mergeReferenceIntoOutputs(const ImageParams& reference, PortImages& outputs);

// Node is an offline base (its preparation hooks are called by name); Params
// its request description. finishBuffer(buffer, image, port, index, count,
// place) runs for each described input once its bits per pixel, processing
// camera and metadata are set, before it joins the description. The road's
// lines are its caller's, the node's prepareInput: they carry the call's
// place, which finishBuffer's lines take too.
template <class Node, class Params, class Sink, class FinishBuffer>
void prepareInputRoad(Node& node, const NodeRef& ref, uint8_t appModule, PortImages& inputs,
                      Params& params, std::shared_ptr<QvMetadata>& inputMeta, PortImages* outputs,
                      Sink& sink, int64_t timeStamp, uint32_t fwkFrameNum,
                      FinishBuffer&& finishBuffer, qvsdk::LogPlace place = {}) {
    using Buffer = typename decltype(params.inputs)::mapped_type::value_type;
    constexpr const char* kInputNumTag = "velora.multiframe.inputNum";
    const uint32_t frame = params.frameNum;

    node.beforePrepareInput(inputs, outputs, inputMeta);
    int inputNum = -1;
    node.sortInputBufferOrder(inputs, inputNum);
    int reference = node.getInputBufferReference(inputs);

    for (auto& [port, images] : inputs) {
        if (node.skipInputPort(port)) continue;
        if (port == inputs.begin()->first) {
            const int size = static_cast<int>(images.size());
            if (size == 0) {
                // No reference and no input metadata: the request is refused
                // for its missing input count.
                QVLOGW_AT(place, qvdebug::kGroupOffline,
                          "[%s][%p] frame:%u input port %u holds no image", ref.instance, ref.node,
                          frame, port);
            } else {
                if (reference < 0 || reference >= size) {
                    QVLOGE_AT(place, qvdebug::kGroupOffline,
                              "[%s][%p] frame:%u inputBufferReference:%d > imageParamsVec size:%d",
                              ref.instance, ref.node, frame, reference, size);
                    reference = 0;
                }
                const ImageParams& refImage = images[static_cast<size_t>(reference)];
                inputMeta = refImage.pMetadata;
                if (outputs != nullptr && reference >= 1) mergeReferenceIntoOutputs(refImage, *outputs);
                node.updateMainInputMeta(inputMeta);
                node.updateMetaForAICam(inputMeta, "prepareInput", appModule);
                node.updateReferenceInput(images, reference);
            }
        }

        int count = static_cast<int>(images.size());
        if (node.isGainMapProcessor()) {
            count = std::min(count, 1);
            if (count == 1) node.updateMetaForGainMap(images, outputs, sink);
        }

        std::vector<Buffer> described;
        for (int i = 0; i < count && static_cast<size_t>(i) < images.size(); ++i) {
            if (node.skipInputImage(inputMeta, i, reference, port)) continue;
            const ImageParams& image = images[static_cast<size_t>(i)];
            Buffer buffer;
            fillInputBuffer(buffer, image, port);
            std::shared_ptr<QvMetadata> imageMeta = qvsdk::imageMetadata(image);

            node.updateInputMatadata(inputMeta, imageMeta, static_cast<int>(image.width),
                                     static_cast<int>(image.height), static_cast<int>(image.cameraId));
            node.updateDebugData(buffer, images, imageMeta, frame, fwkFrameNum, timeStamp, i);
            buffer.bpp = node.getBpp(image.format, imageMeta, false);

            if (port == 0 && i == reference) {
                params.processCameraId = static_cast<int32_t>(buffer.cameraId);
                if (inputNum >= 1) {
                    const int32_t n = inputNum;
                    if (QvMetadata* m = writeTarget(images[static_cast<size_t>(reference)].pMetadata)) {
                        updateNamed(*m, kInputNumTag, &n, 1);
                    }
                }
                QVLOGI_AT(place, qvdebug::kGroupOffline, "[%s] update multiframe input num:%d",
                          ref.instance, inputNum);
            }

            buffer.pMetadata = imageMeta;
            finishBuffer(buffer, image, port, i, count, place);
            described.push_back(std::move(buffer));
            node.dumpInputBuffer(frame, inputs, port, i);
        }
        node.adjustInputCount(inputMeta, count);
        params.inputs.emplace(port, std::move(described));
    }
}

}  // namespace offcam

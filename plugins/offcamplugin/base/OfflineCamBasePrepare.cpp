// Input preparation of the offline base: the request's port images become the
// pipeline's buffer descriptions.
#include <algorithm>
#include <cstring>

#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineCommon.h"
#include "offcamplugin/base/OfflineNodeRules.h"
#include "offcamplugin/base/OfflinePrepare.h"
#include "sdk/ImageMeta.h"
#include "sdk/QvLog.h"
#include "utils/JsonUtils.h"

namespace {

constexpr const char* kInputNumTag = "velora.multiframe.inputNum";
constexpr const char* kNumHwInputFramesTag = "com.qti.chi.OfflineCamera.NumHWInputFrames";

// Merges the reference image's containers into every output image's own.
void mergeReferenceIntoOutputs(const ImageParams& reference, PortImages& outputs) {
    for (auto& [port, images] : outputs) {
        for (ImageParams& out : images) {
            if (reference.pMetadata != nullptr && out.pMetadata != nullptr) {
                out.pMetadata->update(reference.pMetadata.get());
            }
            if (reference.pPhyCamMetadata != nullptr && out.pPhyCamMetadata != nullptr) {
                out.pPhyCamMetadata->update(reference.pPhyCamMetadata.get());
            }
        }
    }
}

}  // namespace

void OfflineCamBase::prepareInput(PortImages& inputs, adapter::PostProcProcessParams& params,
                                  std::shared_ptr<QvMetadata>& inputMeta, PortImages* outputs,
                                  std::string& info, int64_t timeStamp, uint32_t fwkFrameNum) {
    const char* name = mNodeInstance.c_str();
    const void* self = this;
    const uint32_t frame = params.frameNum;

    beforePrepareInput(inputs, outputs, inputMeta);
    int inputNum = -1;
    sortInputBufferOrder(inputs, inputNum);
    int reference = getInputBufferReference(inputs);

    for (auto& [port, images] : inputs) {
        if (skipInputPort(port)) continue;
        if (port == inputs.begin()->first) {
            const int size = static_cast<int>(images.size());
            if (size == 0) {
                // No reference and no input metadata: the request is refused
                // for its missing input count.
                QVLOGW(qvdebug::kGroupOffline, "[%s][%p] frame:%u input port %u holds no image",
                       name, self, frame, port);
            } else {
                if (reference < 0 || reference >= size) {
                    QVLOGE(qvdebug::kGroupOffline,
                           "[%s][%p] frame:%u inputBufferReference:%d > imageParamsVec size:%d",
                           name, self, frame, reference, size);
                    reference = 0;
                }
                const ImageParams& ref = images[static_cast<size_t>(reference)];
                inputMeta = ref.pMetadata;
                if (outputs != nullptr && reference >= 1) mergeReferenceIntoOutputs(ref, *outputs);
                updateMainInputMeta(inputMeta);
                updateMetaForAICam(inputMeta, "prepareInput", mAppModule);
                updateReferenceInput(images, reference);
            }
        }

        int count = static_cast<int>(images.size());
        if (isGainMapProcessor()) {
            count = std::min(count, 1);
            if (count == 1) updateMetaForGainMap(images, outputs, info);
        }

        std::vector<adapter::PostProcBufferParams> described;
        for (int i = 0; i < count && static_cast<size_t>(i) < images.size(); ++i) {
            if (skipInputImage(inputMeta, i, reference, port)) continue;
            const ImageParams& image = images[static_cast<size_t>(i)];
            adapter::PostProcBufferParams buffer;
            offcam::fillInputBuffer(buffer, image, port);
            std::shared_ptr<QvMetadata> imageMeta = qvsdk::imageMetadata(image);

            updateInputMatadata(inputMeta, imageMeta, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.cameraId));
            updateDebugData(buffer, images, imageMeta, frame, fwkFrameNum, timeStamp, i);
            buffer.bpp = getBpp(image.format, imageMeta, false);

            if (port == 0 && i == reference) {
                params.processCameraId = static_cast<int32_t>(buffer.cameraId);
                if (inputNum >= 1) {
                    const int32_t n = inputNum;
                    if (QvMetadata* m = offcam::writeTarget(images[static_cast<size_t>(reference)].pMetadata)) {
                        offcam::updateNamed(*m, kInputNumTag, &n, 1);
                    }
                }
                QVLOGI(qvdebug::kGroupOffline, "[%s] update multiframe input num:%d", name, inputNum);
            }

            // The pipeline reads the count as the bytes of a 32-bit value.
            const int32_t hwCount = count;
            uint8_t countBytes[sizeof(hwCount)];
            std::memcpy(countBytes, &hwCount, sizeof(hwCount));
            int updateResult = -1;
            if (QvMetadata* m = offcam::writeTarget(imageMeta)) {
                updateResult = offcam::updateNamed(*m, kNumHwInputFramesTag, countBytes,
                                                   sizeof(countBytes));
            }

            buffer.pMetadata = imageMeta;
            described.push_back(buffer);
            QVLOGI(qvdebug::kGroupOffline,
                   "[%s][%p] frame:%u Input[%d][%d] %dx%d, fmt=%d, phHandle=%p, fd=%d, bufType=%d, cameraId=%d, pMetadata=%p, processCameraId=%d, inputBufNum:%d updatemeta result:%d",
                   name, self, frame, static_cast<int>(port), i, static_cast<int>(buffer.width),
                   static_cast<int>(buffer.height), static_cast<int>(buffer.format), buffer.phHandle,
                   buffer.fd, static_cast<int>(buffer.bufType), static_cast<int>(buffer.cameraId),
                   static_cast<void*>(buffer.pMetadata.get()), params.processCameraId, count,
                   updateResult);
            dumpInputBuffer(frame, inputs, port, i);
        }
        adjustInputCount(inputMeta, count);
        params.inputs.emplace(port, std::move(described));
    }
}

void OfflineCamBase::prepareOutput(PortImages& outputs, adapter::PostProcProcessParams& params) {
    const uint32_t frame = params.frameNum;
    std::shared_ptr<QvMetadata> large = offcam::makeLargeOutputMeta();
    {
        std::lock_guard<std::mutex> guard(mOutputMetaLock);
        if (large != nullptr) {
            mLargerOutMeta[frame] = large;
        } else {
            mLargerOutMeta.erase(frame);
        }
    }

    for (auto& [port, images] : outputs) {
        if (images.empty()) {
            QVLOGW(qvdebug::kGroupOffline, "[%s][%p] frame:%u output:%u holds no image",
                   mNodeInstance.c_str(), static_cast<void*>(this), frame, port);
            continue;
        }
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

void OfflineCamBase::sortInputBufferOrder(PortImages& inputs, int& inputNum) {
    offcam::sortInputBufferOrder(needSortInputBuffer(), isGainMapProcessor(), inputs, inputNum,
                                 mNodeInstance.c_str());
}

uint8_t OfflineCamBase::getBpp(uint32_t format, std::shared_ptr<QvMetadata> meta, bool) {
    uint8_t bpp = offcam::rawBpp(format, meta, mCreateParams.operationMode, &JsonUtils::getInstance);
    overrideBpp(meta, bpp);
    QVLOGI(qvdebug::kGroupOffline, "[%s][%p] bpp:%d", mNodeInstance.c_str(), static_cast<void*>(this),
           bpp);
    return bpp;
}

/*
 * Prepares a request's images and metadata before processing: it settles the raw bit depth, puts
 * input images into the order given by the metadata, copies reference metadata to the outputs and
 * allocates large output containers. Bit depth starts from the image format and is then overridden
 * by operation mode, metadata and JSON settings. Sorting searches the inputs for one order list
 * and applies it to every port, adjusting the caller's input count when the list ends early. The
 * functions share no state and work on what the caller passes in.
 */
#include "offcamplugin/base/OfflinePrepare.h"

#include <string>
#include <utility>
#include <vector>

#include <system/camera_metadata.h>

#include "sdk/QvLog.h"
#include "offcamplugin/base/OfflinePrepareRoad.h"
#include "utils/JsonUtils.h"

namespace offcam {

namespace {

constexpr const char* kAnchorOrderTag = "com.velora.sarn2.anchorOutputOrder";

// The metadata the anchor search reads: the physical container whenever it
// exists, even empty.
const std::shared_ptr<QvMetadata>& anchorSearchMeta(const ImageParams& image) {
    return image.pPhyCamMetadata != nullptr ? image.pPhyCamMetadata : image.pMetadata;
}

}  // namespace

// 0 stands for a format with no known depth, so callers must be ready for it.
uint8_t bppOfFormat(uint32_t format) {
    switch (format) {
        case 32:
        case 324:
            return 14;
        case 37:
            return 10;
        case 38:
            return 12;
        default:
            return 0;
    }
}

// Later sources win over earlier ones. In mode 0x9004 a format 32 image starts at 14, drops to 10
// when remosaic is on without a mode, and a forceRawBPP setting replaces either value. Outside the
// four listed modes the settings are not consulted at all.
uint8_t rawBpp(uint32_t format, qvmeta::MetaIn meta, uint32_t operationMode,
               SettingsSource settings, bool wideRawBpp) {
    uint8_t bpp = bppOfFormat(format);
    if (operationMode == 0x900D || operationMode == 0x900E) {
        // The default of 10 applies when the key is absent, so in these two modes the format's own
        // depth does not survive.
        settings().getValueFromJsonData<uint8_t>("manualRawBPP", bpp, 10);
        // The typed lookup would write its default for an absent key.
        if (wideRawBpp && settings().hasKey("manualRawWideBPP")) {
            settings().getValueFromJsonData<uint8_t>("manualRawWideBPP", bpp, 10);
        }
    }
    if (operationMode == 0x9004 || operationMode == 0x9007) {
        uint8_t remosaic = 0;
        uint8_t remosaicMode = 0;
        const bool remosaicOn =
            qvmeta::readValue(meta, "velora.remosaic.enabled", remosaic) && remosaic != 0;
        // Presence is kept apart from the value because a missing mode and mode 0 both lead to 10
        // bits, while any other mode keeps the format's depth.
        const bool hasMode = qvmeta::readValue(meta, "velora.remosaic.mode", remosaicMode);
        if (remosaicOn && (!hasMode || remosaicMode == 0)) bpp = 10;
        // Only a present key replaces the value.
        settings().getValueFromJsonData<uint8_t>("forceRawBPP", bpp, bpp);
    }
    return bpp;
}

// Entry i of the list names the old position of the image that moves to position i. With images A,
// B, C and the list [2,0,1], the port becomes C, A, B and inputNum is unchanged. With four images
// and [1,0,-1], it becomes B, A and inputNum drops to 2.
void sortByAnchorOrder(PortImages& inputs, int& inputNum, const char* instance) {
    std::vector<int32_t> order;
    uint32_t foundPort = 0;
    int foundIndex = 0;
    bool found = false;
    for (const auto& [port, images] : inputs) {
        for (size_t i = 0; i < images.size() && !found; ++i) {
            const std::shared_ptr<QvMetadata>& meta = anchorSearchMeta(images[i]);
            // An image without metadata is passed over and the search goes on; the first list that
            // can be read wins.
            if (meta == nullptr) continue;
            if (qvmeta::readList(meta, kAnchorOrderTag, order)) {
                found = true;
                foundPort = port;
                foundIndex = static_cast<int>(i);
            }
        }
        if (found) break;
    }
    // Without a list all ports and inputNum stay untouched.
    if (!found) return;

    std::string text;
    for (int32_t v : order) {
        if (v == -1) break;
        text += std::to_string(v);
        text += ',';
    }
    QVLOGD(qvdebug::kGroupOffline, "[%s] reorder info from port=%d, idx=%d, order=[%s]", instance,
           static_cast<int>(foundPort), foundIndex, text.c_str());

    for (auto& [port, images] : inputs) {
        const size_t n = images.size();
        std::vector<ImageParams> sorted;
        sorted.reserve(n);
        // Stays -1 when the list covers the whole port or when an index is out of range, and in
        // those cases inputNum is not changed by this port.
        int endAt = -1;  // where the order ended, when it did
        for (size_t i = 0; i < n; ++i) {
            if (i >= order.size()) {
                // The list ran out: the same as its end marker.
                endAt = static_cast<int>(i);
                QVLOGW(qvdebug::kGroupOffline, "[%s] anchor order ends at i=%d, expect num=%d",
                       instance, endAt, static_cast<int>(n));
                break;
            }
            const int32_t v = order[i];
            if (v == -1) {
                endAt = static_cast<int>(i);
                QVLOGW(qvdebug::kGroupOffline, "[%s] anchor order ends at i=%d, expect num=%d",
                       instance, endAt, static_cast<int>(n));
                break;
            }
            // The sign is tested before the cast to size_t. An unusable index ends the port's
            // list, and the images chosen before it are kept.
            if (v < 0 || static_cast<size_t>(v) >= n) {
                QVLOGW(qvdebug::kGroupOffline,
                       "[%s] don't use this buffer i=%d, idx=%d, port=%d, buffer num=%d", instance,
                       static_cast<int>(i), v, static_cast<int>(port), static_cast<int>(n));
                break;
            }
            // Images are copied, not moved, because a list may name the same index twice and the
            // second use must still find a complete image.
            sorted.push_back(images[static_cast<size_t>(v)]);
        }
        if (sorted.empty() && n != 0) {
            // Later steps read the port's first images.
            QVLOGW(qvdebug::kGroupOffline,
                   "[%s] anchor order leaves port=%d empty, keep its %d images in order", instance,
                   static_cast<int>(port), static_cast<int>(n));
            // Skipping the rest also protects inputNum: a list that starts with -1 has endAt 0 and
            // would otherwise set the count to 0 while the images remain.
            continue;
        }
        if (endAt >= 0) inputNum = endAt;
        images = std::move(sorted);
    }
}

// Logical and physical metadata are merged separately into every output image, and a pair with
// either side null is skipped. The outputs' containers are updated in place, so anyone sharing
// them sees the change.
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

std::shared_ptr<QvMetadata> makeLargeOutputMeta(size_t entries, size_t dataBytes) {
    camera_metadata_t* buffer = allocate_camera_metadata(entries, dataBytes);
    if (buffer == nullptr) {
        QVLOGE(qvdebug::kGroupOffline, "allocate output metadata (%zu entries, %zu bytes) failed",
               entries, dataBytes);
        // Callers must check for null, since a failed allocation is reported only this way and in
        // the log.
        return nullptr;
    }
    // The new object takes over the raw buffer, so it must not be freed here.
    return std::make_shared<QvMetadata>(buffer, TAKE_OWNERSHIP, true);
}

}  // namespace offcam

// Input preparation shared by the offline bases: bits per pixel, the anchor
// order of the input images, the per-frame output metadata container and the
// buffer descriptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sdk/MetaRead.h"
#include "QvMetadata.h"
#include "QvaTypes.h"

class JsonUtils;

namespace offcam {

// The settings reader to consult; built on first use, so only the modes that
// read settings pay for it.
using SettingsSource = JsonUtils& (*)();

// Bits per pixel of the raw formats; 0 for every other format.
uint8_t bppOfFormat(uint32_t format);

// Bits per pixel of an image format in an operation mode: the format's value,
// "manualRawBPP" (default 10) in the manual raw modes, and in the remosaic
// capture modes 10 for a remosaiced frame, then "forceRawBPP" when the
// settings hold it. A null meta reads as every tag absent. wideRawBpp: in the
// manual raw modes "manualRawWideBPP" (default 10) follows, when the settings
// hold that key (the stabilisation nodes set it for framework camera 1).
uint8_t rawBpp(uint32_t format, qvmeta::MetaIn meta, uint32_t operationMode,
               SettingsSource settings, bool wideRawBpp = false);

// Reorders every port by "com.velora.sarn2.anchorOutputOrder", taken from the
// first image that carries it (physical metadata, else logical). -1 ends the
// order and sets inputNum to the number of images taken; an index out of
// range stops it; a port keeps the images taken so far. A port the order
// would leave empty keeps its original order.
void sortByAnchorOrder(PortImages& inputs, int& inputNum, const char* instance);

// The per-frame output container: a new Android buffer the container owns.
// Null, with an error logged, when the buffer cannot be allocated.
constexpr size_t kLargeOutMetaEntries = 900;
constexpr size_t kLargeOutMetaBytes = 1800000;
std::shared_ptr<QvMetadata> makeLargeOutputMeta(size_t entries = kLargeOutMetaEntries,
                                                size_t dataBytes = kLargeOutMetaBytes);

// Input buffer description of an image; bpp and pMetadata are the caller's.
template <class Buffer>
void fillInputBuffer(Buffer& buffer, const ImageParams& image, uint32_t port) {
    buffer.format = image.format;
    buffer.width = image.width;
    buffer.height = image.height;
    buffer.phHandle = image.phHandle;
    buffer.fd = image.fd[0];
    buffer.bufType = image.bufType;
    buffer.cameraId = image.cameraId;
    buffer.port = port;
}

// Output buffer description of a port's first image: size and format always,
// the buffer fields only when the image has a buffer. pMetadata is the
// caller's.
template <class Buffer>
void fillOutputBuffer(Buffer& buffer, const ImageParams& image, uint32_t port) {
    buffer.format = image.format;
    buffer.width = image.width;
    buffer.height = image.height;
    if (image.pBuffer != nullptr) {
        buffer.phHandle = image.phHandle;
        buffer.fd = image.fd[0];
        buffer.bufType = image.bufType;
    }
    buffer.port = port;
}

}  // namespace offcam

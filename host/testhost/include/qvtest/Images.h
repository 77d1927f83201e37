// Image buffers with real plane memory, and the records a host builds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvaTypes.h"

namespace qvtest {

// Android pixel format codes the plug-ins see.
enum : uint32_t {
    kFormatNV21 = 17,    // YCrCb 4:2:0 semi-planar
    kFormatYUV420 = 35,  // flexible YCbCr 4:2:0, laid out as NV12 here
    kFormatImplDefined = 34,
    kFormatP010 = 54,
};

struct ImageSpec {
    uint32_t format = kFormatNV21;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;    // bytes per row; 0 -> width * bytes per sample
    uint32_t scanline = 0;  // rows of the luma plane; 0 -> height
};

// Bytes per luma sample of a format (2 for P010).
uint32_t bytesPerSample(uint32_t format);
// Total bytes of an image laid out with the given stride and scanline.
size_t imageBytes(const ImageSpec& spec);

// Owns plane memory; images it makes stay valid while it lives.
class ImageStore {
public:
    // padValue fills the whole block first, so writes outside the visible
    // area show.
    ImageParams make(const ImageSpec& spec, uint8_t padValue = 0xEE);
    // Fills the visible area: a grid pattern (lines every `cell` pixels).
    static void fillGrid(const ImageParams& image, uint32_t cell = 64);
    static void fillValue(const ImageParams& image, uint8_t y, uint8_t u, uint8_t v);
    size_t count() const { return mBlocks.size(); }
    // Frees the block an image made here starts at; false when none does.
    bool release(const void* plane0);

private:
    std::vector<std::unique_ptr<uint8_t[]>> mBlocks;
};

// Visible bytes of an image, row by row without padding (luma then chroma).
std::vector<uint8_t> visibleBytes(const ImageParams& image);

CreateInfo makeCreateInfo(const std::string& nodeInstance, uint32_t operationMode = 0,
                          uint32_t processMode = 0);
QvaParams makeParams(std::shared_ptr<QvMetadata> metadata);

}  // namespace qvtest

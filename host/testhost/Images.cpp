/*
 * Builds the images and parameter records that tests hand to a node. ImageStore::make() allocates
 * one block per image, luma first and chroma behind it at the same stride, and keeps ownership;
 * the ImageParams it returns only points into that block. The fill functions and visibleBytes()
 * work from that description and step over row padding, so the pad value from make() survives
 * there.
 */
#include "qvtest/Images.h"

#include <algorithm>
#include <cstring>

#include "QvMetadata.h"

namespace qvtest {

uint32_t bytesPerSample(uint32_t format) { return format == kFormatP010 ? 2u : 1u; }

static uint32_t strideOf(const ImageSpec& s) {
    return s.stride != 0 ? s.stride : s.width * bytesPerSample(s.format);
}

static uint32_t scanlineOf(const ImageSpec& s) { return s.scanline != 0 ? s.scanline : s.height; }

// Writers fill a chroma row of interleaved pairs for every two luma rows,
// rounding an odd last row or column up: the block holds that much.
size_t imageBytes(const ImageSpec& spec) {
    const size_t stride = strideOf(spec), rows = scanlineOf(spec);
    const size_t chromaRow = size_t((spec.width + 1) / 2) * 2 * bytesPerSample(spec.format);
    // 5x3 in NV21 gives 5 * 3 + 6 * 2 = 27 bytes: a chroma row needs 6 bytes there, one more than
    // the stride.
    return stride * rows + std::max(stride, chromaRow) * ((rows + 1) / 2);
}

ImageParams ImageStore::make(const ImageSpec& spec, uint8_t padValue) {
    size_t bytes = imageBytes(spec);
    // A zero-size image still gets a block of one byte, so plane[0] is a real address that
    // release() can match.
    auto block = std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes);
    std::memset(block.get(), padValue, bytes);
    ImageParams image;
    image.format = spec.format;
    image.width = spec.width;
    image.height = spec.height;
    image.stride = strideOf(spec);
    image.scanline = scanlineOf(spec);
    image.planeCount = 2;
    image.plane[0] = block.get();
    // Chroma starts after scanline rows, not height rows, so any padding rows lie between the two
    // visible areas.
    image.plane[1] = block.get() + size_t(image.stride) * image.scanline;
    image.fd[0] = image.fd[1] = -1;
    image.planeWord[0] = size_t(image.stride) * image.scanline;
    image.planeWord[1] = image.planeWord[0] / 2;
    // Moving the owner leaves the heap block in place, so the plane pointers stay valid, also when
    // mBlocks grows.
    mBlocks.push_back(std::move(block));
    return image;
}

bool ImageStore::release(const void* plane0) {
    for (auto it = mBlocks.begin(); it != mBlocks.end(); ++it) {
        // Matches the start address alone: a chroma pointer of a non-empty image finds nothing.
        if (it->get() == plane0) {
            mBlocks.erase(it);
            return true;
        }
    }
    return false;
}

void ImageStore::fillGrid(const ImageParams& image, uint32_t cell) {
    uint32_t bps = bytesPerSample(image.format);
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = image.plane[0] + size_t(y) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) {
            // cell must not be 0. At 64, columns 0, 1, 64 and 65 are bright; between the lines a
            // ramp runs from 40 up to at most 159.
            bool line = (x % cell) < 2 || (y % cell) < 2;
            uint8_t v = line ? 235 : uint8_t(40 + (x * 120) / (image.width ? image.width : 1));
            // A two-byte sample carries its value in the second, high byte; the low byte is 0.
            for (uint32_t b = 0; b < bps; ++b) row[x * bps + b] = (bps == 2 && b == 0) ? 0 : v;
        }
    }
    for (uint32_t y = 0; y < image.height / 2; ++y) {
        uint8_t* row = image.plane[1] + size_t(y) * image.stride;
        for (uint32_t x = 0; x < image.width / 2; ++x) {
            // Signed arithmetic, because the difference is negative in the first half of the row:
            // for width 640 the values run from 98 to 157.
            uint8_t u = uint8_t(128 + (int(x * 2) - int(image.width / 2)) * 60 / int(image.width ? image.width : 1));
            uint8_t v = uint8_t(128 + (int(y * 2) - int(image.height / 2)) * 60 / int(image.height ? image.height : 1));
            for (uint32_t b = 0; b < bps; ++b) {
                row[(2 * x) * bps + b] = (bps == 2 && b == 0) ? 0 : u;
                row[(2 * x + 1) * bps + b] = (bps == 2 && b == 0) ? 0 : v;
            }
        }
    }
}

void ImageStore::fillValue(const ImageParams& image, uint8_t y, uint8_t u, uint8_t v) {
    uint32_t rowBytes = image.width * bytesPerSample(image.format);
    for (uint32_t r = 0; r < image.height; ++r) {
        std::memset(image.plane[0] + size_t(r) * image.stride, y, rowBytes);
    }
    for (uint32_t r = 0; r < image.height / 2; ++r) {
        uint8_t* row = image.plane[1] + size_t(r) * image.stride;
        for (uint32_t x = 0; x + 1 < rowBytes; x += 2) {
            row[x] = u;
            row[x + 1] = v;
        }
    }
}

// Leaving out the padding makes images of different strides comparable. 4x2 in NV21 gives 8 + 4 =
// 12 bytes.
std::vector<uint8_t> visibleBytes(const ImageParams& image) {
    std::vector<uint8_t> out;
    uint32_t rowBytes = image.width * bytesPerSample(image.format);
    out.reserve(size_t(rowBytes) * image.height * 3 / 2);
    for (uint32_t r = 0; r < image.height; ++r) {
        const uint8_t* row = image.plane[0] + size_t(r) * image.stride;
        out.insert(out.end(), row, row + rowBytes);
    }
    for (uint32_t r = 0; r < image.height / 2; ++r) {
        const uint8_t* row = image.plane[1] + size_t(r) * image.stride;
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

CreateInfo makeCreateInfo(const std::string& nodeInstance, uint32_t operationMode, uint32_t processMode) {
    CreateInfo info;
    info.nodeInstance = nodeInstance;
    info.pipelineName = "TestPipeline";
    info.operationMode = operationMode;
    info.processMode = processMode;
    info.sessionMetadata = std::make_shared<QvMetadata>(false);
    info.componentName = "com.velora.node.test";
    return info;
}

QvaParams makeParams(std::shared_ptr<QvMetadata> metadata) {
    QvaParams params;
    params.name = "request";
    params.metadata = std::move(metadata);
    return params;
}

}  // namespace qvtest

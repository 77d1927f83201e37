// Image blocks hold what the pipeline stand-ins write into them: a chroma row
// of interleaved pairs for every two luma rows, odd sizes rounded up.
#include <gtest/gtest.h>

#include <cstring>

#include "qvtest/Images.h"

namespace {

TEST(ImageSize, BlockHoldsRoundedUpChroma) {
    const qvtest::ImageSpec specs[] = {
        {qvtest::kFormatYUV420, 321, 241},
        {qvtest::kFormatNV21, 33, 25, 0, 27},
        {qvtest::kFormatP010, 15, 9},
        {qvtest::kFormatNV21, 64, 32, 80},
    };
    qvtest::ImageStore store;
    for (const auto& spec : specs) {
        const ImageParams image = store.make(spec, 0);
        const uint32_t bps = qvtest::bytesPerSample(spec.format);
        const size_t pairs = (spec.width + 1) / 2, rows = (spec.height + 1) / 2;
        // The last chroma byte a writer fills lies inside the block.
        const size_t chromaEnd = size_t(image.plane[1] - image.plane[0]) + (rows - 1) * image.stride + pairs * 2 * bps;
        EXPECT_LE(chromaEnd, qvtest::imageBytes(spec)) << spec.width << "x" << spec.height;
        // Written the way the stand-ins scale into a buffer: under ASan a
        // short block shows here too.
        for (size_t r = 0; r < rows; ++r) std::memset(image.plane[1] + r * image.stride, 0x80, pairs * 2 * bps);
        for (size_t r = 0; r < spec.height; ++r) std::memset(image.plane[0] + r * image.stride, 0x40, spec.width * bps);
    }
    // Even sizes keep the plain 4:2:0 size, which raw input files have.
    EXPECT_EQ(qvtest::imageBytes({qvtest::kFormatNV21, 64, 32, 80}), size_t(80) * 32 * 3 / 2);
}

}  // namespace

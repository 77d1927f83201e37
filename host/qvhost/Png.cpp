/*
 * Converts YUV images to packed RGB and writes them as PNG, singly or as a pair, or dumps their
 * bytes unconverted. writeSideBySide runs both images through toRgb, pastes them on one canvas and
 * leaves the file to writePng, while writeRaw skips the conversion. The writers answer false when
 * the file cannot be opened, written or closed.
 */
#include "Png.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <libyuv.h>

#include "qvtest/Images.h"

namespace qvhost {

std::vector<uint8_t> toRgb(const ImageParams& image) {
    const uint32_t w = image.width, h = image.height;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    if (w == 0 || h == 0) return rgb;
    if (image.format == qvtest::kFormatP010) {
        // Take the high byte of each 16-bit sample; grey preview is enough here.
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = image.plane[0] + size_t(y) * image.stride;
            for (uint32_t x = 0; x < w; ++x) {
                // P010 is little-endian with its ten bits at the top, so the odd byte holds the
                // upper eight: 0x8040 is stored as 40 80 and gives 0x80.
                uint8_t v = row[2 * x + 1];
                uint8_t* px = &rgb[(size_t(y) * w + x) * 3];
                px[0] = px[1] = px[2] = v;
            }
        }
        return rgb;
    }
    // libyuv's "RAW" is R, G, B in memory order.
    if (image.format == qvtest::kFormatNV21) {
        libyuv::NV21ToRAW(image.plane[0], int(image.stride), image.plane[1], int(image.stride), rgb.data(),
                          int(w * 3), int(w), int(h));
    } else {
        // Every format other than P010 and NV21 is read as NV12.
        libyuv::NV12ToRAW(image.plane[0], int(image.stride), image.plane[1], int(image.stride), rgb.data(),
                          int(w * 3), int(w), int(h));
    }
    return rgb;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any later png call
    // also ends in this one cleanup.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * width * 3]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    return std::fclose(f) == 0;
}

bool writeSideBySide(const std::string& path, const ImageParams& a, const ImageParams& b) {
    const uint32_t gap = 16;
    // Widths of 640 and 320 give 976 columns, with b starting at column 656.
    const uint32_t w = a.width + gap + b.width;
    const uint32_t h = a.height > b.height ? a.height : b.height;
    // White fill shows in the gap and below the shorter image.
    std::vector<uint8_t> out(size_t(w) * h * 3, 255);
    std::vector<uint8_t> ra = toRgb(a), rb = toRgb(b);
    for (uint32_t y = 0; y < a.height; ++y) {
        std::copy_n(&ra[size_t(y) * a.width * 3], size_t(a.width) * 3, &out[size_t(y) * w * 3]);
    }
    for (uint32_t y = 0; y < b.height; ++y) {
        std::copy_n(&rb[size_t(y) * b.width * 3], size_t(b.width) * 3, &out[(size_t(y) * w + a.width + gap) * 3]);
    }
    return writePng(path, out, w, h);
}

bool writeRaw(const std::string& path, const ImageParams& image) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::vector<uint8_t> bytes = qvtest::visibleBytes(image);
    size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // The close comes first so that a short write still closes the file.
    return std::fclose(f) == 0 && n == bytes.size();
}

}  // namespace qvhost

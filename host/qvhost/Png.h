#pragma once

#include <string>
#include <vector>

#include "QvaTypes.h"

namespace qvhost {

// RGB rows of an image's visible area (NV12/NV21/P010 luma and chroma).
std::vector<uint8_t> toRgb(const ImageParams& image);
bool writePng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height);
// Two images side by side (left: a, right: b), with a gap.
bool writeSideBySide(const std::string& path, const ImageParams& a, const ImageParams& b);
bool writeRaw(const std::string& path, const ImageParams& image);

}  // namespace qvhost

// The format check the offline YUV leaves make of a separate-output request.
#pragma once

#include <cstdint>

#include "QvaTypes.h"
#include "offcamplugin/base/OfflineCommon.h"

namespace offcam {

// 0 when the first image of the first input port and that of the first
// output port both have an accepted format, else -1; a missing port or a
// first port without an image is refused.
int validateFirstFormats(const NodeRef& node, const ProcessRequestInfo* request,
                         bool (*accepted)(uint32_t format));

}  // namespace offcam

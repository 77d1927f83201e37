// The metadata of an image: the physical camera's when it is there and not
// empty, else the logical camera's.
#pragma once

#include <memory>

#include "QvMetadata.h"
#include "QvaTypes.h"

namespace qvsdk {

inline const std::shared_ptr<QvMetadata>& imageMetadata(const ImageParams& image) {
    if (image.pPhyCamMetadata != nullptr && !image.pPhyCamMetadata->isEmpty()) {
        return image.pPhyCamMetadata;
    }
    return image.pMetadata;
}

}  // namespace qvsdk

// The order of an offline node's request inputs.
#pragma once

#include "QvaTypes.h"

namespace offcam {

// Reorders the inputs by their anchor order when the node asks for it, and
// always for a gain-map node with two or more images on its first port.
void sortInputBufferOrder(bool needSort, bool gainMapNode, PortImages& inputs, int& inputNum,
                          const char* instance);

}  // namespace offcam

#include "offcamplugin/base/OfflineInputSort.h"

#include "offcamplugin/base/OfflinePrepare.h"

namespace offcam {

void sortInputBufferOrder(bool needSort, bool gainMapNode, PortImages& inputs, int& inputNum,
                          const char* instance) {
    const bool sort =
        needSort || (gainMapNode && !inputs.empty() && inputs.begin()->second.size() >= 2);
    if (sort) sortByAnchorOrder(inputs, inputNum, instance);
}

}  // namespace offcam

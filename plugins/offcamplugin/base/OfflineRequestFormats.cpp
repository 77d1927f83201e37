/*
 * Passes a request only if the caller's predicate accepts the format of the first image on both
 * its input and output side.
 */
#include "offcamplugin/base/OfflineRequestFormats.h"

#include "QvLog.h"

namespace offcam {

int validateFirstFormats(const NodeRef& node, const ProcessRequestInfo* request,
                         bool (*accepted)(uint32_t format)) {
    if (request == nullptr) return -1;
    const ImageParams* in = firstImage(request->inputs);
    const ImageParams* out = firstImage(request->outputs);
    if (in == nullptr || out == nullptr) return -1;
    QVLOGD(qvdebug::kGroupOffline, "[%s][%p] inputFormat: %d, outputFormat: %d", node.instance,
           node.node, static_cast<int>(in->format), static_cast<int>(out->format));
    // The output format is tested only once the input's has passed.
    return accepted(in->format) && accepted(out->format) ? 0 : -1;
}

}  // namespace offcam

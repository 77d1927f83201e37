// The gain-map planner as an offline base calls it: over the node's own
// AE-step cache, its evx mode and its bits-per-pixel answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "offcamplugin/base/OfflineGainMap.h"

namespace offcam {

// Node is an offline base (isEvxGainMode and getBpp are called by name).
template <class Node>
GainMapPlan planGainMapForNode(Node& node, const char* instance, uint32_t frameworkCameraId,
                               std::atomic<int32_t>& aeStepNumerator,
                               std::atomic<int32_t>& aeStepDenominator, bool aeStepMissingIsError,
                               std::vector<ImageParams>& images, PortImages* outputs) {
    GainMapNode planner;
    planner.instance = instance;
    planner.frameworkCameraId = frameworkCameraId;
    planner.evxGainMode = node.isEvxGainMode();
    planner.aeStepMissingIsError = aeStepMissingIsError;
    planner.aeStepNumerator = &aeStepNumerator;
    planner.aeStepDenominator = &aeStepDenominator;
    return planGainMap(
        planner, processGainMapLatches(), &readUltraHdrSettings,
        [&node](uint32_t format, std::shared_ptr<QvMetadata> meta) {
            return node.getBpp(format, std::move(meta), false);
        },
        images, outputs);
}

}  // namespace offcam

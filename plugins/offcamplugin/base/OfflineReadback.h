// The read-back simulations the offline bases run on a frame's output
// metadata, in their order, when "persist.vendor.camlog.readback" is above 0.
#pragma once

#include <cstdint>
#include <memory>

#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCommon.h"

namespace offcam {

// Node is an offline base; its simulation steps are called by name. 2 dumps,
// any other positive value reads back.
template <class Node>
void runReadbackSimulations(Node& node, std::shared_ptr<QvMetadata>& meta, uint32_t frameNum) {
    const int32_t readback = readbackProperty().get();
    if (readback <= 0) return;
    const bool dump = readback == 2;
    if (node.needLSCSimulation()) node.simulationForLSC(meta, dump);
    node.simulationForASD(meta, dump, frameNum);
    node.simulationForFaceASD(meta, dump, frameNum);
    node.simulationForAstralMode(meta, dump, frameNum);
    node.simulationForellFaceMode(meta, dump, frameNum);
}

}  // namespace offcam

// The system properties both offline bases read at load for their
// process-wide values: one reader per value, so the two deliverables read
// the same names with the same defaults.
#pragma once

#include <cstdint>

namespace offcam {

// Down-scale factor of gain-map outputs,
// "persist.vendor.camera.gainmap.scaleFactor" (default 2).
int32_t readGainMapScaleFactor();
// The same in the super-HD operation modes,
// "persist.vendor.camera.gainmap.superhd.scaleFactor" (default 4).
int32_t readSuperHdGainMapScaleFactor();
// "persist.vendor.camera.algoengine.chioffline.dump" (default 0): non-zero
// dumps the buffers.
int32_t readDumpSwitch();

}  // namespace offcam

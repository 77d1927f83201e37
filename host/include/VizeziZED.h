// The host's error reporter (DFX): every engine result code the plug-ins
// report, successes included, with the module that produced it.
#pragma once

#include <cstdint>

namespace VizeziZED {

using DFXErrorCode = int32_t;

// The answer carries no meaning for the callers.
int ReportToDFX(DFXErrorCode code, int module);

}  // namespace VizeziZED

/*
 * Replaces unusable scale-factor properties with a default and computes even gain-map output sides
 * in integer arithmetic.
 */
#include "offcamplugin/base/OfflineTypes.h"

#include <cutils/properties.h>

#include "QvLog.h"

namespace offcam {

int32_t readScaleFactorProperty(const char* name, int32_t defaultValue) {
    int32_t value = property_get_int32(name, defaultValue);
    if (value < 1) {
        QVLOGW(qvdebug::kGroupOffline, "%s=%d is not a scale factor, using %d", name, value,
               defaultValue);
        return defaultValue;
    }
    return value;
}

uint32_t gainMapOutputSize(uint32_t size, uint32_t factor) {
    if (factor == 0) return size;
    // Whole numbers all the way: the ceiling, then up to even.
    const uint64_t ceiling = (uint64_t{size} + factor - 1) / factor;
    // Adding 1 and clearing the lowest bit raises only odd values: 4001 by 4 gives 1001, then
    // 1002.
    return static_cast<uint32_t>((ceiling + 1) & ~uint64_t{1});
}

}  // namespace offcam

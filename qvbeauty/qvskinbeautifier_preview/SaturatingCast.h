// Conversions of outside values that cannot overflow: out-of-range values
// clamp to the target's limits, NaN takes a default.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace beautymath {

// Truncates toward zero; NaN gives nanValue.
inline int32_t truncToInt32(double v, int32_t nanValue = 0) {
    if (std::isnan(v)) return nanValue;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

inline int32_t clampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

inline uint32_t clampToUint32(uint64_t v) {
    return v > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(v);
}

}  // namespace beautymath

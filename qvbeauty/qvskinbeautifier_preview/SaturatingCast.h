// Conversions of outside values to 32-bit integers that cannot overflow.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace beautymath {

// Clamped to the int32 range.
inline int32_t saturate32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Truncated toward zero and clamped to the int32 range; NaN has no value and
// gives `nan`.
inline int32_t truncate32(float v, int32_t nan) {
    if (std::isnan(v)) return nan;
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace beautymath

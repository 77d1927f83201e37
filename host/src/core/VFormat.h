// printf-style formatting into a string, for the host's log functions.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace qvhostfmt {

// "" for a null format or an encoding error; args is used up.
__attribute__((format(printf, 1, 0))) inline std::string vformat(const char* fmt, va_list args) {
    if (fmt == nullptr) return {};
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace qvhostfmt

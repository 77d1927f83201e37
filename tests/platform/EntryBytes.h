// The bytes of a metadata entry and of an array of values, to compare an
// entry with what was written.
#pragma once

#include <system/camera_metadata.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace metatest {

inline std::vector<uint8_t> bytesOf(const camera_metadata_ro_entry_t& e) {
    size_t n = e.count * camera_metadata_type_size[e.type];
    return std::vector<uint8_t>(e.data.u8, e.data.u8 + n);
}

template <class T>
std::vector<uint8_t> bytesOf(const T* v, size_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
    return std::vector<uint8_t>(p, p + n * sizeof(T));
}

}  // namespace metatest

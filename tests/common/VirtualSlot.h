// Slot number of a virtual member function, for the layout checks of the
// interfaces other binaries call by position.
#pragma once

#include <cstdint>
#include <cstring>

namespace qvslot {

// Itanium C++ ABI: a pointer to a virtual member holds 1 + the byte offset of
// its slot in the virtual table.
template <typename M>
long slotOf(M member) {
    uintptr_t raw = 0;
    std::memcpy(&raw, &member, sizeof raw);
    return long((raw - 1) / sizeof(void*));
}

}  // namespace qvslot

// Compile-time checks of a record's layout, the binary interface with the
// host and the outside libraries: a field at an exact offset, or two fields
// in order. Wrap their use in -Winvalid-offsetof suppression for records
// that are not standard-layout.
#pragma once

#include <cstddef>

#define QV_OFFSET_EQ(T, f, n) static_assert(offsetof(T, f) == (n), #T "::" #f " offset")
#define QV_ORDER(T, a, b) static_assert(offsetof(T, a) < offsetof(T, b), #T ": " #a " before " #b)

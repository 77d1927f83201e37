// System properties, Android's libcutils interface over one in-process store.
#ifndef QV_PLATFORM_CUTILS_PROPERTIES_H
#define QV_PLATFORM_CUTILS_PROPERTIES_H

#include <stdint.h>

#define PROPERTY_KEY_MAX 32
#define PROP_VALUE_MAX 92
#define PROPERTY_VALUE_MAX PROP_VALUE_MAX

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value (at most PROPERTY_VALUE_MAX - 1 characters, NUL-terminated)
// and returns its length. An unset or empty property yields default_value
// (truncated the same way), or "" with length 0 when that is null.
int property_get(const char* key, char* value, const char* default_value);

// strtoll with base 0; the whole value must be a number in range, otherwise
// (unset, empty, junk, out of range) default_value is returned.
int32_t property_get_int32(const char* key, int32_t default_value);
int64_t property_get_int64(const char* key, int64_t default_value);

// "1", "y", "yes", "on", "true" -> 1; "0", "n", "no", "off", "false" -> 0;
// anything else -> default_value.
int8_t property_get_bool(const char* key, int8_t default_value);

// 0 on success; -1 for a null key or a value of PROPERTY_VALUE_MAX characters
// or more. A null value stores "".
int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif

#endif  // QV_PLATFORM_CUTILS_PROPERTIES_H

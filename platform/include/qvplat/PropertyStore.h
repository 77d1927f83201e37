// Test support for the in-process property store behind <cutils/properties.h>.
#ifndef QV_PLATFORM_PROPERTYSTORE_H
#define QV_PLATFORM_PROPERTYSTORE_H

#ifdef __cplusplus
extern "C" {
#endif

// Forgets every property set so far.
void property_clear_all(void);

// Reads of a key (property_get and the typed getters) since the last reset.
int property_read_count(const char* key);
void property_reset_read_counts(void);

#ifdef __cplusplus
}
#endif

#endif  // QV_PLATFORM_PROPERTYSTORE_H

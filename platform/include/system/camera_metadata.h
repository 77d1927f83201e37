// Camera metadata buffers with Android's C interface: one allocation holding a
// header, a fixed-capacity entry array and a fixed-capacity data area.
//
// Data of at most 4 bytes lives inside its entry; larger data takes its size
// rounded up to 8 bytes from the data area. Entries keep insertion order and
// lookups are linear; the host's container sorts its own storage.
#ifndef QV_PLATFORM_SYSTEM_CAMERA_METADATA_H
#define QV_PLATFORM_SYSTEM_CAMERA_METADATA_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TYPE_BYTE = 0,
    TYPE_INT32 = 1,
    TYPE_FLOAT = 2,
    TYPE_INT64 = 3,
    TYPE_DOUBLE = 4,
    TYPE_RATIONAL = 5,
    NUM_TYPES
};

// Results: 0 success, 1 failure, -ENOENT for a tag that is not there.
#define CAMERA_METADATA_OK 0
#define CAMERA_METADATA_ERROR 1
#define CAMERA_METADATA_NOT_FOUND (-ENOENT)

typedef struct camera_metadata_rational {
    int32_t numerator;
    int32_t denominator;
} camera_metadata_rational_t;

// Bytes of one element of each type.
extern const size_t camera_metadata_type_size[NUM_TYPES];

typedef struct camera_metadata_entry {
    size_t index;
    uint32_t tag;
    uint8_t type;
    size_t count;
    union {
        uint8_t* u8;
        int32_t* i32;
        float* f;
        int64_t* i64;
        double* d;
        camera_metadata_rational_t* r;
    } data;
} camera_metadata_entry_t;

typedef struct camera_metadata_ro_entry {
    size_t index;
    uint32_t tag;
    uint8_t type;
    size_t count;
    union {
        const uint8_t* u8;
        const int32_t* i32;
        const float* f;
        const int64_t* i64;
        const double* d;
        const camera_metadata_rational_t* r;
    } data;
} camera_metadata_ro_entry_t;

struct camera_metadata;
typedef struct camera_metadata camera_metadata_t;

// Null when the sizes overflow or memory runs out. Only the header is
// initialised; the entry and data areas are not touched.
camera_metadata_t* allocate_camera_metadata(size_t entry_capacity, size_t data_capacity);
void free_camera_metadata(camera_metadata_t* metadata);
// A new buffer sized exactly for the entries and data of src.
camera_metadata_t* clone_camera_metadata(const camera_metadata_t* src);

// Bytes of the whole allocation.
size_t get_camera_metadata_size(const camera_metadata_t* metadata);
size_t get_camera_metadata_entry_count(const camera_metadata_t* metadata);
size_t get_camera_metadata_entry_capacity(const camera_metadata_t* metadata);
size_t get_camera_metadata_data_count(const camera_metadata_t* metadata);
size_t get_camera_metadata_data_capacity(const camera_metadata_t* metadata);

// Data-area bytes an entry of this type and count takes (0 when it fits in
// the entry or the type is invalid).
size_t calculate_camera_metadata_entry_data_size(uint8_t type, size_t data_count);

// Type of a tag for add_camera_metadata_entry: the host registers the query
// (its tag registry); it answers the TYPE_* value or -1 for an unknown tag.
typedef int (*camera_metadata_tag_type_query_t)(uint32_t tag);
void set_camera_metadata_tag_type_query(camera_metadata_tag_type_query_t query);
int get_camera_metadata_tag_type(uint32_t tag);

// Appends an entry; the type comes from the registered query.
int add_camera_metadata_entry(camera_metadata_t* dst, uint32_t tag, const void* data,
                              size_t data_count);
// Appends an entry of the given type.
int add_camera_metadata_entry_typed(camera_metadata_t* dst, uint32_t tag, uint8_t type,
                                    const void* data, size_t data_count);

int get_camera_metadata_entry(camera_metadata_t* src, size_t index,
                              camera_metadata_entry_t* entry);
int get_camera_metadata_ro_entry(const camera_metadata_t* src, size_t index,
                                 camera_metadata_ro_entry_t* entry);
// First entry with the tag; entry may be null to test presence.
int find_camera_metadata_entry(camera_metadata_t* src, uint32_t tag,
                               camera_metadata_entry_t* entry);
int find_camera_metadata_ro_entry(const camera_metadata_t* src, uint32_t tag,
                                  camera_metadata_ro_entry_t* entry);

// Removes an entry and compacts the data area; later entries move down by one.
int delete_camera_metadata_entry(camera_metadata_t* dst, size_t index);
// Replaces an entry's data (same type, any count); updated_entry may be null.
int update_camera_metadata_entry(camera_metadata_t* dst, size_t index, const void* data,
                                 size_t data_count, camera_metadata_entry_t* updated_entry);

#ifdef __cplusplus
}
#endif

#endif  // QV_PLATFORM_SYSTEM_CAMERA_METADATA_H

/*
 * Keeps tagged, typed values in a single heap block: header, then entry array, then data area.
 * Adding checks both capacities, writes the payload and only then counts the entry; finding scans
 * for the tag and hands out a pointer into the block. Deleting and resizing close the gap in the
 * data area and correct the offsets of the other entries, so the used bytes stay contiguous. The
 * functions take no lock on a buffer, so callers that share one must serialise changes themselves.
 */
#include <system/camera_metadata.h>

#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#define DATA_ALIGNMENT 8
#define INLINE_BYTES 4

// One fixed-size record of the entry array. Type and count together decide which union member is
// valid: value when data_area_bytes gives 0, otherwise offset, counted from the start of the data
// area.
typedef struct buffer_entry {
    uint32_t tag;
    uint32_t count;
    union {
        uint32_t offset;
        uint8_t value[INLINE_BYTES];
    } data;
    uint8_t type;
    uint8_t reserved[3];
} buffer_entry_t;

// Both counts stay at or below their capacities; the room checks subtract them unsigned and rely
// on it.
struct camera_metadata {
    size_t size;
    size_t entry_count;
    size_t entry_capacity;
    size_t data_count;
    size_t data_capacity;
};

_Static_assert(sizeof(struct camera_metadata) % DATA_ALIGNMENT == 0, "entries stay aligned");
_Static_assert(sizeof(buffer_entry_t) % DATA_ALIGNMENT == 0, "data area stays aligned");

const size_t camera_metadata_type_size[NUM_TYPES] = {
    [TYPE_BYTE] = sizeof(uint8_t),    [TYPE_INT32] = sizeof(int32_t),
    [TYPE_FLOAT] = sizeof(float),     [TYPE_INT64] = sizeof(int64_t),
    [TYPE_DOUBLE] = sizeof(double),   [TYPE_RATIONAL] = sizeof(camera_metadata_rational_t),
};

// Shared by all buffers and atomic, so it can be registered while another thread looks up a type.
static _Atomic(camera_metadata_tag_type_query_t) g_type_query;

static buffer_entry_t* entries_of(const camera_metadata_t* m) {
    return (buffer_entry_t*)((uint8_t*)(uintptr_t)m + sizeof(*m));
}

static uint8_t* data_of(const camera_metadata_t* m) {
    // The data area starts after the full entry capacity, not after the entries in use, so adding
    // an entry never moves data.
    return (uint8_t*)(entries_of(m) + m->entry_capacity);
}

// Bytes of count elements, or SIZE_MAX on overflow or a bad type.
static size_t payload_bytes(uint8_t type, size_t count) {
    if (type >= NUM_TYPES) return SIZE_MAX;
    size_t unit = camera_metadata_type_size[type];
    // Dividing avoids overflow in the product, and holding back DATA_ALIGNMENT bytes leaves room
    // for the rounding in data_area_bytes.
    if (count > (SIZE_MAX - DATA_ALIGNMENT) / unit) return SIZE_MAX;
    return count * unit;
}

static size_t data_area_bytes(uint8_t type, size_t count) {
    size_t bytes = payload_bytes(type, count);
    if (bytes == SIZE_MAX) return SIZE_MAX;
    if (bytes <= INLINE_BYTES) return 0;
    // Rounds up to a multiple of 8: three floats are 12 bytes and take 16. A single float, at 4
    // bytes, has already returned 0 above.
    return (bytes + DATA_ALIGNMENT - 1) & ~(size_t)(DATA_ALIGNMENT - 1);
}

static uint8_t* entry_data(const camera_metadata_t* m, buffer_entry_t* e) {
    if (data_area_bytes(e->type, e->count) == 0) return e->data.value;
    return data_of(m) + e->data.offset;
}

// Copies data into the entry or at the end of the data area; capacity was
// checked by the caller.
static void store_data(camera_metadata_t* m, buffer_entry_t* e, const void* data, size_t count) {
    size_t bytes = payload_bytes(e->type, count);
    size_t area = data_area_bytes(e->type, count);
    e->count = (uint32_t)count;
    if (area == 0) {
        memset(e->data.value, 0, INLINE_BYTES);
        if (bytes > 0) memcpy(e->data.value, data, bytes);
        return;
    }
    uint8_t* dst = data_of(m) + m->data_count;
    memcpy(dst, data, bytes);
    // Clears the padding, so no leftover heap bytes remain in the used data area.
    memset(dst + bytes, 0, area - bytes);
    e->data.offset = (uint32_t)m->data_count;
    m->data_count += area;
}

// Removes an entry's bytes from the data area and moves later data down.
static void release_data(camera_metadata_t* m, buffer_entry_t* e) {
    size_t area = data_area_bytes(e->type, e->count);
    if (area == 0) return;
    uint32_t offset = e->data.offset;
    uint8_t* base = data_of(m);
    // Moves just the bytes behind the released block; the ranges may overlap, hence memmove.
    memmove(base + offset, base + offset + area, m->data_count - offset - area);
    m->data_count -= area;
    buffer_entry_t* all = entries_of(m);
    for (size_t i = 0; i < m->entry_count; ++i) {
        buffer_entry_t* o = &all[i];
        // Only out-of-line entries behind the gap shift. With areas at offsets 0 (16 bytes), 16
        // and 24, releasing the first leaves the others at 0 and 8. The entry e keeps its stale
        // offset, so the caller must remove or rewrite it.
        if (o != e && data_area_bytes(o->type, o->count) > 0 && o->data.offset > offset) {
            o->data.offset -= (uint32_t)area;
        }
    }
}

camera_metadata_t* allocate_camera_metadata(size_t entry_capacity, size_t data_capacity) {
    // Offsets and counts are kept in 32 bits inside entries.
    if (entry_capacity > UINT32_MAX || data_capacity > UINT32_MAX) return NULL;
    size_t size = sizeof(camera_metadata_t) + entry_capacity * sizeof(buffer_entry_t) +
                  data_capacity;
    camera_metadata_t* m = (camera_metadata_t*)malloc(size);
    if (m == NULL) return NULL;
    m->size = size;
    m->entry_count = 0;
    m->entry_capacity = entry_capacity;
    m->data_count = 0;
    m->data_capacity = data_capacity;
    return m;
}

void free_camera_metadata(camera_metadata_t* metadata) { free(metadata); }

camera_metadata_t* clone_camera_metadata(const camera_metadata_t* src) {
    if (src == NULL) return NULL;
    // Capacities equal the used sizes, so the clone has no room for a further entry. The plain
    // copies below work because offsets are relative to the data area, wherever it begins.
    camera_metadata_t* m = allocate_camera_metadata(src->entry_count, src->data_count);
    if (m == NULL) return NULL;
    memcpy(entries_of(m), entries_of(src), src->entry_count * sizeof(buffer_entry_t));
    memcpy(data_of(m), data_of(src), src->data_count);
    m->entry_count = src->entry_count;
    m->data_count = src->data_count;
    return m;
}

size_t get_camera_metadata_size(const camera_metadata_t* m) { return m ? m->size : 0; }
size_t get_camera_metadata_entry_count(const camera_metadata_t* m) { return m ? m->entry_count : 0; }
size_t get_camera_metadata_entry_capacity(const camera_metadata_t* m) {
    return m ? m->entry_capacity : 0;
}
size_t get_camera_metadata_data_count(const camera_metadata_t* m) { return m ? m->data_count : 0; }
size_t get_camera_metadata_data_capacity(const camera_metadata_t* m) {
    return m ? m->data_capacity : 0;
}

size_t calculate_camera_metadata_entry_data_size(uint8_t type, size_t data_count) {
    // Without this check an invalid type would come back as SIZE_MAX, which remains the answer for
    // a count that overflows.
    if (type >= NUM_TYPES) return 0;
    return data_area_bytes(type, data_count);
}

void set_camera_metadata_tag_type_query(camera_metadata_tag_type_query_t query) {
    atomic_store(&g_type_query, query);
}

int get_camera_metadata_tag_type(uint32_t tag) {
    camera_metadata_tag_type_query_t query = atomic_load(&g_type_query);
    return query ? query(tag) : -1;
}

int add_camera_metadata_entry(camera_metadata_t* dst, uint32_t tag, const void* data,
                              size_t data_count) {
    int type = get_camera_metadata_tag_type(tag);
    if (type < 0 || type >= NUM_TYPES) return CAMERA_METADATA_ERROR;
    return add_camera_metadata_entry_typed(dst, tag, (uint8_t)type, data, data_count);
}

int add_camera_metadata_entry_typed(camera_metadata_t* dst, uint32_t tag, uint8_t type,
                                    const void* data, size_t data_count) {
    // Null data is accepted with a count of 0, which stores an entry without payload.
    if (dst == NULL || type >= NUM_TYPES || (data == NULL && data_count > 0)) {
        return CAMERA_METADATA_ERROR;
    }
    if (data_count > UINT32_MAX || dst->entry_count >= dst->entry_capacity) {
        return CAMERA_METADATA_ERROR;
    }
    size_t area = data_area_bytes(type, data_count);
    if (area == SIZE_MAX || area > dst->data_capacity - dst->data_count) {
        return CAMERA_METADATA_ERROR;
    }
    buffer_entry_t* e = &entries_of(dst)[dst->entry_count];
    e->tag = tag;
    e->type = type;
    memset(e->reserved, 0, sizeof(e->reserved));
    store_data(dst, e, data, data_count);
    // Counted last, after every check has passed, so a failed add leaves the buffer as it was.
    dst->entry_count++;
    return CAMERA_METADATA_OK;
}

int get_camera_metadata_entry(camera_metadata_t* src, size_t index,
                              camera_metadata_entry_t* entry) {
    if (src == NULL || entry == NULL || index >= src->entry_count) return CAMERA_METADATA_ERROR;
    buffer_entry_t* e = &entries_of(src)[index];
    entry->index = index;
    entry->tag = e->tag;
    entry->type = e->type;
    entry->count = e->count;
    // Points into the buffer itself, so a later delete or update can move or replace what it
    // refers to.
    entry->data.u8 = entry_data(src, e);
    return CAMERA_METADATA_OK;
}

int get_camera_metadata_ro_entry(const camera_metadata_t* src, size_t index,
                                 camera_metadata_ro_entry_t* entry) {
    camera_metadata_entry_t e;
    // The cast only lets the lookup be shared; nothing is written to src, and the result is
    // exposed as const.
    int res = get_camera_metadata_entry((camera_metadata_t*)(uintptr_t)src, index, &e);
    if (res != CAMERA_METADATA_OK) return res;
    entry->index = e.index;
    entry->tag = e.tag;
    entry->type = e.type;
    entry->count = e.count;
    entry->data.u8 = e.data.u8;
    return CAMERA_METADATA_OK;
}

// Duplicate tags are allowed by the add functions; the lowest index wins here. The index is
// written only on success.
static int find_index(const camera_metadata_t* src, uint32_t tag, size_t* index) {
    if (src == NULL) return CAMERA_METADATA_ERROR;
    const buffer_entry_t* all = entries_of(src);
    for (size_t i = 0; i < src->entry_count; ++i) {
        if (all[i].tag == tag) {
            *index = i;
            return CAMERA_METADATA_OK;
        }
    }
    return CAMERA_METADATA_NOT_FOUND;
}

int find_camera_metadata_entry(camera_metadata_t* src, uint32_t tag,
                               camera_metadata_entry_t* entry) {
    size_t index = 0;
    int res = find_index(src, tag, &index);
    if (res != CAMERA_METADATA_OK || entry == NULL) return res;
    return get_camera_metadata_entry(src, index, entry);
}

int find_camera_metadata_ro_entry(const camera_metadata_t* src, uint32_t tag,
                                  camera_metadata_ro_entry_t* entry) {
    size_t index = 0;
    int res = find_index(src, tag, &index);
    if (res != CAMERA_METADATA_OK || entry == NULL) return res;
    return get_camera_metadata_ro_entry(src, index, entry);
}

int delete_camera_metadata_entry(camera_metadata_t* dst, size_t index) {
    if (dst == NULL || index >= dst->entry_count) return CAMERA_METADATA_ERROR;
    buffer_entry_t* all = entries_of(dst);
    // Must come before the entries move down, because it reads this entry's offset and adjusts the
    // others in place.
    release_data(dst, &all[index]);
    memmove(&all[index], &all[index + 1], (dst->entry_count - index - 1) * sizeof(buffer_entry_t));
    dst->entry_count--;
    return CAMERA_METADATA_OK;
}

int update_camera_metadata_entry(camera_metadata_t* dst, size_t index, const void* data,
                                 size_t data_count, camera_metadata_entry_t* updated_entry) {
    if (dst == NULL || index >= dst->entry_count || (data == NULL && data_count > 0) ||
        data_count > UINT32_MAX) {
        return CAMERA_METADATA_ERROR;
    }
    buffer_entry_t* e = &entries_of(dst)[index];
    size_t old_area = data_area_bytes(e->type, e->count);
    size_t new_area = data_area_bytes(e->type, data_count);
    if (new_area == SIZE_MAX) return CAMERA_METADATA_ERROR;
    // Equal areas need no compaction: going from 5 to 8 bytes keeps an area of 8, and 1 to 4 bytes
    // stays inside the entry.
    if (new_area == old_area) {
        // Same footprint: overwrite where the data already is.
        size_t bytes = payload_bytes(e->type, data_count);
        uint8_t* slot = entry_data(dst, e);
        size_t room = new_area == 0 ? INLINE_BYTES : new_area;
        memmove(slot, data, bytes);
        memset(slot + bytes, 0, room - bytes);
        e->count = (uint32_t)data_count;
    } else {
        // The old area counts as free, since it is released first. With capacity 40, 32 bytes used
        // and an old area of 16, a new area of 24 just fits.
        if (new_area > dst->data_capacity - (dst->data_count - old_area)) {
            return CAMERA_METADATA_ERROR;
        }
        // The new data may alias the old; keep a copy across the compaction.
        size_t bytes = payload_bytes(e->type, data_count);
        uint8_t inline_copy[INLINE_BYTES];
        void* tmp = NULL;
        const void* src = data;
        if (bytes > 0) {
            tmp = bytes <= INLINE_BYTES ? (void*)inline_copy : malloc(bytes);
            // Fails before anything is released, so the entry keeps its old data when memory runs
            // out.
            if (tmp == NULL) return CAMERA_METADATA_ERROR;
            memcpy(tmp, data, bytes);
            src = tmp;
        }
        release_data(dst, e);
        // Appends at the end of the data area, so data order can differ from entry order; the
        // entry's index stays the same.
        store_data(dst, e, src, data_count);
        if (tmp != inline_copy) free(tmp);
    }
    if (updated_entry != NULL) {
        // Read back only now, because the update may have moved the data.
        get_camera_metadata_entry(dst, index, updated_entry);
    }
    return CAMERA_METADATA_OK;
}

// The host's camera metadata container.
//
// Each entry holds exactly `count` elements in a heap block of exactly that
// size, so a reader that goes past `count` is an out-of-bounds read the
// sanitizers see. The data pointer of a found entry is valid until that tag is
// next updated or erased, or the container dies. `index` of a found entry is
// its position in insertion order and moves when entries are erased.
// Not internally locked: one writer at a time, and no reader while it writes.
#ifndef QV_HOST_QVMETADATA_H
#define QV_HOST_QVMETADATA_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <system/camera_metadata.h>

enum OwnerShip { TAKE_OWNERSHIP = 0, NO_OWNERSHIP = 1 };

class QvMetadata {
public:
    explicit QvMetadata(bool locked = false);
    // Copies the entries of buffer; with TAKE_OWNERSHIP the container also
    // takes the buffer and frees it. The flag is accepted and not used.
    QvMetadata(const camera_metadata* buffer, OwnerShip owner, bool b);
    // A copy of other's entries; a null other gives an empty container.
    explicit QvMetadata(std::shared_ptr<QvMetadata> other);
    QvMetadata(const QvMetadata& other);
    QvMetadata& operator=(const QvMetadata& other);
    ~QvMetadata();

    // Count 0 and null data when the tag is absent (or the name unknown).
    camera_metadata_ro_entry_t find(const char* tagName) const;
    camera_metadata_ro_entry_t find(uint32_t tag) const;

    // 0 when the name is known, with its id in *tag.
    static int getTagFromName(const char* name, uint32_t* tag);

    // Sets a tag (replacing any earlier value). Non-zero when the tag is not
    // in the registry, its registered type differs, or data is null with a
    // non-zero count.
    int update(uint32_t tag, const uint8_t* data, size_t count);
    int update(uint32_t tag, const int32_t* data, size_t count);
    int update(uint32_t tag, const int64_t* data, size_t count);
    int update(uint32_t tag, const float* data, size_t count);
    int update(uint32_t tag, const double* data, size_t count);
    // A byte tag holding the text and its terminating NUL.
    int update(const char* name, const char* value);
    // Copies every entry of other into this container (replacing same tags).
    int update(const QvMetadata& other);
    int update(const QvMetadata* other);

    // 0 when the tag is gone afterwards (also when it was not there);
    // non-zero for an unknown name.
    int erase(const char* name);
    int erase(uint32_t tag);

    bool isEmpty() const;
    size_t entryCount() const;

    // The entries as an Android buffer owned by the container; valid until the
    // next call or the container's end.
    const camera_metadata* toAndroidMeta(int) const;

    // Tests and the host only: stores an entry of any type and count, without
    // registry checks (a short or mistyped tag).
    int updateRaw(uint32_t tag, uint8_t type, const void* data, size_t count);

private:
// Internal helpers are hidden so calls between them stay direct.
#define QV_METADATA_INTERNAL __attribute__((visibility("hidden")))
    struct Entry {
        uint32_t tag = 0;
        uint8_t type = 0;
        size_t count = 0;
        std::unique_ptr<uint8_t[]> data;
    };
    // Open-addressing index from tag to entry position (linear probing).
    struct Slot {
        uint32_t tag;
        uint32_t pos;  // kEmptySlot when free
    };
    static constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

    QV_METADATA_INTERNAL int set(uint32_t tag, uint8_t type, const void* data, size_t count);
    QV_METADATA_INTERNAL int checkedUpdate(uint32_t tag, uint8_t type, const void* data,
                                           size_t count);
    QV_METADATA_INTERNAL void copyFrom(const QvMetadata& other);
    // The slot holding tag, or the free slot that ends its probe; the index
    // must not be empty.
    QV_METADATA_INTERNAL size_t probe(uint32_t tag) const;
    QV_METADATA_INTERNAL size_t home(uint32_t tag) const;
    QV_METADATA_INTERNAL void rebuildIndex(size_t slots);
    QV_METADATA_INTERNAL void removeSlot(size_t slot);
#undef QV_METADATA_INTERNAL

    // Entries in insertion order (an erase moves the last one into the gap).
    std::vector<Entry> mEntries;
    std::vector<Slot> mIndex;  // empty or a power of two, at most half full
    uint32_t mShift = 0;       // 32 - log2(mIndex.size())
    struct AndroidBufferDeleter {
        void operator()(camera_metadata* m) const;
    };
    mutable std::unique_ptr<camera_metadata, AndroidBufferDeleter> mAndroid;
};

#endif  // QV_HOST_QVMETADATA_H

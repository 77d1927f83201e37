/*
 * Holds metadata as a dense list of entries, each owning its bytes, with an open-addressing hash
 * index from tag to list position. Writes end in set(), which copies the caller's data; the typed
 * update() calls first pass the registry's type check. Reads go through find(), which hands out
 * pointers into the entries. List and index must change together, as set() and erase() do.
 * toAndroidMeta() packs the entries into a camera_metadata buffer that the object keeps.
 */
#include "QvMetadata.h"

#include <algorithm>
#include <cstring>

#include "QvTags.h"

namespace {

constexpr size_t kMinSlots = 16;

size_t bytesOf(uint8_t type, size_t count) { return camera_metadata_type_size[type] * count; }

camera_metadata_ro_entry_t absent() {
    camera_metadata_ro_entry_t e;
    e.index = 0;
    e.tag = 0;
    e.type = 0;
    e.count = 0;
    e.data.u8 = nullptr;
    return e;
}

}  // namespace

void QvMetadata::AndroidBufferDeleter::operator()(camera_metadata* m) const {
    free_camera_metadata(m);
}

QvMetadata::QvMetadata(bool) {}

// Copies the entries one by one with the types the buffer gives, without asking the registry, so
// unregistered tags come through. If a tag occurs twice, the later entry wins. With TAKE_OWNERSHIP
// the buffer is freed here, after the copying.
QvMetadata::QvMetadata(const camera_metadata* buffer, OwnerShip owner, bool) {
    size_t n = get_camera_metadata_entry_count(buffer);
    mEntries.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        camera_metadata_ro_entry_t e;
        if (get_camera_metadata_ro_entry(buffer, i, &e) == CAMERA_METADATA_OK) {
            set(e.tag, e.type, e.data.u8, e.count);
        }
    }
    if (owner == TAKE_OWNERSHIP) {
        free_camera_metadata(const_cast<camera_metadata*>(buffer));
    }
}

QvMetadata::QvMetadata(std::shared_ptr<QvMetadata> other) {
    if (other) copyFrom(*other);
}

QvMetadata::QvMetadata(const QvMetadata& other) { copyFrom(other); }

QvMetadata& QvMetadata::operator=(const QvMetadata& other) {
    if (this != &other) {
        mEntries.clear();
        copyFrom(other);
    }
    return *this;
}

QvMetadata::~QvMetadata() = default;

// Expects an empty mEntries, because it appends; the assignment operator clears the list first for
// this reason.
void QvMetadata::copyFrom(const QvMetadata& other) {
    mEntries.reserve(other.mEntries.size());
    for (const Entry& e : other.mEntries) {
        Entry c;
        c.tag = e.tag;
        c.type = e.type;
        c.count = e.count;
        size_t bytes = bytesOf(e.type, e.count);
        if (bytes > 0) {
            c.data.reset(new uint8_t[bytes]);
            memcpy(c.data.get(), e.data.get(), bytes);
        }
        mEntries.push_back(std::move(c));
    }
    // Positions are the same as in other, so its index fits as it is.
    mIndex = other.mIndex;
    mShift = other.mShift;
}

// The top bits of the product pick the slot. With 16 slots mShift is 28: tag 1 gives 0x9E3779B9
// and slot 9, tag 2 gives 0x3C6EF372 and slot 3.
size_t QvMetadata::home(uint32_t tag) const {
    // Fibonacci hashing: tag ids cluster in sections, the multiply spreads them.
    return static_cast<uint32_t>(tag * 2654435769u) >> mShift;
}

// Returns the slot that holds the tag or, if it is absent, the empty slot where it belongs. The
// index must not be empty, its size must be a power of two for the mask, and a free slot must
// exist or the loop would not end.
size_t QvMetadata::probe(uint32_t tag) const {
    size_t mask = mIndex.size() - 1;
    size_t i = home(tag);
    while (mIndex[i].pos != kEmptySlot && mIndex[i].tag != tag) {
        i = (i + 1) & mask;
    }
    return i;
}

void QvMetadata::rebuildIndex(size_t slots) {
    uint32_t bits = 0;
    while ((size_t{1} << bits) < slots) ++bits;
    mIndex.assign(size_t{1} << bits, Slot{0, kEmptySlot});
    // At least two slots are needed, since a shift by 32 would be undefined; kMinSlots keeps clear
    // of that.
    mShift = 32 - bits;
    for (size_t p = 0; p < mEntries.size(); ++p) {
        mIndex[probe(mEntries[p].tag)] = Slot{mEntries[p].tag, static_cast<uint32_t>(p)};
    }
}

// Backward-shift deletion keeps every probe chain unbroken without tombstones.
void QvMetadata::removeSlot(size_t hole) {
    size_t mask = mIndex.size() - 1;
    size_t j = hole;
    for (;;) {
        j = (j + 1) & mask;
        if (mIndex[j].pos == kEmptySlot) break;
        size_t k = home(mIndex[j].tag);
        // The slot at j may stay when its home lies cyclically in (hole, j].
        bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
        // With 16 slots, a hole at 14 and j wrapped round to 1, an entry whose home is 15 stays,
        // while one whose home is 14 moves into the hole, or probing would stop short of it.
        if (!stays) {
            mIndex[hole] = mIndex[j];
            hole = j;
        }
    }
    mIndex[hole].pos = kEmptySlot;
}

camera_metadata_ro_entry_t QvMetadata::find(const char* tagName) const {
    const QvTagInfo* info = qvFindTagInfo(tagName);
    return info != nullptr ? find(info->id) : absent();
}

// The returned data points into the entry, so it is valid only until that tag is set again or
// erased or the object goes away. An entry stored with count 0 reads as absent here, though
// entryCount() includes it.
camera_metadata_ro_entry_t QvMetadata::find(uint32_t tag) const {
    if (mIndex.empty()) return absent();
    const Slot& slot = mIndex[probe(tag)];
    if (slot.pos == kEmptySlot) return absent();
    const Entry& found = mEntries[slot.pos];
    if (found.count == 0) return absent();
    camera_metadata_ro_entry_t e;
    e.index = slot.pos;
    e.tag = tag;
    e.type = found.type;
    e.count = found.count;
    e.data.u8 = found.data.get();
    return e;
}

int QvMetadata::getTagFromName(const char* name, uint32_t* tag) {
    const QvTagInfo* info = qvFindTagInfo(name);
    if (info == nullptr || tag == nullptr) return -1;
    *tag = info->id;
    return 0;
}

int QvMetadata::set(uint32_t tag, uint8_t type, const void* data, size_t count) {
    if (type >= NUM_TYPES || (data == nullptr && count > 0)) return -1;
    // Keeps the byte count from wrapping round, which would allocate too little. The type check
    // above must come first, as type indexes the size table.
    if (count > SIZE_MAX / camera_metadata_type_size[type]) return -1;
    Entry fresh;
    fresh.tag = tag;
    fresh.type = type;
    fresh.count = count;
    size_t bytes = bytesOf(type, count);
    if (bytes > 0) {
        // No value-initialisation: every byte is copied over at once.
        fresh.data.reset(new uint8_t[bytes]);
        memcpy(fresh.data.get(), data, bytes);
    }
    if (!mIndex.empty()) {
        size_t s = probe(tag);
        if (mIndex[s].pos != kEmptySlot) {
            // A known tag keeps its position; only its contents are replaced.
            mEntries[mIndex[s].pos] = std::move(fresh);
            return 0;
        }
    }
    // Keeps the index at most half full, so probe() meets a free slot. With 16 slots the eighth
    // entry still fits (16 > 16 is false), and the ninth doubles the index to 32.
    if ((mEntries.size() + 1) * 2 > mIndex.size()) {
        rebuildIndex(std::max(kMinSlots, mIndex.size() * 2));
    }
    mIndex[probe(tag)] = Slot{tag, static_cast<uint32_t>(mEntries.size())};
    mEntries.push_back(std::move(fresh));
    return 0;
}

int QvMetadata::checkedUpdate(uint32_t tag, uint8_t type, const void* data, size_t count) {
    const QvTagInfo* info = qvFindTagInfoById(tag);
    // Only the type is compared; the registry's element count is not enforced. An unregistered tag
    // is refused here, whereas updateRaw() accepts it.
    if (info == nullptr || info->type != type) return -1;
    return set(tag, type, data, count);
}

int QvMetadata::update(uint32_t tag, const uint8_t* data, size_t count) {
    return checkedUpdate(tag, TYPE_BYTE, data, count);
}
int QvMetadata::update(uint32_t tag, const int32_t* data, size_t count) {
    return checkedUpdate(tag, TYPE_INT32, data, count);
}
int QvMetadata::update(uint32_t tag, const int64_t* data, size_t count) {
    return checkedUpdate(tag, TYPE_INT64, data, count);
}
int QvMetadata::update(uint32_t tag, const float* data, size_t count) {
    return checkedUpdate(tag, TYPE_FLOAT, data, count);
}
int QvMetadata::update(uint32_t tag, const double* data, size_t count) {
    return checkedUpdate(tag, TYPE_DOUBLE, data, count);
}

int QvMetadata::update(const char* name, const char* value) {
    const QvTagInfo* info = qvFindTagInfo(name);
    if (info == nullptr || value == nullptr) return -1;
    // The terminating zero is stored too: "abc" becomes four bytes.
    return checkedUpdate(info->id, TYPE_BYTE, value, strlen(value) + 1);
}

// Merges: tags present in both take the other's value, the rest stay. If an entry fails, those
// already merged remain.
int QvMetadata::update(const QvMetadata& other) {
    if (&other == this) return 0;
    for (const Entry& e : other.mEntries) {
        if (set(e.tag, e.type, e.data.get(), e.count) != 0) return -1;
    }
    return 0;
}

int QvMetadata::update(const QvMetadata* other) { return other != nullptr ? update(*other) : -1; }

int QvMetadata::erase(const char* name) {
    const QvTagInfo* info = qvFindTagInfo(name);
    return info != nullptr ? erase(info->id) : -1;
}

int QvMetadata::erase(uint32_t tag) {
    if (mIndex.empty()) return 0;
    size_t s = probe(tag);
    // Erasing a registered or numeric tag that is not present counts as success; an unknown name
    // gives -1 in the overload above.
    if (mIndex[s].pos == kEmptySlot) return 0;
    size_t pos = mIndex[s].pos;
    removeSlot(s);
    size_t last = mEntries.size() - 1;
    if (pos != last) {
        // The last entry fills the gap, so the list stays dense but its order changes: erasing the
        // second of A, B, C, D leaves A, D, C. The moved entry's slot still holds the old position
        // and must be redirected before the list shrinks.
        mEntries[pos] = std::move(mEntries[last]);
        mIndex[probe(mEntries[pos].tag)].pos = static_cast<uint32_t>(pos);
    }
    mEntries.pop_back();
    return 0;
}

bool QvMetadata::isEmpty() const { return mEntries.empty(); }

size_t QvMetadata::entryCount() const { return mEntries.size(); }

const camera_metadata* QvMetadata::toAndroidMeta(int) const {
    size_t dataBytes = 0;
    for (const Entry& e : mEntries) {
        // Values of up to four bytes sit inside the entry and add 0; larger ones are rounded up to
        // eight, so four int32 values add 16.
        dataBytes += calculate_camera_metadata_entry_data_size(e.type, e.count);
    }
    // Frees the buffer from the previous call, so an earlier returned pointer ends here. The
    // caller must not free the result.
    mAndroid.reset(allocate_camera_metadata(mEntries.size(), dataBytes));
    if (!mAndroid) return nullptr;
    for (const Entry& e : mEntries) {
        if (add_camera_metadata_entry_typed(mAndroid.get(), e.tag, e.type, e.data.get(), e.count) !=
            CAMERA_METADATA_OK) {
            mAndroid.reset();
            return nullptr;
        }
    }
    return mAndroid.get();
}

int QvMetadata::updateRaw(uint32_t tag, uint8_t type, const void* data, size_t count) {
    return set(tag, type, data, count);
}

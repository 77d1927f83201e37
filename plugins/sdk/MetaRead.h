// Every metadata read and write of the plug-ins goes through here.
//
// Readers: a tag is used only when its entry has the type the reader expects
// and at least as many elements as the reader takes; otherwise it counts as
// absent (false, out-value untouched, one warning). A tag that is simply not
// there, or a null container, is absent without a warning: the callers log
// absence in their own words.
//
// Writers follow the container conventions: a null target, or an empty one
// unless allowEmpty is set, is skipped; a name is looked up first and an
// unknown one skips the write; a failed update logs a warning. They answer
// whether the value was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "QvLog.h"
#include "QvMetadata.h"
#include "QvTags.h"

#ifndef QV_METAREAD_WARN
#define QV_METAREAD_WARN(fmt, ...) QVLOGW(::qvdebug::kGroupOffline, fmt, ##__VA_ARGS__)
#endif

namespace qvmeta {

// A container to read from: a raw or shared pointer, possibly null.
class MetaIn {
public:
    MetaIn(std::nullptr_t) {}
    MetaIn(const QvMetadata* meta) : mMeta(meta) {}
    MetaIn(const std::shared_ptr<QvMetadata>& meta) : mMeta(meta.get()) {}
    MetaIn(const std::shared_ptr<const QvMetadata>& meta) : mMeta(meta.get()) {}
    const QvMetadata* get() const { return mMeta; }

private:
    const QvMetadata* mMeta = nullptr;
};

// A container to write to.
class MetaOut {
public:
    MetaOut(std::nullptr_t) {}
    MetaOut(QvMetadata* meta) : mMeta(meta) {}
    MetaOut(const std::shared_ptr<QvMetadata>& meta) : mMeta(meta.get()) {}
    QvMetadata* get() const { return mMeta; }

private:
    QvMetadata* mMeta = nullptr;
};

// A tag by name or by id.
class TagKey {
public:
    TagKey(const char* name) : mName(name) {}
    TagKey(uint32_t id) : mId(id) {}
    const char* name() const { return mName; }
    uint32_t id() const { return mId; }

private:
    const char* mName = nullptr;
    uint32_t mId = 0;
};

namespace detail {

template <class T>
struct TypeOf;
template <> struct TypeOf<uint8_t> { static constexpr uint8_t value = TYPE_BYTE; };
template <> struct TypeOf<int8_t> { static constexpr uint8_t value = TYPE_BYTE; };
template <> struct TypeOf<bool> { static constexpr uint8_t value = TYPE_BYTE; };
template <> struct TypeOf<int32_t> { static constexpr uint8_t value = TYPE_INT32; };
template <> struct TypeOf<float> { static constexpr uint8_t value = TYPE_FLOAT; };
template <> struct TypeOf<int64_t> { static constexpr uint8_t value = TYPE_INT64; };
template <> struct TypeOf<double> { static constexpr uint8_t value = TYPE_DOUBLE; };
template <> struct TypeOf<camera_metadata_rational_t> { static constexpr uint8_t value = TYPE_RATIONAL; };

struct Label {
    char text[16];
    const char* str = nullptr;
    explicit Label(const TagKey& key) {
        if (key.name() != nullptr) {
            str = key.name();
        } else {
            snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(key.id()));
            str = text;
        }
    }
};

inline camera_metadata_ro_entry_t lookup(const QvMetadata* meta, const TagKey& key) {
    return key.name() != nullptr ? meta->find(key.name()) : meta->find(key.id());
}

// The entry when it has `type` and at least `need` elements (need >= 1).
inline bool usable(MetaIn meta, const TagKey& key, uint8_t type, size_t need,
                   camera_metadata_ro_entry_t& entry) {
    if (meta.get() == nullptr) return false;
    entry = lookup(meta.get(), key);
    if (entry.count == 0 || entry.data.u8 == nullptr) return false;
    if (entry.type != type || entry.count < need) {
        QV_METAREAD_WARN("metadata %s ignored: type %u count %zu, expected type %u count >= %zu",
                         Label(key).str, static_cast<unsigned>(entry.type), entry.count,
                         static_cast<unsigned>(type), need);
        return false;
    }
    return true;
}

}  // namespace detail

// The first element.
template <class T>
bool readValue(MetaIn meta, TagKey key, T& out) {
    camera_metadata_ro_entry_t e;
    if (!detail::usable(meta, key, detail::TypeOf<T>::value, 1, e)) return false;
    if constexpr (std::is_same_v<T, bool>) {
        out = e.data.u8[0] != 0;
    } else {
        memcpy(&out, e.data.u8, sizeof(T));
    }
    return true;
}

// The first n elements (n >= 1); the entry must hold at least n.
template <class T>
bool readArray(MetaIn meta, TagKey key, T* out, size_t n) {
    static_assert(!std::is_same_v<T, bool>, "read bytes as uint8_t");
    camera_metadata_ro_entry_t e;
    if (n == 0 || !detail::usable(meta, key, detail::TypeOf<T>::value, n, e)) return false;
    memcpy(out, e.data.u8, n * sizeof(T));
    return true;
}

// Every element of a list tag (at least one); out is replaced.
template <class T>
bool readList(MetaIn meta, TagKey key, std::vector<T>& out) {
    static_assert(!std::is_same_v<T, bool>, "read bytes as uint8_t");
    camera_metadata_ro_entry_t e;
    if (!detail::usable(meta, key, detail::TypeOf<T>::value, 1, e)) return false;
    out.resize(e.count);
    memcpy(out.data(), e.data.u8, e.count * sizeof(T));
    return true;
}

// A vendor record carried as bytes: the first sizeof(Rec) bytes.
template <class Rec>
bool readRecord(MetaIn meta, TagKey key, Rec& out) {
    static_assert(std::is_trivially_copyable_v<Rec>, "records are copied bytewise");
    camera_metadata_ro_entry_t e;
    if (!detail::usable(meta, key, TYPE_BYTE, sizeof(Rec), e)) return false;
    memcpy(&out, e.data.u8, sizeof(Rec));
    return true;
}

// Text carried as bytes: up to the first NUL or the end of the entry.
inline bool readString(MetaIn meta, TagKey key, std::string& out) {
    camera_metadata_ro_entry_t e;
    if (!detail::usable(meta, key, TYPE_BYTE, 1, e)) return false;
    const char* text = reinterpret_cast<const char*>(e.data.u8);
    out.assign(text, strnlen(text, e.count));
    return true;
}

namespace detail {

inline QvMetadata* writeTarget(MetaOut meta, bool allowEmpty) {
    QvMetadata* m = meta.get();
    if (m == nullptr || (!allowEmpty && m->isEmpty())) return nullptr;
    return m;
}

inline bool resolve(const TagKey& key, uint32_t& id) {
    if (key.name() == nullptr) {
        id = key.id();
        return true;
    }
    return QvMetadata::getTagFromName(key.name(), &id) == 0;
}

template <class T>
int updateAs(QvMetadata* m, uint32_t id, const T* data, size_t count) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int8_t>) {
        return m->update(id, reinterpret_cast<const uint8_t*>(data), count);
    } else {
        return m->update(id, data, count);
    }
}

}  // namespace detail

// Writes count elements.
template <class T>
bool writeValue(MetaOut meta, TagKey key, const T* data, size_t count, bool allowEmpty = false) {
    static_assert(!std::is_same_v<T, camera_metadata_rational_t>, "rational tags are not written");
    (void)detail::TypeOf<T>::value;
    QvMetadata* m = detail::writeTarget(meta, allowEmpty);
    uint32_t id = 0;
    if (m == nullptr || !detail::resolve(key, id)) return false;
    int res = detail::updateAs(m, id, data, count);
    if (res != 0) {
        QV_METAREAD_WARN("metadata %s not written (%d)", detail::Label(key).str, res);
        return false;
    }
    return true;
}

// Writes text as bytes with its terminating NUL.
inline bool writeString(MetaOut meta, const char* name, const char* value, bool allowEmpty = false) {
    QvMetadata* m = detail::writeTarget(meta, allowEmpty);
    uint32_t id = 0;
    if (m == nullptr || name == nullptr || QvMetadata::getTagFromName(name, &id) != 0) return false;
    int res = m->update(name, value);
    if (res != 0) {
        QV_METAREAD_WARN("metadata %s not written (%d)", name, res);
        return false;
    }
    return true;
}

}  // namespace qvmeta

// Reads through the host's tag indexes. tagOf is the one lookup from an index
// to its tag; an index the host has no tag for reads as an absent tag.
#pragma once

#include <cstdint>
#include <memory>

#include "MetaRead.h"
#include "MetaTagWrapper.h"
#include "QvMetadata.h"

namespace beautymeta {

// The tag id of the index; MetaTagWrapper::kUnknownTag when the host has none.
inline uint32_t tagOf(int32_t index) {
    return (*MetaTagWrapper::getInstance())(static_cast<META_TAG_INDEX>(index));
}

inline bool known(uint32_t tag) { return tag != MetaTagWrapper::kUnknownTag; }

// The first element.
template <class T>
bool readValue(qvmeta::MetaIn metadata, int32_t index, T& out) {
    const uint32_t tag = tagOf(index);
    return known(tag) && qvmeta::readValue(metadata, tag, out);
}

// The first n elements.
template <class T>
bool readArray(qvmeta::MetaIn metadata, int32_t index, T* out, size_t n) {
    const uint32_t tag = tagOf(index);
    return known(tag) && qvmeta::readArray(metadata, tag, out, n);
}

// A vendor record from the start of its tag.
template <class Rec>
bool readRecord(qvmeta::MetaIn metadata, int32_t index, Rec& out) {
    const uint32_t tag = tagOf(index);
    return known(tag) && qvmeta::readRecord(metadata, tag, out);
}

// The whole entry; empty (count 0) when absent.
inline camera_metadata_ro_entry_t find(qvmeta::MetaIn metadata, int32_t index) {
    const uint32_t tag = tagOf(index);
    if (!known(tag) || metadata.get() == nullptr) return camera_metadata_ro_entry_t{};
    return metadata.get()->find(tag);
}

}  // namespace beautymeta

/*
 * Keeps properties in an in-process map, with a tally of lookups per key, both behind one mutex.
 * The typed getters fetch text through property_get into a local buffer and parse it there, so
 * they add to the tally too and fall back to the caller's default. The mutex is not recursive: no
 * function here calls another public one while holding it.
 */
#include <cutils/properties.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "qvplat/PropertyStore.h"

namespace {

struct Store {
    std::mutex lock;
    std::map<std::string, std::string> values;
    std::map<std::string, int> reads;
};

Store& store() {
    // Never destroyed: plug-ins may read properties from their own static
    // destructors, which can run after ours.
    static Store* s = new Store;
    return *s;
}

// dst must have room for PROPERTY_VALUE_MAX bytes. Longer text, such as an oversized default, is
// cut to one byte less so the terminator fits.
void copyBounded(char* dst, const char* src) {
    size_t n = strnlen(src, PROPERTY_VALUE_MAX - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

int64_t getInteger(const char* key, int64_t lower, int64_t upper, int64_t defaultValue) {
    char buf[PROPERTY_VALUE_MAX];
    if (property_get(key, buf, "") <= 0) {
        return defaultValue;
    }
    // strtoll reports overflow through errno and does not clear it on success, so it is zeroed
    // first; the caller's value is restored below.
    int savedErrno = errno;
    errno = 0;
    char* end = nullptr;
    // Base 0 follows the prefix: "0x10" is 16, "010" is 8.
    long long v = strtoll(buf, &end, 0);
    // end == buf means no digits; a leftover character refuses text such as "12ms" whole instead
    // of taking 12.
    bool bad = errno == ERANGE || end == buf || *end != '\0' || v < lower || v > upper;
    errno = savedErrno;
    return bad ? defaultValue : static_cast<int64_t>(v);
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    if (value == nullptr) {
        return -1;
    }
    if (key != nullptr) {
        Store& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        // Counted before the lookup, so reads of unset keys show up as well.
        ++s.reads[key];
        auto it = s.values.find(key);
        // A stored empty string counts as unset and yields the default.
        if (it != s.values.end() && !it->second.empty()) {
            copyBounded(value, it->second.c_str());
            return static_cast<int>(strlen(value));
        }
    }
    copyBounded(value, default_value != nullptr ? default_value : "");
    return static_cast<int>(strlen(value));
}

extern "C" int32_t property_get_int32(const char* key, int32_t default_value) {
    return static_cast<int32_t>(getInteger(key, INT32_MIN, INT32_MAX, default_value));
}

extern "C" int64_t property_get_int64(const char* key, int64_t default_value) {
    return getInteger(key, INT64_MIN, INT64_MAX, default_value);
}

extern "C" int8_t property_get_bool(const char* key, int8_t default_value) {
    char buf[PROPERTY_VALUE_MAX];
    if (property_get(key, buf, "") <= 0) {
        return default_value;
    }
    static const char* const kTrue[] = {"1", "y", "yes", "on", "true"};
    static const char* const kFalse[] = {"0", "n", "no", "off", "false"};
    for (const char* t : kTrue) {
        if (strcmp(buf, t) == 0) return 1;
    }
    for (const char* f : kFalse) {
        if (strcmp(buf, f) == 0) return 0;
    }
    // Matching is exact and case-sensitive, so "TRUE" or "2" ends here.
    return default_value;
}

extern "C" int property_set(const char* key, const char* value) {
    if (key == nullptr) {
        return -1;
    }
    if (value == nullptr) {
        value = "";
    }
    // The longest accepted value is PROPERTY_VALUE_MAX - 1 bytes, so property_get never has to
    // shorten a stored one.
    if (strnlen(value, PROPERTY_VALUE_MAX) >= PROPERTY_VALUE_MAX) {
        return -1;
    }
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.values[key] = value;
    return 0;
}

extern "C" void property_clear_all(void) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    // Read counts stay; property_reset_read_counts clears those.
    s.values.clear();
}

extern "C" int property_read_count(const char* key) {
    if (key == nullptr) return 0;
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.reads.find(key);
    return it == s.reads.end() ? 0 : it->second;
}

extern "C" void property_reset_read_counts(void) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.reads.clear();
}

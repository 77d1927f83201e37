// Helpers of the offline base tests: settings readers over sandboxed files
// and small metadata builders.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OffcamTestSupport.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "qvplat/SysPath.h"
#include "utils/JsonUtils.h"

class JsonUtilsTestPeer {
public:
    static JsonUtils make() { return JsonUtils(); }
};

namespace offtest {

// A settings reader parsed under a root of its own (content null: no file).
struct RootedReader {
    explicit RootedReader(const char* content)
        : root(offcamtest::makeSettingsRoot(content, "qv_offcam")), reader(build(root.path())) {}

    static JsonUtils build(const std::string& dir) {
        struct Guard {
            explicit Guard(const std::string& r) { qvplat::setSysRoot(r); }
            ~Guard() { qvplat::setSysRoot(""); }
        } guard(dir);
        return JsonUtilsTestPeer::make();
    }

    qvtest::TempFolder root;
    JsonUtils reader;
};

using offcamtest::makeMeta;
using offcamtest::tagId;

template <class T>
void set(QvMetadata& m, const char* name, std::vector<T> values) {
    m.update(tagId(name), values.data(), values.size());
}
template <class T>
void set(QvMetadata& m, uint32_t tag, std::vector<T> values) {
    m.update(tag, values.data(), values.size());
}

// The entry's elements, empty when absent.
template <class T>
std::vector<T> get(const QvMetadata& m, uint32_t tag) {
    camera_metadata_ro_entry_t e = m.find(tag);
    std::vector<T> out;
    if (e.count == 0) return out;
    const size_t bytes = e.count * camera_metadata_type_size[e.type];
    out.resize(bytes / sizeof(T));
    std::memcpy(out.data(), e.data.u8, out.size() * sizeof(T));
    return out;
}
template <class T>
std::vector<T> get(const QvMetadata& m, const char* name) {
    return get<T>(m, tagId(name));
}

}  // namespace offtest

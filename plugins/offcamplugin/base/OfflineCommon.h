// Pieces the offline bases share: who is logging, the first image of a
// request, how a metadata write picks its target, and system properties
// latched at first use.
//
// The shared operations take everything they need as arguments, so any
// offline base can call them over its own members.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "MetaRead.h"
#include "QvMetadata.h"
#include "QvaTypes.h"

namespace offcam {

// The node as the log lines name it, and its operation mode.
struct NodeRef {
    const char* instance = "";   // the "[%s]" of the node's lines
    const void* node = nullptr;  // the "[%p]"
    uint32_t operationMode = 0;
};

// An int32 of the container, `absent` when the entry is missing or unusable.
inline int32_t readInt(const std::shared_ptr<QvMetadata>& meta, const char* tag, int32_t absent) {
    int32_t value = absent;
    return qvmeta::readValue(meta, tag, value) ? value : absent;
}

// The first image of the first port, null when there is none.
inline const ImageParams* firstImage(const PortImages& ports) {
    if (ports.empty() || ports.begin()->second.empty()) return nullptr;
    return &ports.begin()->second.front();
}

// The manual raw node: it follows the sensor mode and reports the white level.
inline bool isManualRawNode(uint32_t operationMode, const char* instance) {
    return operationMode == 0x900D && std::strcmp(instance, "BayerRaw2YuvInstance0") == 0;
}

// The container a writer may use: none for a null container, nor for an empty
// one unless the writer fills a container it has just made.
inline QvMetadata* writeTarget(const std::shared_ptr<QvMetadata>& meta, bool allowEmpty = false) {
    QvMetadata* m = meta.get();
    if (m == nullptr || (!allowEmpty && m->isEmpty())) return nullptr;
    return m;
}

// Sets a tag looked up by name: the update's result, -1 for an unknown name.
template <class T>
int updateNamed(QvMetadata& meta, const char* name, const T* data, size_t count) {
    uint32_t tag = 0;
    if (QvMetadata::getTagFromName(name, &tag) != 0) return -1;
    return meta.update(tag, data, count);
}

// An int32 system property read once, by the first caller, and kept.
class LatchedProperty {
public:
    constexpr LatchedProperty(const char* key, int32_t defaultValue)
        : mKey(key), mDefault(defaultValue) {}

    int32_t get();
    // Tests: the next get() reads the property again.
    void resetForTest();

private:
    const char* mKey;
    int32_t mDefault;
    std::mutex mLock;
    std::atomic<bool> mRead{false};
    std::atomic<int32_t> mValue{0};
};

// "persist.vendor.algoengine.postproc.aicam" (default -1).
LatchedProperty& aiCameraProperty();
// "persist.vendor.camlog.readback" (default 0): above 0 runs the simulations,
// 2 dumps, any other value reads back.
LatchedProperty& readbackProperty();

// vsnprintf into out (size bytes) that answers whether the whole text fit:
// the names and paths the offline bases make are refused rather than cut.
bool formatFits(char* out, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Closes a loaded library (a null handle is left); a failure is logged.
void closeLibrary(void* handle);

}  // namespace offcam

/*
 * Looks the tag up first to learn its stored type, then has qvmeta::readValue fill a uint8_t for a
 * byte entry and an int32_t otherwise.
 */
#include "offcamplugin/base/OfflineAppModule.h"

#include "MetaRead.h"
#include "QvMetadata.h"

namespace offcam {

int32_t readAppModule(const QvMetadata* meta) {
    constexpr const char* kAppModuleTag = "velora.app.module";
    if (meta == nullptr) return 0;
    const camera_metadata_ro_entry_t entry = meta->find(kAppModuleTag);
    if (entry.count > 0 && entry.type == TYPE_BYTE) {
        uint8_t value = 0;
        return qvmeta::readValue(meta, kAppModuleTag, value) ? value : 0;
    }
    // An absent or empty entry also lands here, so a failed read must give 0.
    int32_t value = 0;
    return qvmeta::readValue(meta, kAppModuleTag, value) ? value : 0;
}

}  // namespace offcam

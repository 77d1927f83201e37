// The host's tag registry: every Android and vendor tag the plug-ins read or
// write, with its id, type and element count. Names are never created on the
// fly; a name outside the table is unknown.
#ifndef QV_HOST_QVTAGS_H
#define QV_HOST_QVTAGS_H

#include <cstddef>
#include <cstdint>

#include <system/camera_metadata.h>

// Android tags the plug-ins address by id (section << 16 | index).
constexpr uint32_t ANDROID_CONTROL_AE_COMPENSATION_STEP = 0x10016;
constexpr uint32_t ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST = 0x10028;
constexpr uint32_t ANDROID_CONTROL_ZOOM_RATIO = 0x1002F;
constexpr uint32_t ANDROID_FLASH_MODE = 0x40002;
constexpr uint32_t ANDROID_JPEG_ORIENTATION = 0x70003;
constexpr uint32_t ANDROID_SCALER_CROP_REGION = 0xD0000;
constexpr uint32_t ANDROID_SENSOR_SENSITIVITY = 0xE0002;
constexpr uint32_t ANDROID_SENSOR_TIMESTAMP = 0xE0010;
constexpr uint32_t ANDROID_SENSOR_DYNAMIC_WHITE_LEVEL = 0xE001D;
constexpr uint32_t ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE = 0xF0000;
constexpr uint32_t ANDROID_STATISTICS_LENS_SHADING_MAP = 0x11000B;
constexpr uint32_t ANDROID_DISTORTION_CORRECTION_MODE = 0x1B0000;

// Vendor tag ids start here.
constexpr uint32_t QV_VENDOR_TAG_START = 0x80000000u;

struct QvTagInfo {
    const char* name;
    uint32_t id;
    uint8_t type;    // TYPE_*
    uint32_t count;  // elements the tag carries; 0 when not fixed (lists, strings, records of the sender's size)
};

// Null when the name or id is unknown.
const QvTagInfo* qvFindTagInfo(const char* name);
const QvTagInfo* qvFindTagInfoById(uint32_t id);

// The built-in table.
const QvTagInfo* qvTagTable(size_t* count);

// Test support. qvRegisterTestTag adds a tag (fails, non-zero, when the name
// or id is known or the type is invalid); qvUnregisterTestTag removes an added
// tag or hides a built-in one, so lookups of it fail; qvResetTestTags undoes
// both. The info of an added tag stays valid until it is removed.
int qvRegisterTestTag(const char* name, uint32_t id, uint8_t type, uint32_t count);
int qvUnregisterTestTag(const char* name);
void qvResetTestTags();

#endif  // QV_HOST_QVTAGS_H

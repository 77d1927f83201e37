// The host's map from tag indexes to vendor tag ids. Each index stands for a
// registered tag name; the id is the registry's, so an index and its name
// always meet at the same tag.
#pragma once

#include <cstdint>

#include "qvalgo2/ProviderManager.h"

enum META_TAG_INDEX : int32_t {
    COM_VELORA_SESSIONPARAMS_CLIENTNAME = 27,
    COM_VELORA_SESSIONPARAMS_STYLIZATIONTYPE = 28,
    VELORA_BEAUTY_SKINSMOOTHRATIO = 61,
    VELORA_DEVICE_ORIENTATION = 105,
    VELORA_FD_QVFDRAWSNAPSHOTPARAM = 108,
    VELORA_BEAUTY_BEAUTYMODE = 115,
    COM_QTI_SENSORBPS_GAIN = 116,
    VELORA_FLASH_MODE = 117,
    VELORA_FD_QVFDPREVIEWBEAUTYPARAM = 120,
    VELORA_FD_QVFDJYFACEALIGNBEAUTYPARAM = 123,
    VELORA_BEAUTY_AIBEAUTY = 124,
    VELORA_BEAUTY_AISCENEDETECTED = 125,
    VELORA_BEAUTY_WHITENRATIO = 127,
    VELORA_BEAUTY_TEETHWHITENRATIO = 142,
    VELORA_BEAUTY_MAKEUPGENDER = 145,
    VELORA_BEAUTY_REMOVENEVUS = 146,
    COM_VELORA_CAMERA_METADATA_STATUS = 154,
};

class QV_HOST_API MetaTagWrapper {
public:
    static constexpr uint32_t kUnknownTag = 0xFFFFFFFFu;

    static MetaTagWrapper* getInstance();

    // The tag id of the index, or kUnknownTag.
    uint32_t operator()(const META_TAG_INDEX& index) const;

    // The registered name behind an index; null when it has none.
    static const char* nameOf(int32_t index);

    // Test support: while set, the index answers kUnknownTag. Lookups of
    // each index are counted; resetTestOverrides also clears the counts.
    static void setUnknownForTest(int32_t index, bool unknown);
    static int lookupCount(int32_t index);
    static void resetTestOverrides();

private:
    MetaTagWrapper() = default;
};

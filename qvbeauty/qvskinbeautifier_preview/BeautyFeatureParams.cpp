// The feature table's constant rows and its per-frame read from the metadata,
// with the video-call rule.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cutils/properties.h>

#include "BeautyFeature.h"
#include "BeautyMetaIndex.h"
#include "SkinBeautifierPreviewPlugin.h"

namespace {

// Builds an enabled row from positional columns. Most are plain int32_t, so swapped arguments
// would compile without complaint.
constexpr BeautyFeatureInfo row(const char* name, int32_t value, int32_t lastValue, uint8_t bipolar,
                                int32_t modeMask, int32_t engineFlag, int32_t tagIndex) {
    BeautyFeatureInfo r;
    r.name = name;
    r.enabled = 1;
    r.value = value;
    r.lastValue = lastValue;
    r.bipolar = bipolar;
    r.modeMask = modeMask;
    r.engineFlag = engineFlag;
    r.tagIndex = tagIndex;
    return r;
}

constexpr const char* kVideoCallClient = "com.tencent.mm";
constexpr const char* kSkinSmoothTag = "velora.beauty.skinSmoothRatio";

// "velora.beauty." and the row name.
struct TagName {
    // The prefix takes 14 characters, leaving room for a name of 81 and the NUL; snprintf cuts a
    // longer one.
    char text[96];
    explicit TagName(const char* name) { snprintf(text, sizeof(text), "velora.beauty.%s", name); }
};

// Only the exact text "true" counts. A property set to "1" reads as false, and so does a default
// of "0".
bool isTrue(const char* key, const char* def) {
    char value[PROP_VALUE_MAX];
    property_get(key, value, def);
    return strcmp(value, "true") == 0;
}

// atoi's answers for ordinary text, without its undefined behaviour out of
// range: the value saturates.
int32_t levelOf(const char* text) {
    // errno is cleared so that ERANGE can only come from this strtol(), and the caller's value is
    // put back at the end.
    int savedErrno = errno;
    errno = 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    // Text that does not start with a number gives 0, as atoi() does.
    if (end == text) v = 0;
    // Where long has 64 bits, "3000000000" parses without ERANGE and is caught by the INT_MAX
    // test; where it has 32 bits, ERANGE catches it. Both give 2147483647.
    if (errno == ERANGE || v > INT_MAX) v = v < 0 ? INT_MIN : INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    errno = savedErrno;
    return static_cast<int32_t>(v);
}

}  // namespace

// The columns after the name are value, lastValue, bipolar, modeMask, engineFlag and tagIndex. A
// mask of 511 covers modes 0 to 8, 247 covers 0 to 7 without 3, and 904 (512 + 256 + 128 + 8)
// covers 3, 7, 8 and 9. The first and last sliders share a name and tag but differ in mask and
// engine flag, so the name alone does not identify a row. The fixed rows carry their working
// values here, since the metadata read does not touch them.
BeautyFeatureParams::BeautyFeatureParams()
    : beautyMode(row("beautyMode", 0, -1, 0, 0, -1, 0)),
      sliders{
          row("skinSmoothRatio", 0, -1, 0, 511, 1, 61),
          row("whitenRatio", 0, -1, 0, 255, 10, 127),
          row("stereoPerceptionRatio", 0, -1, 0, 255, 112, 128),
          row("eyeBrowDyeRatio", 0, -1, 0, 127, 114, 129),
          row("slimFaceRatio", 0, -1, 0, 255, 201, 130),
          row("headNarrowRatio", 0, -1, 0, 127, 202, 131),
          row("hairPuffyRatio", 0, -1, 0, 63, 203, 132),
          row("enlargeEyeRatio", 0, -1, 0, 255, 204, 133),
          row("noseRatio", 0, -1, 1, 255, 205, 134),
          row("noseTipRatio", 0, -1, 1, 63, 206, 135),
          row("templeRatio", 0, -1, 1, 63, 207, 136),
          row("cheekBoneRatio", 0, -1, 1, 63, 208, 137),
          row("jawRatio", 0, -1, 1, 63, 209, 138),
          row("chinRatio", 0, -1, 1, 63, 210, 139),
          row("lipsRatio", 0, -1, 1, 63, 211, 140),
          row("hairlineRatio", 0, -1, 1, 511, 212, 141),
          row("teethWhitenRatio", 0, -1, 0, 127, 108, 142),
          row("skinSmoothRatio", 0, -1, 0, 904, 400, 61),
      },
      fixed{
          row("BrightEye", 40, -1, 0, 3, 9, 0),
          row("Spotless", 100, -1, 0, 247, 0, 0),
          row("ColorToneAlpha", 100, -1, 0, 3, 14, 0),
      },
      makeup{
          row("makeupGender", 0, -1, 0, 0, 500, 145),
          row("removeNevus", 0, -1, 0, 0, 8, 146),
          row("aiBeauty", 0, -1, 0, 0, -1, 124),
      },
      beautyStyle(row("beautyStyle", 0, 0, 0, 115, -1, 118)),
      style{
          row("beautyStyleLevel", 0, -1, 0, 115, 114, 143),
          row("filterAlphaRatio", 0, -1, 0, 67, -1, 144),
      },
      portraitbeautyMode(row("portraitbeautyMode", 0, -1, 0, 0, -1, 150)),
      aiSceneDetected(row("aiSceneDetected", -1, -1, 0, 0, -1, 125)) {}

// Refreshes the table and returns whether a slider, aiBeauty or a detected scene asks for beauty
// work. The order matters: the video-call decision comes first because it can replace the
// smoothing level, and the sliders come before the scene because the override sets beautyMode to
// 2, which suppresses the scene. Rows that cannot be read either keep their earlier value or fall
// back, depending on the group.
bool SkinBeautifierPreviewPlugin::GetBeautyFeatureParams(std::shared_ptr<QvMetadata> metadata) {
    constexpr uint32_t G = qvdebug::kGroupPlugin;
    BeautyFeatureParams& p = m_beautyParams;
    // Stays -1 outside operation mode 0, which fails the 0 to 100 test and keeps the override off.
    int32_t level = -1;
    bool videoCallBeauty = false;

    if (m_operationMode == 0) {
        m_isWechatVideo = 0;
        bool isWechat = false;
        const camera_metadata_ro_entry_t client = beautymeta::find(metadata, COM_VELORA_SESSIONPARAMS_CLIENTNAME);
        if (client.count > 0 && client.type == TYPE_BYTE && client.data.u8 != nullptr) {
            // The text need not end in a NUL: compare and print within the entry.
            size_t n = client.count;
            // One trailing NUL is dropped, so the 14-character client name matches whether the
            // entry holds 14 or 15 bytes.
            if (client.data.u8[n - 1] == '\0') --n;
            isWechat = n == strlen(kVideoCallClient) && memcmp(client.data.u8, kVideoCallClient, n) == 0;
            QVLOGI(G, "clientName = %.*s", static_cast<int>(n), reinterpret_cast<const char*>(client.data.u8));
        } else {
            QVLOGW(G, "Get com.velora.sessionparams.clientName failed!");
        }
        // A height of 720 or less counts as a video call by itself; a larger one needs the
        // property.
        const bool isVideoCall = isTrue("persist.vendor.vcb.video", "false") || m_format.height < 721;
        m_isWechatVideo = isWechat && isVideoCall ? 1 : 0;
        QVLOGI(G, "m_format.width = %d, m_format.height = %d, isWechat = %d, isVideoCall = %d, m_isWechatVideo = %d",
               static_cast<int>(m_format.width), static_cast<int>(m_format.height), isWechat ? 1 : 0,
               isVideoCall ? 1 : 0, m_isWechatVideo);
        char text[PROP_VALUE_MAX];
        property_get("persist.vendor.beauty.level", text, "30");
        level = levelOf(text);
        videoCallBeauty = isTrue("persist.vendor.vcb.enable", "0");
        QVLOGI(G, "beauty level = %d,m_isWechatVideo = %d,isVideoCallBeautyEnable = %d", level, m_isWechatVideo,
               videoCallBeauty ? 1 : 0);
        // The level goes into the metadata before the sliders are read, so later reads of this tag
        // find it instead of the application's value.
        if (m_isWechatVideo != 0 && videoCallBeauty && m_isFrontCamera != 0 && metadata != nullptr) {
            uint32_t tag = 0;
            if (QvMetadata::getTagFromName(kSkinSmoothTag, &tag) == 0) metadata->update(tag, &level, 1);
        }
    }

    int32_t mode = 0;
    if (beautymeta::readValue(metadata, VELORA_BEAUTY_BEAUTYMODE, mode)) {
        p.beautyMode.value = mode;
        QVLOGI(G, "GetMetaData [velora.beauty.beautyMode] beauty type = %d", mode);
    } else {
        // The mode falls back to 0 rather than keeping the one from an earlier call.
        p.beautyMode.value = 0;
        QVLOGW(G, "GetMetaData [velora.beauty.beautyMode] Failed!");
    }

    // Outside module 2 on the rear camera the row is not touched and keeps its last value.
    if (m_appModule == 2 && m_isFrontCamera == 0) {
        uint8_t style = 0;
        if (beautymeta::readValue(metadata, COM_VELORA_SESSIONPARAMS_STYLIZATIONTYPE, style)) {
            p.portraitbeautyMode.value = style;
            QVLOGI(G, "GetMetaData [com.velora.sessionparams.stylizationType] rearportrait beauty value = %d",
                   static_cast<int>(style));
        } else {
            p.portraitbeautyMode.value = -1;
            QVLOGW(G, "GetMetaData [com.velora.sessionparams.stylizationType] Failed!");
        }
    }

    if (m_isFrontCamera != 0) {
        // Bounded by the array size as well as the stored count. A row whose tag is missing keeps
        // its earlier value.
        for (int i = 0; i < p.makeupCount && i < kBeautyMakeupCount; ++i) {
            BeautyFeatureInfo& r = p.makeup[i];
            if (r.enabled == 0) continue;
            TagName name(r.name);
            uint8_t v = 0;
            if (beautymeta::readValue(metadata, r.tagIndex, v)) {
                r.value = v;
                QVLOGI(G, "Get Metadata Value TagName: %s, Value: %d", name.text, r.value);
            } else {
                QVLOGI(G, "Get Metadata Failed! TagName: %s", name.text);
            }
        }
    }
    // Placed after the loop so that module 1 ends with makeupGender 0 whatever the metadata held.
    if (m_appModule == 1) p.makeup[0].value = 0;

    bool active = false;
    // Only the slider reads use this helper, which also raises the node's flag; aiBeauty and the
    // scene affect the return value alone. The flag is raised here but not lowered.
    auto markActive = [&] {
        active = true;
        if (m_pNodeInstance != nullptr) m_pNodeInstance->m_beautyActive = true;
    };
    if (m_isFrontCamera != 0) {
        const bool override = m_isWechatVideo != 0 && videoCallBeauty && level >= 0 && level <= 100;
        // Stops before the last row, which belongs to the rear camera. It has the same name as the
        // first, so the override below would otherwise set it too.
        for (int i = 0; i < p.sliderCount - 1 && i < kBeautySliderCount; ++i) {
            BeautyFeatureInfo& r = p.sliders[i];
            if (r.enabled == 0) continue;
            int32_t v = 0;
            // An unreadable slider keeps its old value and does not count towards active, even if
            // that value is not zero.
            if (!beautymeta::readValue(metadata, r.tagIndex, v)) {
                QVLOGI(G, "Get Metadata Failed! TagName: %s", TagName(r.name).text);
                continue;
            }
            // Under the override only the smoothing row changes, and beautyMode becomes 2 in place
            // of the mode read above. With level 30 the row becomes 30 and marks beauty active;
            // with level 0 the mode is still 2 but the row marks nothing. The other sliders ignore
            // the metadata value and keep what they held.
            if (override) {
                if (strcmp(r.name, "skinSmoothRatio") == 0) {
                    r.value = level;
                    p.beautyMode.value = 2;
                }
            } else {
                r.value = v;
            }
            QVLOGI(G, "Get Metadata Value TagName: %s, Value: %d", r.name, r.value);
            if (r.value != 0) markActive();
        }
    } else {
        BeautyFeatureInfo& r = p.sliders[kRearSkinSmoothRow];
        int32_t v = 0;
        if (beautymeta::readValue(metadata, VELORA_BEAUTY_SKINSMOOTHRATIO, v)) {
            r.value = v;
            QVLOGI(G, "Get Metadata Value TagName: %s, Value: %d", r.name, r.value);
            // Module 0 needs at least 16: a value of 15 is stored but does not activate beauty,
            // while in another module a value of 1 does.
            if (m_appModule == 0 ? r.value >= 16 : r.value != 0) markActive();
        } else {
            QVLOGW(G, "GetMetaData rearmode or unfoldmode slider Failed!");
        }
    }

    // The makeup loop has already read this row for the front camera. This read serves both
    // cameras and, unlike the loop, clears the value when the tag is missing.
    BeautyFeatureInfo& ai = p.makeup[2];
    uint8_t aiBeauty = 0;
    if (beautymeta::readValue(metadata, VELORA_BEAUTY_AIBEAUTY, aiBeauty)) {
        ai.value = aiBeauty;
        QVLOGI(G, "Get Metadata Value TagName: %s, Value: %d", ai.name, ai.value);
        if (ai.value != 0) {
            active = true;
        } else {
            QVLOGI(G, "Set Metadata %s to 0", ai.name);
        }
    } else {
        ai.value = 0;
        QVLOGI(G, "Get Metadata Failed! TagName: %s", ai.name);
    }

    // -1 stands for no scene. It is stored when the tag is missing, on the rear camera, in module
    // 1 and in beauty mode 2, so a scene from an earlier call does not linger.
    BeautyFeatureInfo& scene = p.aiSceneDetected;
    int32_t sceneValue = 0;
    if (!beautymeta::readValue(metadata, VELORA_BEAUTY_AISCENEDETECTED, sceneValue)) {
        scene.value = -1;
        QVLOGI(G, "Get Metadata Failed! TagName: %s", scene.name);
    } else if (m_isFrontCamera == 0) {
        scene.value = -1;
        QVLOGI(G, "!m_isFrontCamera TagName: %s", scene.name);
    } else {
        scene.value = sceneValue;
        QVLOGI(G, "Get Metadata Value TagName: %s, Value: %d", scene.name, scene.value);
        // Tests the mode after the slider loop, so a mode of 2 set by the video-call override
        // drops the scene as well.
        if (m_appModule == 1 || p.beautyMode.value == 2) {
            scene.value = -1;
            QVLOGI(G, "Set Metadata %s to -1", scene.name);
        }
        // Compares with -1 rather than 0, so scene 0 also counts as detected.
        if (scene.value != -1) active = true;
    }
    return active;
}

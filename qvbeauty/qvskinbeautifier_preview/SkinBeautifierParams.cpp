// The adapter's per-frame engine parameters: the effect mode, the push of
// what changed in the feature table, the frame record and the orientation.
#include <algorithm>
#include <string_view>

#include "BeautyLog.h"
#include "SkinBeautifier.h"

namespace {

using qvPortraitBeauty::qvParameterFlag;

// Turns the node's feature table into engine calls, holding back rows whose value has not changed
// since the last push. SetFeatureParams derives the effect mode, reloads resources when the mode,
// scene or makeup style differs, and then marks the rows so that they go out again. The row groups
// pass through SetChangedEffectParamsValue, which compares a row's value with its lastValue. That
// memory lives in the table, so a new engine needs the table marked as well. The frame record and
// the orientation code are set by separate calls before the frame is processed.
constexpr int kEffectModeCount = 10;
// Entry m is the bit of effect mode m.
constexpr int32_t kModeMask[kEffectModeCount] = {1 << 0, 1 << 1, 1 << 2, 1 << 3, 1 << 4,
                                                 1 << 5, 1 << 6, 1 << 7, 1 << 8, 1 << 9};
// Effect mode 10, and any mode outside the table: a bit no row carries.
constexpr int32_t kNoTableMask = 1 << kEffectModeCount;

// Equals what effectModeOf returns for module 1 on the rear camera, the one case in which it is
// used.
constexpr int kRearVideoEffectMode = 7;
constexpr int kRearSkinSmoothFlag = 400;

// The range check keeps a bad mode from reading past the table: mode 3 gives 8, while -1 and 10
// both give 1024.
int32_t modeMaskOf(int effectMode) {
    return effectMode >= 0 && effectMode < kEffectModeCount ? kModeMask[effectMode] : kNoTableMask;
}

// A row lists its modes as bits: a modeMask of 0x88 applies in modes 3 and 7 and in no other.
bool appliesIn(const BeautyFeatureInfo& row, int effectMode) {
    const int32_t mask = modeMaskOf(effectMode);
    return (row.modeMask & mask) == mask;
}

// Serves the log lines only. An unlisted flag gives an empty string rather than null, because the
// result goes straight to a %s.
const char* ParameterFlagToString(qvParameterFlag flag) {
    switch (static_cast<int>(flag)) {
        case -1: return "filterAlphaRatio";
        case 0: return "Spotless";
        case 1: return "FaceRetouch";
        case 4: return "LightenPouch";
        case 5: return "Rhytidectomy";
        case 9: return "BrightEye";
        case 10: return "SkinToneMapping";
        case 14: return "ColorToneAlpha";
        case 108: return "TeethWhiten";
        case 112: return "FaceStereoShadow";
        case 114: return "MakeupFilterAlpha";
        case 201: return "FaceLift";
        case 202: return "HeadNarrow";
        case 203: return "FacialRefine_SkullEnhance";
        case 204: return "FacialRefine_EyeZoom";
        case 205: return "FacialRefine_Nose";
        case 206: return "FacialRefine_NoseTip";
        case 207: return "FacialRefine_Temple";
        case 208: return "FacialRefine_CheekBone";
        case 209: return "FacialRefine_Jaw";
        case 210: return "FacialRefine_Chin";
        case 211: return "FacialRefine_MouthSize";
        case 212: return "FacialRefine_HairLine";
        case 218: return "FacialRefine_NoseAlar";
        case 400: return "UniqueSlider";
        case 500: return "Magic_MakeupGender";
        default: return "";
    }
}

// The order of the tests matters: modules 1 and 5 override the table, and module 2 does so only on
// the rear camera with a portrait value of 0 or 1. Everything else uses the beauty mode, except
// that 2 becomes 3 on the rear camera. For example, module 2 on the rear with portrait value 1
// gives mode 10, in which no row applies, whereas the front camera keeps its beauty mode.
int effectModeOf(const BeautyFeatureParams& params, int appModule, bool isFront) {
    const int b = params.beautyMode.value;
    const int p = params.portraitbeautyMode.value;
    if (appModule == 1) return isFront ? 6 : 7;
    if (appModule == 5) return 8;
    if (appModule == 2 && !isFront && p == 0) return 9;
    if (appModule == 2 && !isFront && p == 1) return 10;
    if (!isFront && b == 2) return 3;
    return b;
}

}  // namespace

// Change is judged on the table value, not on the float sent, so a row that stops applying after a
// mode change is only switched off if its lastValue was marked first. When raw is set, reset and
// the effect mode are ignored.
int SkinBeautifier::SetChangedEffectParamsValue(BeautyFeatureInfo& row, bool raw, int effectMode, bool reset) {
    const int32_t v = row.value;
    const auto flag = static_cast<qvParameterFlag>(row.engineFlag);
    float pushed = 0.0f;
    int32_t last = v;
    bool push = row.lastValue != v;
    if (raw) {
        pushed = static_cast<float>(v);
    } else if (reset) {
        // A reset sends 0.0 even for an unchanged value, and leaves -1 behind so that a value of 0
        // or more counts as changed on the next normal push.
        push = true;
        last = -1;
    } else if (appliesIn(row, effectMode)) {
        // Bipolar rows map -100..100 onto 0..1, so -100 gives 0.0, 0 gives 0.5 and 100 gives 1.0.
        // Other rows are percentages: 60 gives 0.6.
        pushed = row.bipolar == 1 ? static_cast<float>((v * 0.5 + 50.0) / 100.0) : static_cast<float>(v / 100.0);
    }  // a row that does not apply is switched off
    if (!push) {
        BEAUTYLOGD("QvBeauty preview: SetFeatureParams Flag[%22s]:%3d, FeatureValue:%d",
                   ParameterFlagToString(flag), row.engineFlag, v);
        return 1;
    }

    row.lastValue = last;
    if (m_pBeautyShotPreviewAlgorithm != nullptr) {
        m_pBeautyShotPreviewAlgorithm->SetEffectParamsValue(flag, pushed);
    }
    BEAUTYLOGD("QvBeauty preview: SetFeatureParams Flag[%22s]:%3d, Value:%f", ParameterFlagToString(flag),
               row.engineFlag, pushed);
    return 0;
}

void SkinBeautifier::SetFeatureParams(BeautyFeatureParams& params, QvFDPreviewBeautyParam& faces, int appModule) {
    BEAUTYLOGD("QvBeauty preview: SkinBeautifier SetFeatureParams");
    const int e = effectModeOf(params, appModule, m_isFront);
    BeautyFeatureInfo& aiScene = params.aiSceneDetected;
    const int ai = aiScene.value;

    // beautyMode.lastValue holds the derived effect mode, not the table's beauty mode: a rear
    // beauty mode of 2 is remembered as 3. Setting it to -1 from outside therefore forces a reload
    // here.
    if (e != params.beautyMode.lastValue || ai != aiScene.lastValue) {
        BEAUTYLOGD("QvBeauty preview: beautyMode: %d, lastBeautyMode: %d, aiEffectMode %d, lastAiEffectMode %d", e,
                   params.beautyMode.lastValue, ai, aiScene.lastValue);
        LoadBeautyResources(e, ai);
        // The rows compare values only and cannot notice a new mode, so they must be marked before
        // the loops below.
        ResetAllParameters(params);
        params.beautyMode.lastValue = e;
        aiScene.lastValue = ai;
    }

    const int s = params.beautyStyle.value;
    if (params.beautyStyle.lastValue != s) {
        BEAUTYLOGD("QvBeauty preview: makeupMode: %d, lastMakeupMode: %d", s, params.beautyStyle.lastValue);
        LoadMakeupResources(e, s, ai);
        ResetAllParameters(params);
        params.beautyStyle.lastValue = s;
    }

    // A detected scene resends every row on every frame.
    if (ai >= 0) ResetAllParameters(params);

    const int sliders = std::clamp(params.sliderCount, 0, kBeautySliderCount);
    for (int i = 0; i < sliders; ++i) {
        BeautyFeatureInfo& row = params.sliders[i];
        // The name is checked for null before the string_view is built, since building one from a
        // null pointer is undefined.
        if (appModule == 1 && !m_isFront && row.engineFlag == kRearSkinSmoothFlag && row.name != nullptr &&
            std::string_view(row.name) == "skinSmoothRatio") {
            // Rear video smooths through the front row as well.
            params.sliders[0].value = row.value;
            // Row 0 normally had its own turn earlier in this loop. This second call reaches the
            // engine only if the copied value differs from the one just recorded.
            SetChangedEffectParamsValue(params.sliders[0], false, kRearVideoEffectMode, false);
        }
        SetChangedEffectParamsValue(row, false, e, false);
    }

    // Comes after the slider loop so that these zeros override any slider push of the same flags.
    // They go out on each frame with a style above 0 and leave the rows' lastValue alone.
    if (s > 0 && m_pBeautyShotPreviewAlgorithm != nullptr) {
        for (qvParameterFlag flag : {qvPortraitBeauty::MakeupFilterAlpha, qvPortraitBeauty::FaceStereoShadow,
                                     qvPortraitBeauty::SkinToneMapping}) {
            m_pBeautyShotPreviewAlgorithm->SetEffectParamsValue(flag, 0.0f);
        }
    }

    // Sent on every call without a change check; a style value of 80 becomes 0.8.
    const float makeupValue = static_cast<float>(params.style[0].value / 100.0);
    if (m_pBeautyShotPreviewAlgorithm != nullptr) m_pBeautyShotPreviewAlgorithm->SetMakeUpValue(makeupValue);
    BEAUTYLOGD("QvBeauty: makeupMode: %d, setmakeupvalue %f", s, makeupValue);

    const int fixed = std::clamp(params.fixedCount, 0, kBeautyFixedCount);
    if (m_beautyActive) {
        m_fixedApplied = true;
        for (int i = 0; i < fixed; ++i) SetChangedEffectParamsValue(params.fixed[i], false, e, false);
    } else if (m_fixedApplied) {
        // The zeros go out once per switch-off, not on every inactive frame. The flag starts out
        // true, so the first inactive frame sends them too.
        m_fixedApplied = false;
        for (int i = 0; i < fixed; ++i) SetChangedEffectParamsValue(params.fixed[i], false, e, true);
    }

    // All but the AI beauty row, which drives no engine parameter.
    const int makeup = std::clamp(params.makeupCount, 0, kBeautyMakeupCount) - 1;
    // Raw rows go out unscaled, 60 as 60.0. An empty makeup table makes the bound -1 and the loop
    // does not run.
    for (int i = 0; i < makeup; ++i) SetChangedEffectParamsValue(params.makeup[i], true, e, false);

    // With no face the call is skipped, so the engine is not sent an empty list. Five faces are
    // cut to the first three in table order.
    if (!m_isFront && appModule != 1 && faces.faceNum >= 1 && m_pBeautyShotPreviewAlgorithm != nullptr) {
        constexpr int kMaxRects = 3;
        qvPortraitBeauty::qvPortraitBeautyRect2f rects[kMaxRects];
        const int n = std::min(faces.faceNum, kMaxRects);
        for (int i = 0; i < n; ++i) {
            const faceroi& f = faces.faceroi[i];
            // Filled by position: the last two values are a width and a height, not the right and
            // bottom edges.
            rects[i] = {f.left, f.top, f.width, f.height};
        }
        m_pBeautyShotPreviewAlgorithm->SetFaceCountRect(static_cast<unsigned long>(n), rects);
    }
}

// Without an engine there is no record to fill, and the call does nothing. Only rear is derived, 1
// for the rear camera; the other fields are copied as they are.
void SkinBeautifier::SetFrameInfo(FrameInfo& info) {
    BEAUTYLOGD("QvBeauty preview: SkinBeautifier SetFrameInfo");
    if (m_pFrameInfo == nullptr) return;
    qvPortraitBeauty::FrameInfo& out = *m_pFrameInfo;
    out.rear = m_isFront ? 0 : 1;
    out.iso = info.iso;
    out.luxIndex = info.luxIndex;
    out.flashTag = info.flashTag;
    out.SoftlightTag = info.SoftlightTag;
    out.expTime = info.expTime;
    out.adrc = info.adrc;
    out.colorTemp = info.colorTemp;
}

// m_isFront must be set before this call, because it selects the code: 90 degrees gives 4 on the
// front camera and 3 on the rear. Any angle not listed, 0 included, takes the default pair.
void SkinBeautifier::SetImageOrientation(int degrees) {
    switch (degrees) {
        case 90: m_imageOrientation = m_isFront ? 4 : 3; break;
        case 180: m_imageOrientation = m_isFront ? 5 : 8; break;
        case 270: m_imageOrientation = m_isFront ? 2 : 1; break;
        default: m_imageOrientation = m_isFront ? 7 : 6; break;
    }
    BEAUTYLOGD("QvBeauty preview: Set image orientation is %d", m_imageOrientation);
}

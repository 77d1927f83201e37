/*
 * Owns the beauty engine and its frame info, and chooses the files the engine works from. Init
 * creates both objects, picks a configuration from the camera side, app module and operation mode,
 * and starts the engine. The Load methods then pass it an effect file or a makeup bundle, relying
 * on the operation mode Init stored. UnInit and the destructor share releaseEngine, which nulls
 * the pointers, so running one after the other frees nothing twice. ResetAllParameters touches
 * only the caller's rows.
 */
#include "SkinBeautifier.h"

#include <algorithm>
#include <cstdio>

#include "BeautyLog.h"
#include "VizeziZED.h"
#include "cameraopt/CameraOptStub.h"

namespace {

constexpr int kDfxModule = 7;
// snprintf cuts a longer path off at 255 characters plus the terminator, so keep the root and file
// names well below that.
constexpr size_t kPathMax = 256;
constexpr const char* kResourceRoot = "/odm/etc/camera/resources/";
constexpr const char* kMakeupFolder = "/odm/etc/camera/resources/fuResources/makeup/";

// Under the resource root.
const char* configFile(bool isFront, int appModule, int operationMode) {
    // On the front camera, operation mode 0 wins over the app module: module 1 with mode 0 still
    // gets the fore_app file. The rear camera ignores the operation mode.
    if (isFront) {
        if (operationMode == 0) return "configs/config_mode_fore_app_2_render.json";
        if (appModule == 1 || appModule == 5) return "configs/config_mode_video_front_2_render.json";
        return "configs/config_mode_fore_default_2_render.json";
    }
    if (appModule == 2) return "configs/config_mode_rear_portrait_retouch.json";
    if (appModule == 1) return "configs/config_mode_video_rear_2_render.json";
    return "configs/config_mode_rear_default.json";
}

// Under the resource root; null when nothing is loaded. A detected AI scene
// wins over the effect mode.
const char* effectFile(int operationMode, int effectMode, int aiScene) {
    // Tested first, so in this mode neither the scene nor the effect mode matters.
    if (operationMode == 0) return "effects/effect_mode_fore_app.json";
    // Only a negative scene means that none was detected. Scene 0 and scenes above 4 still count
    // and give the default effect, so scene 0 with effect mode 9 does not load the vivid portrait
    // file.
    if (aiScene >= 0) {
        switch (aiScene) {
            case 1: return "effects/effect_mode_fore_moistening.json";
            case 2: return "effects/effect_mode_fore_protogenic.json";
            case 3: return "effects/effect_mode_fore_metrosexual.json";
            case 4: return "effects/effect_mode_fore_youth.json";
            default: return "effects/effect_mode_fore_default.json";
        }
    }
    switch (effectMode) {
        case 1:
        case 2: return "effects/effect_mode_fore_default.json";
        case 3: return "effects/effect_mode_rear_default.json";
        case 6:
        case 8: return "effects/effect_mode_video_front.json";
        case 7: return "effects/effect_mode_video_rear.json";
        case 9: return "effects/effect_mode_rear_portrait_vivid_retouch.json";
        case 10: return "effects/effect_mode_rear_portrait_classical_retouch.json";
        // Effect modes without a file, such as 0, 4 and 5, end here.
        default: return nullptr;
    }
}

void resetRows(BeautyFeatureInfo* rows, int count) {
    // A count of zero or less resets nothing, which ResetAllParameters relies on for an empty
    // makeup list.
    for (int i = 0; i < count; ++i) rows[i].lastValue = -1;
}

}  // namespace

SkinBeautifier::SkinBeautifier() { BEAUTYLOGD("QvBeauty preview: SkinBeautifier construct"); }

SkinBeautifier::~SkinBeautifier() {
    BEAUTYLOGD("QvBeauty preview: SkinBeautifier destruct");
    double start = GetCurrentSecondValue();
    // After UnInit both pointers are already null, and this only logs.
    releaseEngine();
    BEAUTYLOGD("QvBeauty preview: destroy cost time: %f", GetCurrentSecondValue() - start);
}

double SkinBeautifier::GetCurrentSecondValue() {
    return cameraopt::CameraOptStub::getInstance()->TimeMeter_getCurrentTimeHighPrecision();
}

// Returns 0 once the engine runs and 1 when it fails to start. The engine's own error code goes to
// the report and not to the caller.
int SkinBeautifier::Init(bool isFront, int appModule, int operationMode) {
    double start = GetCurrentSecondValue();
    // Kept because LoadBeautyResources picks its effect file by it later.
    m_operationMode = operationMode;
    m_pBeautyShotPreviewAlgorithm = new qvPortraitBeauty::qvRealityImagePreview();
    if (m_pFrameInfo == nullptr) {
        m_pFrameInfo = new qvPortraitBeauty::FrameInfo();
    } else {
        *m_pFrameInfo = qvPortraitBeauty::FrameInfo();  // left by a failed start
    }
    char config[kPathMax];
    // A rear camera with app module 0, for example, gets
    // /odm/etc/camera/resources/configs/config_mode_rear_default.json.
    snprintf(config, sizeof(config), "%s%s", kResourceRoot, configFile(isFront, appModule, m_operationMode));
    // The resource root and the configuration file are handed over before Initialize, which starts
    // the engine with them.
    m_pBeautyShotPreviewAlgorithm->SetResourcesPath(kResourceRoot);
    m_pBeautyShotPreviewAlgorithm->SetConfigFile(config);
    int result = m_pBeautyShotPreviewAlgorithm->Initialize();
    if (result != 0) {
        // A failed engine is torn down at once, and the null pointer makes the Load methods skip
        // their engine calls. The frame info stays allocated for the next Init, which resets it.
        m_pBeautyShotPreviewAlgorithm->Release();
        delete m_pBeautyShotPreviewAlgorithm;
        m_pBeautyShotPreviewAlgorithm = nullptr;
        BEAUTYLOGD("QvBeauty preview: m_pBeautyShotPreviewAlgorithm init fail!");
        VizeziZED::ReportToDFX(result, kDfxModule);
        return 1;
    }
    m_isInitialized = true;
    BEAUTYLOGD("QvBeauty preview: m_pBeautyShotPreviewAlgorithm init success!");
    BEAUTYLOGD("QvBeauty preview: init cost time: %f", GetCurrentSecondValue() - start);
    return 0;
}

// Frees each object on its own, since after a failed Init the frame info exists without an engine.
void SkinBeautifier::releaseEngine() {
    if (m_pBeautyShotPreviewAlgorithm != nullptr) {
        // Release has to come before delete, while the engine object still exists.
        m_pBeautyShotPreviewAlgorithm->Release();
        delete m_pBeautyShotPreviewAlgorithm;
        m_pBeautyShotPreviewAlgorithm = nullptr;
    } else {
        BEAUTYLOGD("QvBeauty preview: SkinBeautifier destruct fail! m_pBeautyShotPreviewAlgorithm is NULL");
    }
    if (m_pFrameInfo != nullptr) {
        delete m_pFrameInfo;
        m_pFrameInfo = nullptr;
    } else {
        BEAUTYLOGD("QvBeauty preview: SkinBeautifier destruct fail! m_pFrameInfo is NULL");
    }
}

// Does the destructor's work but leaves the object usable: a later Init builds a new engine and
// frame info.
void SkinBeautifier::UnInit() {
    BEAUTYLOGD("QvBeauty preview: SkinBeautifier destruct in Uninit");
    double start = GetCurrentSecondValue();
    releaseEngine();
    m_isInitialized = false;
    BEAUTYLOGD("QvBeauty preview: uninit cost time: %f", GetCurrentSecondValue() - start);
}

void SkinBeautifier::LoadBeautyResources(int effectMode, int aiScene) {
    // Starts empty, so the log shows [] when the modes select no effect.
    char path[kPathMax] = "";
    const char* name = effectFile(m_operationMode, effectMode, aiScene);
    if (name != nullptr) snprintf(path, sizeof(path), "%s%s", kResourceRoot, name);
    // effectFile always has a name for operation mode 0, so only the engine pointer needs a check
    // here.
    if (m_operationMode == 0) {
        if (m_pBeautyShotPreviewAlgorithm != nullptr) {
            m_pBeautyShotPreviewAlgorithm->LoadEffectConfig(qvPortraitBeauty::QV_EFFECT_FLAG_DEFAULT, path);
        }
        BEAUTYLOGD("QvBeauty preview: third path LoadEffectConfig path is [%s]", path);
        return;
    }
    // Without a file for these modes the engine is not called at all, so it never receives an
    // empty path.
    if (name != nullptr && m_pBeautyShotPreviewAlgorithm != nullptr) {
        m_pBeautyShotPreviewAlgorithm->LoadEffectConfig(qvPortraitBeauty::QV_EFFECT_FLAG_DEFAULT, path);
    }
    BEAUTYLOGD("QvBeauty preview: LoadEffectConfig path is [%s]", path);
}

void SkinBeautifier::LoadMakeupResources(int effectMode, int makeupMode, int aiScene) {
    // Makeup 0 means no makeup: the plain beauty effect is loaded instead, and only this case uses
    // effectMode and aiScene.
    if (makeupMode == 0) {
        LoadBeautyResources(effectMode, aiScene);
    } else {
        BEAUTYLOGD("QvBeauty preview: makeupmode %d", makeupMode);
        // Values outside 1 to 12 are only logged. The check also keeps the remainder below from
        // turning a stray value into a valid makeup.
        if (makeupMode >= 1 && makeupMode <= 12 && m_pBeautyShotPreviewAlgorithm != nullptr) {
            // Rotates 1 to 12 onto the engine's values 0 to 11, each used once: 1 gives 6, 6 gives
            // 11, 7 wraps to 0 and 12 gives 5.
            m_pBeautyShotPreviewAlgorithm->LoadMakeUpBundle(
                static_cast<qvPortraitBeauty::qvMakeupMode>((makeupMode + 5) % 12), kMakeupFolder);
        }
    }
    BEAUTYLOGD("QvBeauty preview: Load makeup resources mode is [%d]", makeupMode);
}

// Sets lastValue to -1 in the rows of all four lists and leaves their other fields alone.
void SkinBeautifier::ResetAllParameters(BeautyFeatureParams& params) {
    // Each count is capped at its list's constant, so a count that is too large cannot run past
    // the rows.
    resetRows(params.sliders, std::min(params.sliderCount, kBeautySliderCount));
    resetRows(params.fixed, std::min(params.fixedCount, kBeautyFixedCount));
    // The AI beauty row drives no engine parameter and keeps its state.
    resetRows(params.makeup, std::min(params.makeupCount, kBeautyMakeupCount) - 1);
    // The style rows are reset in full, unlike the makeup rows, where a count of 3 resets rows 0
    // and 1 and a count of 0 resets none.
    resetRows(params.style, std::min(params.styleCount, kBeautyStyleCount));
    BEAUTYLOGD("QvBeauty preview: ResetAllParameters");
}

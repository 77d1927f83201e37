// The node: construction, initialisation, the per-frame enable decision, the
// engine start thread's entry, the idle release and the destruction.
#include "SkinBeautifierPreviewPlugin.h"

#include <cstring>
#include <vector>

#include <cutils/properties.h>

#include "BeautyLog.h"
#include "BeautyMetaIndex.h"
#include "MetaRead.h"
#include "QvMetadata.h"

// Carries the node from initialize to destruction and decides for each frame whether it is
// enabled. initialize builds the adapter and starts a front engine at once, while a rear engine is
// started from the frame path on a thread that enters at InitBeautyAlgo. isEnabled reads the
// settings through GetAlgoParams, which can reuse the previous answers, and releases a rear engine
// that has become idle. m_InitFinish and m_isAlgoReady together tell whether the engine may be
// used. The start thread must be joined before the adapter is deleted, as it works on that
// adapter.
int gQvBeautyEnabled = property_get_int32("persist.vendor.camera.qvbeauty.enabled", 1);
std::mutex gSkinBeautifierMutex;
int (*gSkinBeautifierThreadCreate)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) = pthread_create;
int (*gSkinBeautifierThreadJoin)(pthread_t, void**) = pthread_join;

namespace {

constexpr uint32_t G = qvdebug::kGroupPlugin;
constexpr uint32_t kGroupStatus = qvdebug::kGroupOffline;

// The adapter gives modules 1, 2 and 5 effect modes of their own; 3, 7 and the default 0 follow
// the table's beauty mode.
int appModuleOf(uint32_t operationMode) {
    switch (operationMode) {
        case 0x8002: return 2;
        case 0x8009: return 5;
        case 0x800A: return 3;
        case 0x8019: return 1;
        case 0x9005: return 7;
        default: return 0;
    }
}

// Any id not listed counts as rear, and so gets the threaded engine start and the face requirement
// in isEnabled.
bool isFrontCameraId(uint32_t id) { return id == 17 || id == 18 || id == 771; }

}  // namespace

SkinBeautifierPreviewPlugin::SkinBeautifierPreviewPlugin() = default;

SkinBeautifierPreviewPlugin::~SkinBeautifierPreviewPlugin() {
    // A rear start still running holds the adapter: wait for it, before the
    // lock, which the host may need meanwhile for the other nodes.
    if (m_initThread != 0) {
        gSkinBeautifierThreadJoin(m_initThread, nullptr);
        m_initThread = 0;
    }
    releaseAdapter();
}

// Callers join the start thread first. With no adapter the delete does nothing, so a first
// initialize can come through here too.
void SkinBeautifierPreviewPlugin::releaseAdapter() {
    // The adapter's destruction releases its engine, which must not meet
    // another node's engine calls.
    std::lock_guard<std::mutex> guard(gSkinBeautifierMutex);
    delete m_pNodeInstance;
    m_pNodeInstance = nullptr;
}

// Joins, releases and resets before it configures, so that a reused node starts from fresh state.
// It returns 0 even when the front engine fails to start: m_InitFinish then stays 0 and
// processBuffer copies the frames.
int SkinBeautifierPreviewPlugin::initialize(CreateInfo* createInfo, QvaNodeInterface nodeInterface) {
    // A second initialize must not leave a start thread writing readiness
    // for an adapter that is about to go.
    if (m_initThread != 0) {
        gSkinBeautifierThreadJoin(m_initThread, nullptr);
    }
    releaseAdapter();

    m_format = QvaFrameInfo{};
    m_lastBeautyWanted = 0;
    m_lastBeautyActive = false;
    m_InitFinish = 0;
    m_isAlgoReady.store(0, std::memory_order_release);
    m_isWechatVideo = 0;
    m_orientation = 0;
    m_enableMasterLivePhoto = 0;
    m_isFrontCamera = 0;
    m_initThread = 0;
    m_pNodeInstance = nullptr;
    for (int i = 0; i < m_beautyParams.sliderCount && i < kBeautySliderCount; ++i) {
        m_beautyParams.sliders[i].value = 0;
    }
    m_previewFaceParam = QvFDPreviewBeautyParam{};
    m_frameInfo = FrameInfo{};
    m_nodeInterface = nodeInterface;
    // Without create information the node has no adapter, and processBuffer answers 1.
    if (createInfo == nullptr) {
        return 0;
    }

    m_operationMode = createInfo->operationMode;
    mProcessMode = createInfo->processMode;
    m_appModule = appModuleOf(m_operationMode);
    m_isFrontCamera = isFrontCameraId(createInfo->frameworkCameraId) ? 1 : 0;
    if (gQvBeautyEnabled == 1) {
        m_pNodeInstance = new SkinBeautifier();
    }
    BEAUTYLOGD("operationMode is %d, appModule is %d", static_cast<int>(m_operationMode), m_appModule);

    // The front engine starts on the caller's thread, so initialize returns only when the start
    // has finished. Both flags are set because processBuffer asks for both.
    if (m_isFrontCamera != 0 && m_pNodeInstance != nullptr) {
        if (m_pNodeInstance->Init(true, m_appModule, static_cast<int>(m_operationMode)) == 0) {
            m_InitFinish = 1;
            m_isAlgoReady.store(1, std::memory_order_release);
            QVLOGI(G, "QvBeauty preview Algorithm frontmode init success");
        } else {
            QVLOGW(G, "QvBeauty preview Algorithm frontmode init fail");
        }
    }
    return 0;
}

int SkinBeautifierPreviewPlugin::preProcess(PreProcessInfo) { return 0; }

int SkinBeautifierPreviewPlugin::processRequest(ProcessRequestInfoV2*) { return 0; }

int SkinBeautifierPreviewPlugin::flushRequest(FlushRequestInfo*) { return 0; }

void SkinBeautifierPreviewPlugin::destroy() {}

// The settings are read first, even for frames that a later test rules out, so the remembered
// answers stay current. After that the tests can only turn the result off.
bool SkinBeautifierPreviewPlugin::isEnabled(QvaParams params) {
    const std::shared_ptr<QvMetadata>& metadata = params.metadata;
    const bool wanted = gQvBeautyEnabled == 1 ? GetAlgoParams(metadata) : false;

    if (!wanted && m_isFrontCamera == 0 && m_pNodeInstance != nullptr &&
        m_beautyParams.sliders[kRearSkinSmoothRow].value == 0) {
        std::lock_guard<std::mutex> guard(gSkinBeautifierMutex);
        // While a start thread is still running m_isAlgoReady is 0, so the engine is not released
        // under it. Clearing both flags makes the next processed rear frame start a new engine.
        if (m_isAlgoReady.load(std::memory_order_acquire) == 1 && m_InitFinish == 1) {
            m_pNodeInstance->UnInit();
            m_InitFinish = 0;
            m_isAlgoReady.store(0, std::memory_order_release);
        }
    }

    // The rear camera needs at least one face; the front camera does without.
    bool result = wanted && (m_previewFaceParam.faceNum != 0 || m_isFrontCamera != 0);
    if (m_appModule == 2 && m_isFrontCamera == 0) {
        result = false;
    }
    std::vector<int32_t> smartScene;
    // Only a third entry of 1 turns beauty off; a missing list or one shorter than three entries
    // changes nothing.
    if (qvmeta::readList(metadata, "com.velora.camera.asd.smartScene", smartScene) && smartScene.size() >= 3 &&
        smartScene[2] == 1) {
        result = false;
    }
    const int flag = m_algoController.getFlag();
    // A nonzero master live photo setting turns beauty off unless the process mode is 4 and the
    // flag is not 2. Mode 4 with flag 1 keeps the result; mode 4 with flag 2, or mode 0 with any
    // flag, loses it.
    if (!(mProcessMode == 4 && flag != 2) && m_enableMasterLivePhoto != 0) {
        result = false;
        QVLOGI(G, "masterLivePhoto mProcessMode = %d", static_cast<int>(mProcessMode));
    }
    QVLOGI(G, "QvBeauty preview isBeautyEnabled = %d", result ? 1 : 0);
    return result;
}

bool SkinBeautifierPreviewPlugin::GetAlgoParams(std::shared_ptr<QvMetadata> metadata) {
    // Cleared first so that an earlier frame's answer cannot linger; the branches below settle it
    // for this frame.
    if (m_pNodeInstance != nullptr) {
        m_pNodeInstance->m_beautyActive = false;
    }
    // Starts at 1, so a missing or unreadable status leads to a full read of the settings.
    int32_t status = 1;
    const uint32_t statusTag = beautymeta::tagOf(COM_VELORA_CAMERA_METADATA_STATUS);
    if (!beautymeta::known(statusTag)) {
        QVLOGD(kGroupStatus, "Metadata COM_VELORA_CAMERA_METADATA_STATUS invalid tagid");
    } else if (qvmeta::readValue(metadata, statusTag, status)) {
        QVLOGD(kGroupStatus, "Get Metadata COM_VELORA_CAMERA_METADATA_STATUS %d", status);
    }
    int32_t masterLivePhoto = 0;
    // When the tag is absent, the member keeps the value from an earlier frame.
    if (qvmeta::readValue(metadata, "com.velora.sessionparams.enableMasterLivePhoto", masterLivePhoto)) {
        m_enableMasterLivePhoto = masterLivePhoto;
        QVLOGD(kGroupStatus, "Get Metadata com.velora.sessionparams.enableMasterLivePhoto %d", masterLivePhoto);
    }

    bool wanted;
    if (status == 0 && m_operationMode != 0 && m_enableMasterLivePhoto != 2) {
        // Settings unchanged: the last read's answers hold, the sliders' too.
        wanted = m_lastBeautyWanted != 0;
        if (m_pNodeInstance != nullptr) m_pNodeInstance->m_beautyActive = m_lastBeautyActive;
    } else {
        wanted = GetBeautyFeatureParams(metadata);
        m_lastBeautyWanted = wanted ? 1 : 0;
        m_lastBeautyActive = m_pNodeInstance != nullptr && m_pNodeInstance->m_beautyActive;
    }

    if (wanted && m_isFrontCamera == 0) {
        // The face count is the raw record's first word.
        uint8_t count[sizeof(int32_t)];
        // Only the count is replaced. If the read fails, the previous count stays and isEnabled
        // goes on using it.
        if (beautymeta::readArray(metadata, VELORA_FD_QVFDRAWSNAPSHOTPARAM, count, sizeof(count))) {
            memcpy(&m_previewFaceParam.faceNum, count, sizeof(count));
            QVLOGD(G, "Get qvfdrawsnapshotparam Successed, faceNum is %d", m_previewFaceParam.faceNum);
        } else {
            QVLOGW(G, "Get qvfdrawsnapshotparam Failed!");
        }
    }
    return wanted;
}

// The ready flag is stored last, with release order, so a frame that loads it with acquire sees a
// fully started engine. If the start fails the flag stays 0 while m_InitFinish is 1, and frames
// are copied without another attempt until initialize runs again.
void* SkinBeautifierPreviewPlugin::InitBeautyAlgo(void* node) {
    auto* self = static_cast<SkinBeautifierPreviewPlugin*>(node);
    if (self != nullptr && self->m_pNodeInstance != nullptr &&
        self->m_pNodeInstance->Init(false, self->m_appModule, static_cast<int>(self->m_operationMode)) == 0) {
        self->m_isAlgoReady.store(1, std::memory_order_release);
    }
    return nullptr;
}

QV_PLUGIN_ENTRY(SkinBeautifierPreviewPluginProvider)

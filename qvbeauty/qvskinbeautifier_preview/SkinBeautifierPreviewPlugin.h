// The skin beautifier node of the deliverable "com.velora.plugin.smoothskin":
// decides per preview frame whether beauty applies, and hands the frame to the
// portrait beauty engine through its adapter, or copies it while the engine is
// not ready.
//
// The node's members, by file:
//   SkinBeautifierPreviewPlugin.cpp         construction, initialize, destruction and
//                                           releaseAdapter, the no-op operations, isEnabled,
//                                           GetAlgoParams, InitBeautyAlgo, the process-wide
//                                           state
//   SkinBeautifierPreviewPluginRequest.cpp  processRequest, processBuffer, dumpBuffer
//   BeautyFeatureParams.cpp                 GetBeautyFeatureParams (and the table's rows)
//   FrameInfo.cpp                           GetFrameInfo
//   FaceInfo.cpp                            GetFaceFeatureParams, sortFaceParam
// The adapter (SkinBeautifier.h) has its own: SkinBeautifier.cpp (start, resources,
// release), SkinBeautifierParams.cpp (parameters), SkinBeautifierProcess.cpp (Process).
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "BeautyFeature.h"
#include "FaceInfo.h"
#include "FrameInfo.h"
#include "PluginEntry.h"
#include "PluginWraper.h"
#include "SkinBeautifier.h"
#include "cameraopt/AlgoControllerAdapter.h"

// "persist.vendor.camera.qvbeauty.enabled", read when the deliverable loads;
// only 1 switches the beautifier on. A test may change it between nodes.
extern int gQvBeautyEnabled;
// One lock for every beautifier node of the process.
extern std::mutex gSkinBeautifierMutex;
// Starts the rear camera's engine thread; pthread_create unless a test
// replaces it.
extern int (*gSkinBeautifierThreadCreate)(pthread_t* thread, const pthread_attr_t* attr,
                                          void* (*start)(void*), void* arg);
// Joins it; pthread_join unless a test replaces it.
extern int (*gSkinBeautifierThreadJoin)(pthread_t thread, void** result);

class SkinBeautifierPreviewPlugin : public PluginWraper {
public:
    SkinBeautifierPreviewPlugin();
    ~SkinBeautifierPreviewPlugin() override;

    int initialize(CreateInfo* createInfo, QvaNodeInterface nodeInterface) override;
    int preProcess(PreProcessInfo info) override;
    // Beautifies input port 0's first image into output port 0's first image.
    int processRequest(ProcessRequestInfo* request) override;
    int processRequest(ProcessRequestInfoV2* request) override;
    int flushRequest(FlushRequestInfo* info) override;
    // The engine is released by the destructor.
    void destroy() override;
    bool isEnabled(QvaParams params) override;

    bool GetAlgoParams(std::shared_ptr<QvMetadata> metadata);
    bool GetBeautyFeatureParams(std::shared_ptr<QvMetadata> metadata);
    void GetFrameInfo(std::shared_ptr<QvMetadata> metadata);
    void GetFaceFeatureParams(std::shared_ptr<QvMetadata> metadata);
    void sortFaceParam(QvFDPreviewBeautyParam& param);
    int processBuffer(ImageParams* input, ImageParams* output, std::shared_ptr<QvMetadata> metadata,
                      ProcessRequestInfo* request);
    void dumpBuffer(const char* name, qvalgo2::QvImageBuffer* buffer);

    // Entry of the rear camera's start thread; node is the plug-in.
    static void* InitBeautyAlgo(void* node);

private:
    friend struct SkinBeautifierPreviewPluginTestPeer;

    // Deletes the adapter, and with it its engine, under the lock.
    void releaseAdapter();

    QvaFrameInfo m_format{};
    int32_t m_lastBeautyWanted = 0;
    // Whether the last read of the tags found a slider on; a frame that
    // reuses that read keeps it for the adapter.
    bool m_lastBeautyActive = false;
    QvaNodeInterface m_nodeInterface{};
    BeautyFeatureParams m_beautyParams;
    QvFDPreviewBeautyParam m_previewFaceParam{};
    QvFDJYFaceAlignBeautyParam m_faceAlignParam{};
    FrameInfo m_frameInfo{};
    int32_t m_InitFinish = 0;
    pthread_t m_initThread = 0;
    int32_t m_isWechatVideo = 0;
    int32_t m_orientation = 0;
    uint32_t mProcessMode = 0;
    cameraopt::AlgoControllerAdapter m_algoController{"LIVEPHOTO_EIS"};
    int32_t m_enableMasterLivePhoto = 0;
    SkinBeautifier* m_pNodeInstance = nullptr;
    int32_t m_isFrontCamera = 0;
    std::atomic<int32_t> m_isAlgoReady{0};
    int32_t m_appModule = 0;
    uint32_t m_operationMode = 0;
};

QV_DECLARE_PROVIDER(SkinBeautifierPreviewPluginProvider, SkinBeautifierPreviewPlugin,
                    "com.velora.plugin.smoothskin");

// The node's adapter over the portrait beauty engine: starts and releases the
// engine, loads its effect and makeup resources, pushes the feature table and
// runs one preview frame. It has no lock of its own; the node serialises every
// call but Init, the destruction included, under gSkinBeautifierMutex.
#pragma once

#include <android/hardware_buffer.h>

#include <cstdint>

#include "BeautyFeature.h"
#include "FaceInfo.h"
#include "FrameInfo.h"
#include "qvPortraitBeauty/qvRealityImagePreview.h"
#include "qvalgo2/QvImageBuffer.h"

class SkinBeautifier {
public:
    SkinBeautifier();
    virtual ~SkinBeautifier();
    SkinBeautifier(const SkinBeautifier&) = delete;
    SkinBeautifier& operator=(const SkinBeautifier&) = delete;

    // 0 when the engine started, 1 otherwise. Only on an adapter without an
    // engine (new, or after UnInit).
    int Init(bool isFront, int appModule, int operationMode);
    // Releases the engine and its frame record; Init may follow.
    void UnInit();
    double GetCurrentSecondValue();

    void LoadBeautyResources(int effectMode, int aiScene);
    void LoadMakeupResources(int effectMode, int makeupMode, int aiScene);
    // Marks the pushed rows as not yet pushed.
    void ResetAllParameters(BeautyFeatureParams& params);

    // Pushes what changed in the table.
    void SetFeatureParams(BeautyFeatureParams& params, QvFDPreviewBeautyParam& faces, int appModule);
    // 0 when the engine was called, 1 when the row was unchanged.
    int SetChangedEffectParamsValue(BeautyFeatureInfo& row, bool raw, int effectMode, bool reset);
    void SetFrameInfo(FrameInfo& info);
    void SetImageOrientation(int degrees);
    // 0 when the output holds the processed image, 1 otherwise.
    int Process(qvalgo2::QvImageBuffer* input, qvalgo2::QvImageBuffer* output, AHardwareBuffer* inputBuffer,
                AHardwareBuffer* outputBuffer, QvFDPreviewBeautyParam& faces, QvFDJYFaceAlignBeautyParam& faceAlign,
                int appModule);

private:
    // Release, delete and forget the engine and the frame record.
    void releaseEngine();

public:
    // The node reads and sets these (m_beautyActive, m_isFront) directly.
    bool m_isInitialized = false;
    bool m_isFront = false;
    int32_t m_imageOrientation = 0;
    int32_t m_operationMode = -1;
    qvPortraitBeauty::qvRealityImagePreview* m_pBeautyShotPreviewAlgorithm = nullptr;
    qvPortraitBeauty::FrameInfo* m_pFrameInfo = nullptr;
    bool m_beautyActive = false;
    bool m_fixedApplied = true;
};

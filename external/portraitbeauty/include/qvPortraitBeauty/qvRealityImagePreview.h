// Stand-in for the outside portrait beauty engine (preview). The records are
// shared with the engine byte for byte; the checks below pin their layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvPortraitBeauty {

enum qvEffectFlag : int32_t {
    QV_EFFECT_FLAG_DEFAULT = 0,
};

// Engine makeup modes 0 to 11.
enum qvMakeupMode : int32_t {
    QV_MAKEUP_MODE_0 = 0,
    QV_MAKEUP_MODE_11 = 11,
};

// These numbers travel as they are: SetEffectParamsValue stores a value under its flag number, so
// renumbering an entry redirects the setting. The blur in RunPreviewImage reads FaceRetouch and
// UniqueSlider.
enum qvParameterFlag : int32_t {
    filterAlphaRatio = -1,
    Spotless = 0,
    FaceRetouch = 1,
    LightenPouch = 4,
    Rhytidectomy = 5,
    RemoveNevus = 8,
    BrightEye = 9,
    SkinToneMapping = 10,
    ColorToneAlpha = 14,
    TeethWhiten = 108,
    FaceStereoShadow = 112,
    MakeupFilterAlpha = 114,
    FaceLift = 201,
    HeadNarrow = 202,
    FacialRefine_SkullEnhance = 203,
    FacialRefine_EyeZoom = 204,
    FacialRefine_Nose = 205,
    FacialRefine_NoseTip = 206,
    FacialRefine_Temple = 207,
    FacialRefine_CheekBone = 208,
    FacialRefine_Jaw = 209,
    FacialRefine_Chin = 210,
    FacialRefine_MouthSize = 211,
    FacialRefine_HairLine = 212,
    FacialRefine_NoseAlar = 218,
    UniqueSlider = 400,
    Magic_MakeupGender = 500,
};

// Capture conditions of the frame.
struct FrameInfo {
    int32_t rear = 0;  // 0 front camera, 1 rear camera
    int32_t iso = 0;
    int32_t luxIndex = 0;
    int32_t flashTag = 0;
    int32_t SoftlightTag = 0;
    float expTime = 0.0f;
    float adrc = 0.0f;
    int32_t colorTemp = 0;
};

// One image. The second plane (NV21 VU) follows the first at
// planeStride[0] * scanline, as in a graphic buffer.
struct qvImage {
    int32_t format;  // 3003 NV21, 3002 other YUV 4:2:0
    int32_t width;
    int32_t height;
    int32_t reserved12[6];
    // Bytes per row. The blur needs planeStride[0] to be at least width and uses it for the rows
    // of both planes.
    int32_t planeStride[2];
    int32_t reserved44[2];
    // Rows the first plane occupies in memory. RunPreviewImage raises a value below height to
    // height before it locates the second plane.
    int32_t scanline;
    int32_t reserved56[3];
    uint32_t planeSize[2];
    int32_t reserved76[3];
    void* hardwareBuffer;
    uint8_t* plane;
    int32_t reserved104[4];
    int32_t fd[3];
    int32_t reserved132;
};

// Holds an origin and an extent, not edges: left 10 with width 20 covers columns 10 to 29.
struct qvPortraitBeautyRect2f {
    float left;
    float top;
    float width;
    float height;
};

// This bound sizes the arrays of QV_PreviewFAFull, so another value moves its fields and the
// offset checks below stop the build.
constexpr int kMaxPreviewFaces = 5;

// Face-align and preview face information of up to five faces.
struct QV_PreviewFAFull {
    int32_t faceCount;
    int32_t faceValid[kMaxPreviewFaces];
    int32_t faceWord[kMaxPreviewFaces];
    float angles[kMaxPreviewFaces][3];
    uint8_t alignRect[kMaxPreviewFaces][16];
    // The landmark bytes of face i are split over landmarkHead[i], landmarkMiddle[i] and
    // landmarkTail[i], 728 + 400 + 1312 = 2440 bytes, and are not contiguous.
    uint8_t landmarkHead[kMaxPreviewFaces][728];
    uint8_t block91[kMaxPreviewFaces][91];
    // block91 starts at 3824 and takes 5 * 91 = 455 bytes, ending at 4279; this byte brings
    // landmarkMiddle to 4280.
    uint8_t pad4279;
    uint8_t landmarkMiddle[kMaxPreviewFaces][400];
    uint8_t landmarkTail[kMaxPreviewFaces][1312];
    uint8_t block16[kMaxPreviewFaces][16];
    int32_t faceValue[kMaxPreviewFaces];
    // Says how many previewRect entries SetPreviewFAFull takes over, after clamping to 0 to 5.
    // faceCount plays no part in that.
    int32_t previewFaceCount;
    int32_t scoreIsOne[kMaxPreviewFaces];
    int32_t floatValueInt[kMaxPreviewFaces];
    qvPortraitBeautyRect2f previewRect[kMaxPreviewFaces];
    int32_t reserved13064;
    int32_t intValue[kMaxPreviewFaces];
};

static_assert(sizeof(FrameInfo) == 32, "FrameInfo size");
static_assert(offsetof(FrameInfo, SoftlightTag) == 16 && offsetof(FrameInfo, expTime) == 20 &&
                  offsetof(FrameInfo, colorTemp) == 28,
              "FrameInfo fields");
static_assert(sizeof(qvImage) == 136, "qvImage size");
static_assert(offsetof(qvImage, width) == 4 && offsetof(qvImage, height) == 8, "qvImage size fields");
static_assert(offsetof(qvImage, planeStride) == 36 && offsetof(qvImage, scanline) == 52, "qvImage strides");
static_assert(offsetof(qvImage, planeSize) == 68, "qvImage plane sizes");
// Two adjacent pointers at 88 and 96 require 8-byte pointers, so a 32-bit build fails here instead
// of sharing a shifted record.
static_assert(offsetof(qvImage, hardwareBuffer) == 88 && offsetof(qvImage, plane) == 96, "qvImage buffers");
static_assert(offsetof(qvImage, fd) == 120, "qvImage fds");
static_assert(sizeof(qvPortraitBeautyRect2f) == 16, "rectangle size");
// The last array starts at 13068 and takes 20 bytes, which gives 13088 with no padding at the end.
static_assert(sizeof(QV_PreviewFAFull) == 13088, "QV_PreviewFAFull size");
static_assert(offsetof(QV_PreviewFAFull, faceValid) == 4 && offsetof(QV_PreviewFAFull, faceWord) == 24 &&
                  offsetof(QV_PreviewFAFull, angles) == 44 && offsetof(QV_PreviewFAFull, alignRect) == 104,
              "QV_PreviewFAFull face-align head");
static_assert(offsetof(QV_PreviewFAFull, landmarkHead) == 184 && offsetof(QV_PreviewFAFull, block91) == 3824 &&
                  offsetof(QV_PreviewFAFull, landmarkMiddle) == 4280 &&
                  offsetof(QV_PreviewFAFull, landmarkTail) == 6280,
              "QV_PreviewFAFull landmarks");
static_assert(offsetof(QV_PreviewFAFull, block16) == 12840 && offsetof(QV_PreviewFAFull, faceValue) == 12920 &&
                  offsetof(QV_PreviewFAFull, previewFaceCount) == 12940,
              "QV_PreviewFAFull face-align tail");
static_assert(offsetof(QV_PreviewFAFull, scoreIsOne) == 12944 &&
                  offsetof(QV_PreviewFAFull, floatValueInt) == 12964 &&
                  offsetof(QV_PreviewFAFull, previewRect) == 12984 && offsetof(QV_PreviewFAFull, intValue) == 13068,
              "QV_PreviewFAFull preview part");

// Nothing locks the parameters and faces held in mState, so callers must serialise the calls on
// one engine. Copying is deleted because two copies would delete the same state.
class qvRealityImagePreview {
public:
    qvRealityImagePreview();
    ~qvRealityImagePreview();
    qvRealityImagePreview(const qvRealityImagePreview&) = delete;
    qvRealityImagePreview& operator=(const qvRealityImagePreview&) = delete;

    int SetResourcesPath(const char* root);
    int SetConfigFile(const char* path);
    // 0 when the engine is ready, otherwise an error code.
    int Initialize();
    // Forgets the parameters and faces but keeps the state allocated, so the object still accepts
    // calls.
    int Release();
    int LoadEffectConfig(qvEffectFlag flag, const char* path);
    int LoadMakeUpBundle(qvMakeupMode mode, const char* folder);
    int SetEffectParamsValue(qvParameterFlag flag, float value);
    int SetMakeUpValue(float value);
    // Reads count rectangles during the call.
    int SetFaceCountRect(unsigned long count, qvPortraitBeautyRect2f* rects);
    int SetFrameInfo(const FrameInfo& info);
    int SetPreviewFAFull(const QV_PreviewFAFull& faces);
    // Smooths the skin of the input into the output; 0 on success.
    int RunPreviewImage(qvImage* input, qvImage* output, const char* dumpDir, const char* dumpName);

private:
    struct State;
    // Owned by the engine: allocated in the constructor and deleted in the destructor.
    State* mState;
};

}  // namespace qvPortraitBeauty

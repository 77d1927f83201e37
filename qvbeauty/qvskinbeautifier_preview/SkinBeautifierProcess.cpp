// One preview frame through the engine: the two image records, the faces of
// the front camera and of video, and the run.
#include <android/hardware_buffer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "BeautyLog.h"
#include "SaturatingCast.h"
#include "SkinBeautifier.h"
#include "VizeziZED.h"

namespace {

using qvPortraitBeauty::QV_PreviewFAFull;
using qvPortraitBeauty::qvImage;

constexpr int kDfxModule = 7;
// Buffers and engine number their formats differently. An input format of 17 becomes 3003 for the
// engine and any other value becomes 3002, so an unlisted format is run as 4:2:0 and not refused.
constexpr uint32_t kFormatNV21 = 17;
constexpr int32_t kEngineNV21 = 3003;
constexpr int32_t kEngineYuv420 = 3002;
// Relative, as the engine has always been given it.
constexpr const char* kEngineDumpDir = "data/vendor/camera/";
constexpr size_t kNameMax = 256;
// With a four-digit year the stamp takes 14 digits and a terminator, 15 bytes of the 32.
constexpr size_t kStampMax = 32;  // "%Y%m%d%H%M%S"

// Landmark block of one face-align face, split over three engine arrays.
constexpr size_t kLandmarkHead = sizeof(QV_PreviewFAFull::landmarkHead[0]);
constexpr size_t kLandmarkMiddle = sizeof(QV_PreviewFAFull::landmarkMiddle[0]);
constexpr size_t kLandmarkTail = sizeof(QV_PreviewFAFull::landmarkTail[0]);
// fillFaces cuts the source block at offsets 0, head and head + middle. Equal totals mean that no
// byte is dropped and that the last copy ends exactly at the end of the source.
static_assert(kLandmarkHead + kLandmarkMiddle + kLandmarkTail == sizeof(QvFDJYFaceAlignBeautyParam::landmarks[0]),
              "the landmark block is handed over whole");
// Some of these copies take their length from the destination and the rectangle's from the source,
// so neither side may change size alone.
static_assert(sizeof(QV_PreviewFAFull::block91[0]) == sizeof(QvFDJYFaceAlignBeautyParam::block91[0]) &&
                  sizeof(QV_PreviewFAFull::block16[0]) == sizeof(QvFDJYFaceAlignBeautyParam::block16[0]) &&
                  sizeof(QV_PreviewFAFull::alignRect[0]) == sizeof(QvFDAlignBox::rect),
              "face-align blocks are copied as they are");

// Width, height and stride come from the hardware buffer's own description; scanline, the luma
// address and the three descriptors come from the caller's record. No reference to the hardware
// buffer is acquired here, so the caller has to keep it alive until the engine has run. The handle
// must not be null, which Process checks first.
void fillImage(qvImage& image, int32_t format, const qvalgo2::QvImageBuffer& buffer, AHardwareBuffer* hardware) {
    AHardwareBuffer_Desc desc{};
    AHardwareBuffer_describe(hardware, &desc);
    // Fields that are not set below reach the engine as zero.
    memset(&image, 0, sizeof(image));
    image.format = format;
    image.width = beautymath::clampToInt32(desc.width);
    image.height = beautymath::clampToInt32(desc.height);
    image.planeStride[0] = beautymath::clampToInt32(desc.stride);
    // A 4:2:0 row of interleaved pairs has half as many pairs as luma has pixels, two bytes each,
    // so both planes share one stride.
    image.planeStride[1] = image.planeStride[0];
    image.scanline = beautymath::clampToInt32(buffer.scanline);
    // The product is widened before multiplying because two 32-bit factors can overflow 32 bits. A
    // stride of 1920 and a height of 1080 give 2073600 luma bytes and 1036800 chroma bytes.
    const uint64_t lumaSize = static_cast<uint64_t>(desc.stride) * desc.height;
    image.planeSize[0] = beautymath::clampToUint32(lumaSize);
    image.planeSize[1] = beautymath::clampToUint32(lumaSize / 2);
    image.hardwareBuffer = hardware;
    image.plane = buffer.plane[0];
    for (int i = 0; i < 3; ++i) image.fd[i] = buffer.fd[i];
}

// Counts are clamped to the record's room; the per-face entries carry the
// faces the sources hold.
void fillFaces(QV_PreviewFAFull& out, const QvFDJYFaceAlignBeautyParam& align, const QvFDPreviewBeautyParam& preview) {
    memset(&out, 0, sizeof(out));
    out.faceCount = std::clamp(align.faceNum, 0, qvPortraitBeauty::kMaxPreviewFaces);
    const int alignFaces = std::clamp(align.faceNum, 0, kMaxAlignFaces);
    for (int i = 0; i < alignFaces; ++i) {
        // Just a state of exactly 1 marks the face as valid; every other value is stored as 0.
        out.faceValid[i] = align.state[i] == 1 ? 1 : 0;
        out.faceWord[i] = align.word[i];
        // The three angles change places on the way: source values {10, 20, 30} are stored as {20,
        // 30, 10}.
        const QvFDAlignBox& box = align.box[i];
        // Box bytes 20, 24 and 16.
        out.angles[i][0] = static_cast<float>(box.angle[1]);
        out.angles[i][1] = static_cast<float>(box.angle[2]);
        out.angles[i][2] = static_cast<float>(box.angle[0]);
        memcpy(out.alignRect[i], box.rect, sizeof(box.rect));
        const uint8_t* landmarks = align.landmarks[i];
        memcpy(out.landmarkHead[i], landmarks, kLandmarkHead);
        memcpy(out.landmarkMiddle[i], landmarks + kLandmarkHead, kLandmarkMiddle);
        memcpy(out.landmarkTail[i], landmarks + kLandmarkHead + kLandmarkMiddle, kLandmarkTail);
        memcpy(out.block91[i], align.block91[i], sizeof(out.block91[i]));
        memcpy(out.block16[i], align.block16[i], sizeof(out.block16[i]));
        out.faceValue[i] = align.value[i];
    }

    out.previewFaceCount = std::clamp(preview.faceNum, 0, qvPortraitBeauty::kMaxPreviewFaces);
    const int previewFaces = std::clamp(preview.faceNum, 0, kMaxAlignFaces);
    for (int i = 0; i < previewFaces; ++i) {
        // The score is reduced to a flag with a tolerance of 0.1 on both sides of 1: 0.95 and 1.05
        // give 1, 0.85 gives 0. A NaN fails the comparison and also gives 0.
        out.scoreIsOne[i] = std::fabs(static_cast<double>(preview.secondScore[i]) - 1.0) < 0.1 ? 1 : 0;
        out.floatValueInt[i] = beautymath::truncToInt32(preview.floatValue[i]);
        const faceroi& f = preview.faceroi[i];
        out.previewRect[i] = {f.left, f.top, f.width, f.height};
        out.intValue[i] = preview.intValue[i];
    }
}

void logImage(const char* which, const qvImage& image) {
    BEAUTYLOGD("QvBeauty preview: %s plane[0] = %p, plane[1] = %p, fd[0] = %d, fd[1] = %d, fd[2] = %d", which,
               image.hardwareBuffer, static_cast<void*>(image.plane), image.fd[0], image.fd[1], image.fd[2]);
}

}  // namespace

// Prepares the engine in a fixed order: frame info, image records, faces where they apply, then
// the run. The caller sees just 0 for success and 1 for every failure; the engine's own code goes
// to ReportToDFX.
int SkinBeautifier::Process(qvalgo2::QvImageBuffer* input, qvalgo2::QvImageBuffer* output,
                            AHardwareBuffer* inputBuffer, AHardwareBuffer* outputBuffer,
                            QvFDPreviewBeautyParam& faces, QvFDJYFaceAlignBeautyParam& faceAlign, int appModule) {
    BEAUTYLOGD("QvBeauty preview: SkinBeautifier ProcessPreview");
    if (!m_isInitialized || m_pBeautyShotPreviewAlgorithm == nullptr || m_pFrameInfo == nullptr) return 1;
    if (input == nullptr || output == nullptr || inputBuffer == nullptr || outputBuffer == nullptr) {
        BEAUTYLOGE("QvBeauty preview: missing image, input = %p, output = %p", static_cast<void*>(input),
                   static_cast<void*>(output));
        return 1;
    }
    qvPortraitBeauty::qvRealityImagePreview* engine = m_pBeautyShotPreviewAlgorithm;
    engine->SetFrameInfo(*m_pFrameInfo);

    // One format, taken from the input, describes both images. The output's format field is not
    // consulted, so both buffers have to share a layout.
    const int32_t format = input->format == kFormatNV21 ? kEngineNV21 : kEngineYuv420;
    qvImage src;
    qvImage dst;
    fillImage(src, format, *input, inputBuffer);
    fillImage(dst, format, *output, outputBuffer);
    logImage("srcImage", src);
    logImage("dstImage", dst);

    // The faces must be set before the run. In other modes SetPreviewFAFull is not called at all,
    // and a failure here ends the frame before the engine touches the images.
    if (m_isFront || appModule == 1) {
        QV_PreviewFAFull fa;
        fillFaces(fa, faceAlign, faces);
        BEAUTYLOGD("QvBeauty preview: front mode get FAinfo facenum %d", fa.faceCount);
        const int r = engine->SetPreviewFAFull(fa);
        if (r != 0) {
            BEAUTYLOGE("QvBeauty preview: SetPreviewFAFull fail");
            VizeziZED::ReportToDFX(r, kDfxModule);
            return 1;
        }
    }

    const double start = GetCurrentSecondValue();
    char stamp[kStampMax] = "";
    const time_t now = time(nullptr);
    struct tm local {};
    // localtime_r fills the struct on this stack, so calls on several threads do not share the
    // static result that localtime returns.
    if (localtime_r(&now, &local) != nullptr) strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &local);
    char name[kNameMax];
    // A 1920 by 1080 frame gives IMG_Beauty_Preview1920_1080_ followed by the stamp. The stamp
    // counts whole seconds, so frames of one size within the same second get the same name.
    snprintf(name, sizeof(name), "IMG_Beauty_Preview%d_%d_%s", src.width, src.height, stamp);

    const int r = engine->RunPreviewImage(&src, &dst, kEngineDumpDir, name);
    // The end time is taken before the result is checked, so error logging never counts as run
    // time. The span does include building the name above.
    const double end = GetCurrentSecondValue();
    if (r != 0) {
        BEAUTYLOGE("QvBeauty preview: m_pBeautyShotPreviewAlgorithm process fail!, result: %d", r);
        VizeziZED::ReportToDFX(r, kDfxModule);
        return 1;
    }
    BEAUTYLOGD("QvBeauty preview: m_pBeautyShotPreviewAlgorithm process success!");
    BEAUTYLOGD("QvBeauty preview: m_pBeautyShotPreviewAlgorithm process cost time: %f", end - start);
    return 0;
}

// The frame's faces for the engine: copied from the face-align and preview
// records on the front camera and in video, built from the raw face-detection
// record on the rear camera (largest first, scaled to the image).
#include "FaceInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BeautyLog.h"
#include "BeautyMetaIndex.h"
#include "MetaRead.h"
#include "SaturatingCast.h"
#include "SkinBeautifierPreviewPlugin.h"

namespace {

constexpr uint32_t G = qvdebug::kGroupPlugin;

// NaN sizes sort last instead of breaking the order.
float areaOf(const faceroi& f) {
    // Area only ranks the faces for sortFaceParam and is never stored.
    const float a = f.width * f.height;
    return std::isnan(a) ? -std::numeric_limits<float>::infinity() : a;
}

// The difference is taken in 64 bits, so extreme corners cannot overflow: from -2147483648 to
// 2147483647 is 4294967295, which clamps to 2147483647. A far edge that lies before the near one
// gives a negative size.
float sizeOf(int32_t from, int32_t to) {
    return static_cast<float>(beautymath::clampToInt32(static_cast<int64_t>(to) - from));
}

}  // namespace

// Orders the boxes largest first, in place. The angles are fields of each faceroi, so they move
// with their box. Boxes of equal area may come out in either order.
void SkinBeautifierPreviewPlugin::sortFaceParam(QvFDPreviewBeautyParam& param) {
    const int n = param.faceNum;
    if (n < 2) return;
    // faceNum can exceed the array, because GetFaceFeatureParams stores the detector's count as it
    // came. With a count of 14, only the 10 stored boxes are sorted.
    const int m = std::min(n, kMaxPreviewFaceRois);
    std::sort(param.faceroi, param.faceroi + m,
              [](const faceroi& a, const faceroi& b) { return areaOf(a) > areaOf(b); });
}

// Both records are cleared first, so faces of an earlier frame cannot carry over when this frame
// has none.
void SkinBeautifierPreviewPlugin::GetFaceFeatureParams(std::shared_ptr<QvMetadata> metadata) {
    m_previewFaceParam = QvFDPreviewBeautyParam{};
    m_faceAlignParam = QvFDJYFaceAlignBeautyParam{};

    // These two records are taken as they are, with no sorting or scaling here. They are read
    // independently, so one may be filled while the other is missing.
    if (m_isFrontCamera != 0 || m_appModule == 1) {
        if (beautymeta::readRecord(metadata, VELORA_FD_QVFDJYFACEALIGNBEAUTYPARAM, m_faceAlignParam)) {
            QVLOGI(G, "Get velora.fd.qvfdjyfacealignbeautyparam success, faceNum:%d", m_faceAlignParam.faceNum);
        } else {
            QVLOGW(G, "Get velora.fd.qvfdjyfacealignbeautyparam failed!");
        }
        if (beautymeta::readRecord(metadata, VELORA_FD_QVFDPREVIEWBEAUTYPARAM, m_previewFaceParam)) {
            QVLOGI(G, "Get velora.fd.qvfdpreviewbeautyparam success, faceNum:%d", m_previewFaceParam.faceNum);
        } else {
            QVLOGW(G, "Get velora.fd.qvfdpreviewbeautyparam failed!");
        }
        return;
    }

    RawFaceRecord raw;
    if (!beautymeta::readRecord(metadata, VELORA_FD_QVFDRAWSNAPSHOTPARAM, raw)) {
        QVLOGW(G, "Get velora.fd.qvfdrawsnapshotparam failed!");
        return;
    }
    QVLOGI(G, "Get velora.fd.qvfdrawsnapshotparam success.");

    QvFDPreviewBeautyParam& param = m_previewFaceParam;
    const int32_t imageWidth = beautymath::clampToInt32(m_format.width);
    const int32_t imageHeight = beautymath::clampToInt32(m_format.height);
    // Set before the reference size is checked, so the image size is reported even when the faces
    // are dropped.
    param.refdimension.width = imageWidth;
    param.refdimension.height = imageHeight;
    // Bounds every index below: a count of 14 gives 10 and a negative count gives 0.
    const int filled = std::clamp(raw.count, 0, kMaxPreviewFaceRois);
    if (filled > 0 && (raw.refWidth == 0 || raw.refHeight == 0)) {
        // Nothing to scale from: no boxes rather than infinite ones.
        QVLOGW(G, "velora.fd.qvfdrawsnapshotparam reference size %ux%u, faces dropped", raw.refWidth,
               raw.refHeight);
        return;
    }
    param.faceNum = raw.count;
    for (int i = 0; i < filled; ++i) {
        faceroi& f = param.faceroi[i];
        const RawFaceRect& r = raw.rect[i];
        // The raw record holds corners while faceroi holds an origin and a size: left 100 and
        // right 340 become left 100 and width 240.
        f.left = static_cast<float>(r.left);
        f.top = static_cast<float>(r.top);
        f.width = sizeOf(r.left, r.right);
        f.height = sizeOf(r.top, r.bottom);
        // The angles are copied by name because the two structs keep them in a different order.
        f.rollangle = raw.angle[i].roll;
        f.pose = raw.angle[i].pose;
        f.pitch = raw.angle[i].pitch;
    }
    // Sorting ahead of the scaling does not change the ranking, since each area is later
    // multiplied by the same sx * sy.
    sortFaceParam(param);

    // Each axis has its own factor, so the two aspect ratios may differ. With an image width of
    // 1920 and a reference width of 960, sx is 2, and left 100, width 240 become 200 and 480.
    const float sx = static_cast<float>(m_format.width) / static_cast<float>(raw.refWidth);
    const float sy = static_cast<float>(m_format.height) / static_cast<float>(raw.refHeight);
    for (int i = 0; i < filled; ++i) {
        faceroi& f = param.faceroi[i];
        BEAUTYLOGD("Get Metadata before translate faceroi l %f, t %f, w %f, h %f; m_format w %d, h %d;"
                   "refdimension w %d, h %d",
                   f.left, f.top, f.width, f.height, imageWidth, imageHeight, param.refdimension.width,
                   param.refdimension.height);
        f.left *= sx;
        f.width *= sx;
        f.top *= sy;
        f.height *= sy;
        BEAUTYLOGD("Get Metadata after translate faceroi l %f, t %f, w %f, h %f", f.left, f.top, f.width,
                   f.height);
    }
}

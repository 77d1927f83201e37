// Face records the camera's face detection publishes in the frame metadata.
// Their layout is shared with the face detector: keep every offset.
#pragma once

#include <cstddef>
#include <cstdint>

// Sizes the arrays of both the preview record and the raw record, so changing it moves the fields
// behind them and breaks the asserts below.
constexpr int kMaxPreviewFaceRois = 10;
constexpr int kMaxAlignFaces = 3;

// One face as an origin, a size and three angles: seven 4-byte fields, 28 bytes.
struct faceroi {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int32_t rollangle = 0;
    int32_t pose = 0;
    int32_t pitch = 0;
};

// For faces built from the raw record, this is the image size the boxes were scaled to.
struct QvFDDimension {
    int32_t width = 0;
    int32_t height = 0;
};

// "velora.fd.qvfdpreviewbeautyparam"
struct QvFDPreviewBeautyParam {
    // May be larger than the array below, so bound an index by kMaxPreviewFaceRois as well.
    int32_t faceNum = 0;
    // The member hides the type of the same name inside this struct, hence the "struct" keyword in
    // its declaration.
    struct faceroi faceroi[kMaxPreviewFaceRois];
    QvFDDimension refdimension;
    // Keeps bytes 292 to 303 occupied, so that secondScore starts at 304.
    float unused292[kMaxAlignFaces] = {};
    float secondScore[kMaxAlignFaces] = {};
    float floatValue[kMaxAlignFaces] = {};
    int32_t intValue[kMaxAlignFaces] = {};
    uint8_t reserved340[32] = {};
};

// The rectangle is kept as 16 plain bytes; with the three angles that makes 28 bytes for each
// face.
struct QvFDAlignBox {
    uint8_t rect[16] = {};
    int32_t angle[3] = {};
};

// "velora.fd.qvfdjyfacealignbeautyparam"
struct QvFDJYFaceAlignBeautyParam {
    // The per-face data lies in parallel arrays, so one index selects the same face in each of
    // them.
    int32_t faceNum = 0;
    int32_t state[kMaxAlignFaces] = {};
    int32_t word[kMaxAlignFaces] = {};
    QvFDAlignBox box[kMaxAlignFaces];
    uint8_t landmarks[kMaxAlignFaces][2440] = {};
    uint8_t block91[kMaxAlignFaces][91] = {};
    // Three 91-byte blocks end at 7432 + 273 = 7705. A byte array follows, for which the compiler
    // adds no padding, so these 3 bytes are what puts block16 at 7708.
    uint8_t reserved7705[3] = {};
    uint8_t block16[kMaxAlignFaces][16] = {};
    int32_t value[kMaxAlignFaces] = {};
};

// Opposite corners, unlike faceroi, which holds a width and a height.
struct RawFaceRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Pitch comes first here but last in faceroi, so the two cannot be copied as a block.
struct RawFaceAngle {
    int32_t pitch = 0;
    int32_t roll = 0;
    int32_t pose = 0;
};

// "velora.fd.qvfdrawsnapshotparam": the bytes the node reads.
struct RawFaceRecord {
    int32_t count = 0;
    int32_t reserved4 = 0;
    RawFaceRect rect[kMaxPreviewFaceRois];
    RawFaceAngle angle[kMaxPreviewFaceRois];
    // Fills the gap from the end of the angles, 168 + 10 * 12 = 288, up to refWidth at 616.
    uint8_t reserved288[328] = {};
    // The size the raw corners are measured against. It is the divisor of the scaling, so a zero
    // in either dimension makes GetFaceFeatureParams drop the faces.
    uint32_t refWidth = 0;
    uint32_t refHeight = 0;
};

// A field added, removed or resized by mistake stops the build here instead of shifting what is
// read from the metadata.
static_assert(sizeof(faceroi) == 28, "faceroi size");
static_assert(offsetof(faceroi, rollangle) == 16 && offsetof(faceroi, pitch) == 24, "faceroi angles");
static_assert(sizeof(QvFDPreviewBeautyParam) == 372, "QvFDPreviewBeautyParam size");
static_assert(offsetof(QvFDPreviewBeautyParam, faceroi) == 4 &&
                  offsetof(QvFDPreviewBeautyParam, refdimension) == 284 &&
                  offsetof(QvFDPreviewBeautyParam, secondScore) == 304 &&
                  offsetof(QvFDPreviewBeautyParam, floatValue) == 316 &&
                  offsetof(QvFDPreviewBeautyParam, intValue) == 328,
              "QvFDPreviewBeautyParam fields");
static_assert(sizeof(QvFDAlignBox) == 28, "face-align box size");
static_assert(sizeof(QvFDJYFaceAlignBeautyParam) == 7768, "QvFDJYFaceAlignBeautyParam size");
static_assert(offsetof(QvFDJYFaceAlignBeautyParam, state) == 4 && offsetof(QvFDJYFaceAlignBeautyParam, word) == 16 &&
                  offsetof(QvFDJYFaceAlignBeautyParam, box) == 28 &&
                  offsetof(QvFDJYFaceAlignBeautyParam, landmarks) == 112 &&
                  offsetof(QvFDJYFaceAlignBeautyParam, block91) == 7432 &&
                  offsetof(QvFDJYFaceAlignBeautyParam, block16) == 7708 &&
                  offsetof(QvFDJYFaceAlignBeautyParam, value) == 7756,
              "QvFDJYFaceAlignBeautyParam fields");
static_assert(sizeof(RawFaceRecord) == 624, "RawFaceRecord size");
static_assert(offsetof(RawFaceRecord, rect) == 8 && offsetof(RawFaceRecord, angle) == 168 &&
                  offsetof(RawFaceRecord, refWidth) == 616 && offsetof(RawFaceRecord, refHeight) == 620,
              "RawFaceRecord fields");

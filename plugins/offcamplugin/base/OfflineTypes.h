// Records and small rules of the offline nodes that are not the adapter's:
// the hardware resource report's types, the simulation records, the motion
// records and the operation-mode rules. Both offline bases use them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace QvExifMgr {
class QvExifIntf;
}

// Resource kinds of the hardware resource report.
enum HWContextType : uint32_t {
    HW_CONTEXT_NONE = 0,
};
enum HWInstanceType : uint32_t {
    HW_INSTANCE_NONE = 0,
    HW_INSTANCE_IPE = 1,
};

// The adjustment kind sent with a resource count; only the one value is sent.
enum AdjustType : uint32_t {
    ADJUST_TYPE_REPORT = 3,
};

using HWResourceType = std::variant<HWContextType, HWInstanceType>;

// A new record is all zero: HWContextType 0, count 0.
struct HWResourceCountInfo {
    HWResourceType type;
    uint32_t count = 0;
};

// Settings feature name -> resource kind, built at load ("IPEFeature" ->
// HWInstanceType 1). Each deliverable's base translation unit defines it from
// hwres::jsonToTypeRows() (HWResource.h).
extern const std::map<std::string, HWResourceType> HWJsonToTypeMap;

// Content of the byte tag "velora.ai.asd.algoSceneDetectedAIResult".
struct AiSceneClsResult {
    int32_t first_result = 0;
    float first_confidence = 0.0f;
    int32_t second_result = 0;
    float second_confidence = 0.0f;
};
static_assert(sizeof(AiSceneClsResult) == 16, "AiSceneClsResult is 16 bytes");

// A face record; the simulation uses only face_bright.
struct AIspFaceInfo {
    uint8_t reserved0[324] = {};
    float face_bright = 0.0f;
    uint8_t reserved328[316] = {};
};
static_assert(sizeof(AIspFaceInfo) == 644, "AIspFaceInfo is 644 bytes");

// One motion sample of a video request; the bases only empty the list.
struct MotionRecord {
    uint32_t frameNum = 0;
    int64_t timeStamp = 0;
};

namespace offcam {

// The flexible YUV 4:2:0 image format.
inline constexpr uint32_t kFormatFlexibleYuv = 35;

// Operation modes whose gain-map outputs use the super-HD scale factor.
inline bool usesSuperHdGainMapScale(uint32_t operationMode) {
    return operationMode == 0x80F3 || operationMode == 0x9004 || operationMode == 0x9007;
}

// The one of the two scale factors read at load that applies in an
// operation mode.
inline int32_t gainMapScaleFactor(uint32_t operationMode, int32_t factor, int32_t superHdFactor) {
    return usesSuperHdGainMapScale(operationMode) ? superHdFactor : factor;
}

// Operation modes whose requests carry video motion.
inline bool isVideoMotionMode(uint32_t operationMode) {
    return operationMode == 0x8001 || operationMode == 0x8002;
}

// A gain-map output side: size / factor rounded up, then up to even. A
// factor of 0 leaves the size.
uint32_t gainMapOutputSize(uint32_t size, uint32_t factor);

}  // namespace offcam

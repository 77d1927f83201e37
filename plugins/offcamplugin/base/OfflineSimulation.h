// Simulation files shared by the offline bases: per finished request, a few
// algorithm results of the output metadata are written as small XML files
// under "/data/vendor/camera/" (dump) or read back from edited files into
// the output metadata (read-back).
//
// Paths are device paths of at most 127 characters; every file and folder
// access goes through the root folder. The steps take the node's name and
// its (virtual) file operations as arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "QvMetadata.h"
#include "offcamplugin/base/OfflineTypes.h"

namespace offcam {

constexpr size_t kImageNameSize = 33;       // 32 characters and the NUL
constexpr size_t kSimulationPathSize = 128;
constexpr size_t kLensShadingColumns = 17;
constexpr size_t kLensShadingRows = 13;
constexpr size_t kLensShadingPoints = kLensShadingColumns * kLensShadingRows;  // 221
constexpr size_t kLensShadingValues = kLensShadingPoints * 4;                 // R, Gr, Gb, B

// The image folder name (the image name before its first '.', else before
// its first "_BURST", at most 32 characters) into a zeroed name buffer of
// kImageNameSize, and the low byte of "velora.burst.curReqIndex".
void simulationMeta(const std::shared_ptr<QvMetadata>& meta, char* name, uint8_t& reqIndex);

// Formats a device path into out (kSimulationPathSize bytes); false when it
// would be cut.
bool formatSimulationPath(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Makes a device folder (mode 0777) when it is not there; false when that fails.
bool makeSimulationFolder(const char* devicePath);

// The files. Writers log a failed save, readers a failed load, at error level
// for the lens-shading and AI-scene files and at warning level for the others.
void writeLensShadingFile(const float* values, const char* path);
// Fills up to kLensShadingValues values; true once the file has a
// "LensShadingInfo" element.
bool readLensShadingFile(float* values, const char* path);
void writeAiSceneFile(const AiSceneClsResult& result, const char* path);
bool readAiSceneFile(AiSceneClsResult& result, const char* path);
void writeFaceFile(const AIspFaceInfo* info, const char* path);
bool readFaceFile(AIspFaceInfo& info, const char* path);
void writeAstralFile(int mode, const char* path);
bool readAstralFile(int& mode, const char* path);
void writeEllFaceFile(float prevFaceLuma, float faceLuma, const char* path);
bool readEllFaceFile(float& prevFaceLuma, float& faceLuma, const char* path);

// The node's operations a step calls.
using SimulationMetaQuery = std::function<void(char* name, uint8_t& reqIndex)>;
using LensShadingDump = std::function<void(float* values, char* path)>;
using LensShadingRead = std::function<bool(float* values, char* path)>;
using AiSceneDump = std::function<void(AiSceneClsResult* result, char* path)>;
using AiSceneRead = std::function<bool(AiSceneClsResult* result, char* path)>;
using FaceDump = std::function<void(AIspFaceInfo* info, char* path)>;
using FaceRead = std::function<bool(AIspFaceInfo* info, char* path)>;
using AstralRead = std::function<bool(int& mode, char* path)>;
using EllFaceRead = std::function<bool(float* prevFaceLuma, float* faceLuma, char* path)>;

// The steps, run on a request's output metadata.
void lensShadingStep(const char* instance, std::shared_ptr<QvMetadata>& meta, bool dump,
                     const SimulationMetaQuery& nameOf, const LensShadingDump& write,
                     const LensShadingRead& read);
// The AI-scene step of the base, chosen by the node's name.
void aiSceneStep(const char* instance, std::shared_ptr<QvMetadata>& meta, bool dump,
                 uint32_t frameNum, const SimulationMetaQuery& nameOf, const AiSceneDump& write,
                 const AiSceneRead& read);
// Its parts. The dump into the frame's folder below tmp_asd: false when a
// folder could not be made.
bool dumpAiSceneForFrame(const std::shared_ptr<QvMetadata>& meta, uint32_t frameNum,
                         const AiSceneDump& write);
void readBackAiScene(std::shared_ptr<QvMetadata>& meta, const AiSceneRead& read);
// A format-convertor node moves the frame's dump into the image folder.
void moveAiSceneDump(uint32_t frameNum, const SimulationMetaQuery& nameOf);
void faceStep(std::shared_ptr<QvMetadata>& meta, bool dump, const SimulationMetaQuery& nameOf,
              const FaceRead& read, const FaceDump& write);
void astralStep(std::shared_ptr<QvMetadata>& meta, bool dump, const AstralRead& read);
void ellFaceStep(std::shared_ptr<QvMetadata>& meta, bool dump, const EllFaceRead& read);

}  // namespace offcam

// Simulation files of the offline base: the shared steps and files over the
// node's own (virtual) operations, so a leaf can replace any of them.
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineSimulation.h"

offcam::SimulationMetaQuery OfflineCamBase::simulationMetaOf(std::shared_ptr<QvMetadata>& meta) {
    return [this, &meta](char* name, uint8_t& reqIndex) { getSimulationMeta(meta, name, reqIndex); };
}

void OfflineCamBase::getSimulationMeta(std::shared_ptr<QvMetadata>& meta, char* name,
                                       uint8_t& reqIndex) {
    offcam::simulationMeta(meta, name, reqIndex);
}

void OfflineCamBase::simulationForLSCDump(float* values, char* path) {
    offcam::writeLensShadingFile(values, path);
}

bool OfflineCamBase::simulationForLSCRead(float* values, char* path) {
    return offcam::readLensShadingFile(values, path);
}

void OfflineCamBase::simulationForLSC(std::shared_ptr<QvMetadata>& meta, bool dump) {
    offcam::lensShadingStep(
        mNodeInstance.c_str(), meta, dump, simulationMetaOf(meta),
        [this](float* values, char* path) { simulationForLSCDump(values, path); },
        [this](float* values, char* path) { return simulationForLSCRead(values, path); });
}

void OfflineCamBase::simulationForASDDump(AiSceneClsResult* result, char* path) {
    if (result != nullptr) offcam::writeAiSceneFile(*result, path);
}

bool OfflineCamBase::simulationForASDRead(AiSceneClsResult* result, char* path) {
    return result != nullptr && offcam::readAiSceneFile(*result, path);
}

void OfflineCamBase::simulationForASD(std::shared_ptr<QvMetadata>& meta, bool dump,
                                      uint32_t frameNum) {
    offcam::aiSceneStep(mNodeInstance.c_str(), meta, dump, frameNum, simulationMetaOf(meta),
                        asdDumpOperation(), asdReadOperation());
}

offcam::AiSceneDump OfflineCamBase::asdDumpOperation() {
    return [this](AiSceneClsResult* result, char* path) { simulationForASDDump(result, path); };
}

offcam::AiSceneRead OfflineCamBase::asdReadOperation() {
    return [this](AiSceneClsResult* result, char* path) { return simulationForASDRead(result, path); };
}

bool OfflineCamBase::simulationForFaceRead(AIspFaceInfo* info, char* path) {
    return info != nullptr && offcam::readFaceFile(*info, path);
}

void OfflineCamBase::simulationForFaceDump(AIspFaceInfo* info, char* path) {
    offcam::writeFaceFile(info, path);
}

void OfflineCamBase::simulationForFaceASD(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t) {
    offcam::faceStep(
        meta, dump, simulationMetaOf(meta),
        [this](AIspFaceInfo* info, char* path) { return simulationForFaceRead(info, path); },
        [this](AIspFaceInfo* info, char* path) { simulationForFaceDump(info, path); });
}

void OfflineCamBase::simulationForAstralModeDump(int mode, char* path) {
    offcam::writeAstralFile(mode, path);
}

bool OfflineCamBase::simulationForAstralModeRead(int& mode, char* path) {
    return offcam::readAstralFile(mode, path);
}

void OfflineCamBase::simulationForAstralMode(std::shared_ptr<QvMetadata>& meta, bool dump,
                                             uint32_t) {
    offcam::astralStep(meta, dump,
                       [this](int& mode, char* path) { return simulationForAstralModeRead(mode, path); });
}

void OfflineCamBase::simulationForellFaceDump(float* prevFaceLuma, float* faceLuma, char* path) {
    if (prevFaceLuma != nullptr && faceLuma != nullptr) {
        offcam::writeEllFaceFile(*prevFaceLuma, *faceLuma, path);
    }
}

bool OfflineCamBase::simulationForellFaceRead(float* prevFaceLuma, float* faceLuma, char* path) {
    return prevFaceLuma != nullptr && faceLuma != nullptr &&
           offcam::readEllFaceFile(*prevFaceLuma, *faceLuma, path);
}

void OfflineCamBase::simulationForellFaceMode(std::shared_ptr<QvMetadata>& meta, bool dump,
                                              uint32_t) {
    offcam::ellFaceStep(meta, dump, [this](float* prev, float* face, char* path) {
        return simulationForellFaceRead(prev, face, path);
    });
}

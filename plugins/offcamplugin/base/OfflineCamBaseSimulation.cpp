// Simulation files of the offline base: the shared steps and files over the
// node's own (virtual) operations, so a leaf can replace any of them.
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineNodeDumps.h"
#include "offcamplugin/base/OfflineSimulation.h"

// Connects the simulation steps for lens shading, faces, scene detection, astral mode and face
// luma to the node. A step receives the metadata and a dump flag, while the matching dump and read
// members handle one record at a given path. Most steps get the node itself and can reach those
// members through it; the scene step gets them as function objects instead. Since the members are
// virtual, a leaf can replace the file handling and keep the step.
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
    offcam::runLensShadingStep(*this, mNodeInstance.c_str(), meta, dump);
}

void OfflineCamBase::simulationForASDDump(AiSceneClsResult* result, char* path) {
    offcam::dumpAiSceneRecord(result, path);
}

bool OfflineCamBase::simulationForASDRead(AiSceneClsResult* result, char* path) {
    return offcam::readAiSceneRecord(result, path);
}

bool OfflineCamBase::simulationForFaceRead(AIspFaceInfo* info, char* path) {
    return offcam::readFaceRecord(info, path);
}

void OfflineCamBase::simulationForFaceDump(AIspFaceInfo* info, char* path) {
    offcam::writeFaceFile(info, path);
}

// The frame number is accepted to fit the common signature and is not used; the astral and
// face-luma steps ignore theirs too.
void OfflineCamBase::simulationForFaceASD(std::shared_ptr<QvMetadata>& meta, bool dump, uint32_t) {
    offcam::runFaceStep(*this, meta, dump);
}

void OfflineCamBase::simulationForAstralModeDump(int mode, char* path) {
    offcam::writeAstralFile(mode, path);
}

// The mode is an output here, hence the reference, whereas the dump takes it by value.
bool OfflineCamBase::simulationForAstralModeRead(int& mode, char* path) {
    return offcam::readAstralFile(mode, path);
}

void OfflineCamBase::simulationForAstralMode(std::shared_ptr<QvMetadata>& meta, bool dump,
                                             uint32_t) {
    offcam::runAstralStep(*this, meta, dump);
}

void OfflineCamBase::simulationForellFaceDump(float* prevFaceLuma, float* faceLuma, char* path) {
    offcam::dumpEllFaceRecord(prevFaceLuma, faceLuma, path);
}

bool OfflineCamBase::simulationForellFaceRead(float* prevFaceLuma, float* faceLuma, char* path) {
    return offcam::readEllFaceRecord(prevFaceLuma, faceLuma, path);
}

void OfflineCamBase::simulationForellFaceMode(std::shared_ptr<QvMetadata>& meta, bool dump,
                                              uint32_t) {
    offcam::runEllFaceStep(*this, meta, dump);
}

offcam::SimulationMetaQuery OfflineCamBase::simulationMetaOf(std::shared_ptr<QvMetadata>& meta) {
    return offcam::simulationMetaQuery(*this, meta);
}

// Unlike the other steps, this one uses the frame number and receives the metadata query and both
// file operations as separate arguments.
void OfflineCamBase::simulationForASD(std::shared_ptr<QvMetadata>& meta, bool dump,
                                      uint32_t frameNum) {
    offcam::aiSceneStep(mNodeInstance.c_str(), meta, dump, frameNum, simulationMetaOf(meta),
                        asdDumpOperation(), asdReadOperation());
}

// The function object holds the bare node pointer, so it must not outlive the node. It calls the
// member through that pointer, so a leaf's override is the one that runs.
offcam::AiSceneDump OfflineCamBase::asdDumpOperation() {
    return [this](AiSceneClsResult* result, char* path) { simulationForASDDump(result, path); };
}

// Bound to the node in the same way, but it also passes the read result back to the step.
offcam::AiSceneRead OfflineCamBase::asdReadOperation() {
    return [this](AiSceneClsResult* result, char* path) { return simulationForASDRead(result, path); };
}

// Simulation files of the offline base: the shared steps and files over the
// node's own (virtual) operations, so a leaf can replace any of them.
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineNodeDumps.h"
#include "offcamplugin/base/OfflineSharedMembers.h"
#include "offcamplugin/base/OfflineSimulation.h"

QV_OFFLINE_SIMULATION_MEMBERS(OfflineCamBase);

offcam::SimulationMetaQuery OfflineCamBase::simulationMetaOf(std::shared_ptr<QvMetadata>& meta) {
    return offcam::simulationMetaQuery(*this, meta);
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

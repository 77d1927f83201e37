// Bodies still waiting for their concern's own file. Each is the simplest
// answer that keeps the deliverable linkable; a concern that writes the real
// operation removes its lines here. Nothing may rely on these answers.
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"

// pending: buffer dumps
void OfflineCamBase::dumpInputBuffer(uint32_t, PortImages&, uint32_t, int) {}
// pending: buffer dumps
void OfflineCamBase::dumpOutputBuffer(uint32_t, PortImages&) {}

// pending: simulation files
void OfflineCamBase::getSimulationMeta(std::shared_ptr<QvMetadata>&, char*, uint8_t&) {}
// pending: simulation files
void OfflineCamBase::simulationForLSCDump(float*, char*) {}
// pending: simulation files
bool OfflineCamBase::simulationForLSCRead(float*, char*) { return false; }
// pending: simulation files
void OfflineCamBase::simulationForLSC(std::shared_ptr<QvMetadata>&, bool) {}
// pending: simulation files
void OfflineCamBase::simulationForASDDump(AiSceneClsResult*, char*) {}
// pending: simulation files
bool OfflineCamBase::simulationForASDRead(AiSceneClsResult*, char*) { return false; }
// pending: simulation files
void OfflineCamBase::simulationForASD(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}
// pending: simulation files
bool OfflineCamBase::simulationForFaceRead(AIspFaceInfo*, char*) { return false; }
// pending: simulation files
void OfflineCamBase::simulationForFaceDump(AIspFaceInfo*, char*) {}
// pending: simulation files
void OfflineCamBase::simulationForFaceASD(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}
// pending: simulation files
void OfflineCamBase::simulationForAstralModeDump(int, char*) {}
// pending: simulation files
bool OfflineCamBase::simulationForAstralModeRead(int&, char*) { return false; }
// pending: simulation files
void OfflineCamBase::simulationForAstralMode(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}
// pending: simulation files
void OfflineCamBase::simulationForellFaceDump(float*, float*, char*) {}
// pending: simulation files
bool OfflineCamBase::simulationForellFaceRead(float*, float*, char*) { return false; }
// pending: simulation files
void OfflineCamBase::simulationForellFaceMode(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}


// Bodies still waiting for their concern's own file. Each is the simplest
// answer that keeps the deliverable linkable; a concern that writes the real
// operation removes its lines here. Nothing may rely on these answers.
#include "QvMetadata.h"
#include "offlineisp/base/OfflineISPBase.h"

// pending: buffer dumps
void OfflineISPBase::dumpInputBuffer(uint32_t, PortImages&, uint32_t, int) {}
// pending: buffer dumps
void OfflineISPBase::dumpOutputBuffer(uint32_t, PortImages&) {}

// pending: simulation files
void OfflineISPBase::getSimulationMeta(std::shared_ptr<QvMetadata>&, char*, uint8_t&) {}
// pending: simulation files
void OfflineISPBase::simulationForLSCDump(float*, char*) {}
// pending: simulation files
bool OfflineISPBase::simulationForLSCRead(float*, char*) { return false; }
// pending: simulation files
void OfflineISPBase::simulationForLSC(std::shared_ptr<QvMetadata>&, bool) {}
// pending: simulation files
void OfflineISPBase::simulationForASDDump(AiSceneClsResult*, char*) {}
// pending: simulation files
bool OfflineISPBase::simulationForASDRead(AiSceneClsResult*, char*) { return false; }
// pending: simulation files
bool OfflineISPBase::simulationForFaceRead(AIspFaceInfo*, char*) { return false; }
// pending: simulation files
void OfflineISPBase::simulationForFaceDump(AIspFaceInfo*, char*) {}
// pending: simulation files
void OfflineISPBase::simulationForFaceASD(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}
// pending: simulation files
void OfflineISPBase::simulationForAstralModeDump(int, char*) {}
// pending: simulation files
bool OfflineISPBase::simulationForAstralModeRead(int&, char*) { return false; }
// pending: simulation files
void OfflineISPBase::simulationForAstralMode(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}
// pending: simulation files
void OfflineISPBase::simulationForellFaceDump(float*, float*, char*) {}
// pending: simulation files
bool OfflineISPBase::simulationForellFaceRead(float*, float*, char*) { return false; }
// pending: simulation files
void OfflineISPBase::simulationForellFaceMode(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}
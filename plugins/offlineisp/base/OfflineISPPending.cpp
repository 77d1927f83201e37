// Bodies still waiting for their concern's own file. Each is the simplest
// answer that keeps the deliverable linkable; a concern that writes the real
// operation removes its lines here. Nothing may rely on these answers.
#include "QvMetadata.h"
#include "offlineisp/base/OfflineISPBase.h"

// pending: input preparation
void OfflineISPBase::prepareInput(PortImages&, PostProcProcessParams&, std::shared_ptr<QvMetadata>&,
                                  PortImages*, int64_t, uint32_t, QvExifMgr::QvExifIntf&) {}
// pending: input preparation
void OfflineISPBase::prepareOutput(PortImages&, PostProcProcessParams&) {}
// pending: input preparation
uint8_t OfflineISPBase::getBpp(uint32_t, std::shared_ptr<QvMetadata>, bool) { return 0; }

// pending: input metadata updaters
void OfflineISPBase::updateInputMatadata(std::shared_ptr<QvMetadata>, std::shared_ptr<QvMetadata>,
                                         int, int, int) {}
// pending: input metadata updaters
void OfflineISPBase::updateMetaForAICam(std::shared_ptr<QvMetadata>, const char*, uint8_t) {}

// pending: output metadata
void OfflineISPBase::updateOutputMetadata(PostProcProcessParams&) {}

// pending: gain-map exposure planner
void OfflineISPBase::updateMetaForGainMap(std::vector<ImageParams>&, PortImages*,
                                          QvExifMgr::QvExifIntf&) {}

// pending: buffer dumps
void OfflineISPBase::dumpInputBuffer(uint32_t, PortImages&, uint32_t, int) {}
// pending: buffer dumps
void OfflineISPBase::dumpOutputBuffer(uint32_t, PortImages&) {}

// pending: simulation files
void OfflineISPBase::getSimulationMeta(std::shared_ptr<QvMetadata>&, char*, uint8_t&) {}
// pending: simulation files
void OfflineISPBase::simulationForOfflineISP(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}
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
void OfflineISPBase::simulationForASD(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}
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
bool OfflineISPBase::simulationForanchorRead(int*, char*) { return false; }
// pending: simulation files
void OfflineISPBase::simulationForellFaceMode(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}
// pending: simulation files
void OfflineISPBase::simulationForAnchorMode(std::shared_ptr<QvMetadata>&, bool, uint32_t) {}

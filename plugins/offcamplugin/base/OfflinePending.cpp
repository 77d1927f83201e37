// Bodies still waiting for their concern's own file. Each is the simplest
// answer that keeps the deliverable linkable; a concern that writes the real
// operation removes its lines here. Nothing may rely on these answers.
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/yuv2yuv/yuvsplit/OfflineYuvSplit.h"

// pending: separate-output request pipeline
int OfflineCamBase::processRequest(ProcessRequestInfo*) { return 1; }
// pending: separate-output request pipeline
int OfflineCamBase::excuteProcess(adapter::PostProcProcessParams&) { return 1; }
// pending: separate-output request pipeline
void OfflineCamBase::finalizeProcess(uint32_t, bool) {}
// pending: separate-output request pipeline
void OfflineCamBase::processResultCb(void*, adapter::PostProcResultInfo) {}

// pending: delayed output buffers
int OfflineCamBase::requestStreamBufferCb(void*, const std::string&, uint32_t, uint32_t, void*) {
    return 1;
}
// pending: delayed output buffers
void OfflineCamBase::preRequestStreamBufferCb(void*, const std::string&, uint32_t) {}

// pending: in-place request
int OfflineCamBase::processRequest(ProcessRequestInfoV2*) { return 1; }

// pending: enable decision and output formats
void OfflineCamBase::customizeOutBufferFormats(PortFormats&, const PortFormats&, const PortFormats&,
                                               const qvalgo2::customizeOutExtend&) {}
// pending: enable decision and output formats
bool OfflineCamBase::isEnabled(QvaParams) { return false; }
// pending: enable decision and output formats
bool OfflineCamBase::isGainMapProcessor() { return false; }
// pending: enable decision and output formats
bool OfflineCamBase::isSDKInstance() { return false; }

// pending: flush, destroy and reset
int OfflineCamBase::flushRequest(FlushRequestInfo*) { return -1; }
// pending: flush, destroy and reset
void OfflineCamBase::destroy() {}
// pending: flush, destroy and reset
void OfflineCamBase::reset() {}

// pending: gain-map exposure planner
void OfflineCamBase::updateMetaForGainMap(std::vector<ImageParams>&, PortImages*, std::string&) {}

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

// pending: YUV split plug-in
int OfflineYuvSplit::processRequest(ProcessRequestInfo* request) {
    return OfflineCamBase::processRequest(request);
}
// pending: YUV split plug-in
void OfflineYuvSplit::onInitialization() {}
// pending: YUV split plug-in
bool OfflineYuvSplit::needEnable(QvaParams&) { return false; }
// pending: YUV split plug-in
int OfflineYuvSplit::validateRequest(ProcessRequestInfo*) { return -1; }
// pending: YUV split plug-in
void OfflineYuvSplit::updateSessionSettings(std::shared_ptr<QvMetadata>) {}
// pending: YUV split plug-in
void OfflineYuvSplit::updateOfflineOpMode(std::shared_ptr<QvMetadata>&) {}
// pending: YUV split plug-in
void OfflineYuvSplit::simulationForASD(std::shared_ptr<QvMetadata>& meta, bool dump,
                                       uint32_t frameNum) {
    OfflineCamBase::simulationForASD(meta, dump, frameNum);
}

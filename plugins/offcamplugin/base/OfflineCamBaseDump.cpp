// Buffer dumps of the offline base: the shared dumps under the node's name,
// with its dump switch and the process-wide delayed-output map.
#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineNodeDumps.h"

void OfflineCamBase::dumpInputBuffer(uint32_t frameNum, PortImages& inputs, uint32_t port,
                                     int index) {
    offcam::dumpNodeInput(*this, mNodeInstance.c_str(), frameNum, inputs, port, index,
                          &offcam::splitInputDumpName, mInputDumpNamesLock, mInputDumpNames);
}

void OfflineCamBase::dumpOutputBuffer(uint32_t frameNum, PortImages& outputs) {
    offcam::dumpNodeOutput(*this, mNodeInstance.c_str(), frameNum, outputs,
                           &offcam::splitOutputDumpName);
}

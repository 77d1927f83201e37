// Buffer dumps of the offline ISP base: the shared dumps under this base's
// names (the output name carries no frame number).
#include <cstddef>

#include "offcamplugin/base/OfflineNodeDumps.h"
#include "offlineisp/base/OfflineISPBase.h"

namespace {

// For instance "isp", frame 12, port 0, index 1, counter 3, 4000x3000 and last 4096 this gives
// "isp_frame12_input_0_1_idx3_4000x3000_4096".
bool inputDumpName(char* out, size_t size, const offcam::DumpNameParts& p) {
    return offcam::formatDumpName(out, size, "%s_frame%u_input_%u_%d_idx%u_%ux%u_%u", p.instance,
                                  p.frameNum, p.port, p.index, p.counter, p.width, p.height, p.last);
}

bool outputDumpName(char* out, size_t size, const offcam::DumpNameParts& p) {
    // Port and index are left out as well, so outputs of equal size and last value differ in name
    // by the counter alone.
    return offcam::formatDumpName(out, size, "%s_output_idx%u_%ux%u_%u", p.instance, p.counter,
                                  p.width, p.height, p.last);
}

}  // namespace

void OfflineISPBase::dumpInputBuffer(uint32_t frameNum, PortImages& inputs, uint32_t port,
                                     int index) {
    // The name list is handed over together with the lock that guards it, because both are members
    // shared by the node's concurrent requests.
    offcam::dumpNodeInput(*this, mNodeInstance.c_str(), frameNum, inputs, port, index,
                          &inputDumpName, mInputDumpNamesLock, mInputDumpNames);
}

void OfflineISPBase::dumpOutputBuffer(uint32_t frameNum, PortImages& outputs) {
    // Unlike the input dump, this call is handed neither the name list nor its lock.
    offcam::dumpNodeOutput(*this, mNodeInstance.c_str(), frameNum, outputs, &outputDumpName);
}

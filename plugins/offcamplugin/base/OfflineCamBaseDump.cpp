// Buffer dumps of the offline base: the shared dumps under the node's name,
// with its dump switch and the process-wide delayed-output map.
#include <mutex>
#include <string>
#include <utility>

#include "offcamplugin/base/OfflineCamBase.h"
#include "offcamplugin/base/OfflineDump.h"

void OfflineCamBase::dumpInputBuffer(uint32_t frameNum, PortImages& inputs, uint32_t port,
                                     int index) {
    if (!needDump()) return;
    std::string hostName;
    if (!offcam::dumpInputImage(mNodeInstance.c_str(), frameNum, inputs, port, index,
                                &offcam::splitInputDumpName, &hostName)) {
        return;
    }
    std::lock_guard<std::mutex> guard(mInputDumpNamesLock);
    mInputDumpNames.push_back(std::move(hostName));
}

void OfflineCamBase::dumpOutputBuffer(uint32_t frameNum, PortImages& outputs) {
    if (!needDump()) return;
    offcam::dumpOutputImage(
        mNodeInstance.c_str(), frameNum, outputs, mDelayOutPutBufferInfo, mDelayOutPutBufferMutex,
        [this](const ImageParams& image, qvalgo2::QvImageBuffer& buffer) {
            convertImageParams(image, buffer);
        },
        &offcam::splitOutputDumpName);
}

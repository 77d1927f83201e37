// The members of the offline ISP base over the operations both offline
// bases share: those it defines alike with the split base (with the hooks'
// base answers), and the debug data over its own buffer record.
#include "QvMetadata.h"
#include "offcamplugin/base/OfflineOutputMeta.h"
#include "offcamplugin/base/OfflineSharedMembers.h"
#include "offlineisp/base/OfflineISPBase.h"

QV_OFFLINE_SHARED_MEMBERS(OfflineISPBase);
QV_OFFLINE_DEFAULT_HOOKS(OfflineISPBase);

void OfflineISPBase::updateDebugData(PostProcBufferParams& buffer, std::vector<ImageParams>& images,
                                     std::shared_ptr<QvMetadata> meta, uint32_t frameNum,
                                     uint32_t fwkFrameNum, int64_t timeStamp, int index) {
    offcam::updateDebugData(mNodeInterface, needAttachDebugData(), buffer.cameraId, images, meta,
                            frameNum, fwkFrameNum, timeStamp, index);
}

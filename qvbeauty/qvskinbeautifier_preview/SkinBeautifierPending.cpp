// pending: frame information, frame processing and dumps; these bodies only
// link until they are built.
#include "SkinBeautifierPreviewPlugin.h"

int SkinBeautifierPreviewPlugin::processRequest(ProcessRequestInfo*) { return 1; }  // pending: frames

int SkinBeautifierPreviewPlugin::processBuffer(ImageParams*, ImageParams*, std::shared_ptr<QvMetadata>,
                                               ProcessRequestInfo*) {
    return 1;  // pending: frames
}

void SkinBeautifierPreviewPlugin::dumpBuffer(const char*, qvalgo2::QvImageBuffer*) {}  // pending: dumps

// The YUV-to-YUV layer the offline YUV plug-ins share.
#pragma once

#include "offcamplugin/base/OfflineCamBase.h"

class OfflineY2Y : public OfflineCamBase {
public:
    // Runs an SDK node when the session asks for YUV snapshots for another
    // application (value 1).
    bool needEnableForSDK(QvaParams& params) override;
    // The pipeline's result metadata is not merged into the output metadata.
    bool needMergeOutputMetadata() override;
};

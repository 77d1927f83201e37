// What the stabiliser's tests built from the plug-in's objects share: a node
// whose state the tests can read, and the static metadata that gives a camera
// the live-photo stabilisation capability.
#pragma once

#include <memory>
#include <string>

#include "../offcam/OffcamTestSupport.h"
#include "QvMetadata.h"
#include "StaticMetadataWraper.h"
#include "offlineisp/yuv2yuv/yuveis/YuvEisPlugin.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"

namespace eistest {

constexpr const char* kCapabilityTag = "velora.capabilities.videoStabilization.isLivePhotoEISSupported";

class EisNode : public YuvEisPlugin {
public:
    using OfflineISPBase::mCreateParams;
    using OfflineISPBase::mFrameworkCameraId;
    using OfflineISPBase::mOutputMeta;
    using OfflineISPBase::m_pSessionSettings;
    using OfflineISPBase::mHeldPostProcInfo;
    using OfflineYuvEis::isLiveshotEISSupported;
};

// Static metadata of camera `id`: the capability tag with `value`, or
// without the tag (value < 0); none at all with `present` false.
inline void setCapability(uint32_t id, bool present, int32_t value) {
    if (!present) {
        StaticMetadataWraper::getInstance().setStaticMetadata(id, nullptr);
        return;
    }
    auto meta = offcamtest::makeMeta();
    if (value >= 0) offcamtest::setInt(*meta, kCapabilityTag, value);
    StaticMetadataWraper::getInstance().setStaticMetadata(id, meta);
}

// A node made and initialised as the host does, without a session (process
// mode 0).
inline void initNode(EisNode& node, qvtest::FakeHost& host, const std::string& instance,
                     uint32_t operationMode, uint32_t frameworkCameraId = 0) {
    CreateInfo info = qvtest::makeCreateInfo(instance, operationMode, 0);
    info.frameworkCameraId = frameworkCameraId;
    offcamtest::setInt(*info.sessionMetadata, "velora.device.orientation", 0);
    ASSERT_EQ(node.initialize(&info, host.nodeInterface()), 0);
}

}  // namespace eistest

// Node rules both offline bases follow: the node kinds the instance name
// marks, the enable decision and the output formats by kind, the motion
// records, the input count check and the SDK rule of the YUV layers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QvaTypes.h"
#include "offcamplugin/base/OfflineTypes.h"
#include "qvalgo2/QvImageBuffer.h"

class QvMetadata;

namespace offcam {

// "InstanceSdk" in the instance name: a node serving the SDK.
bool isSdkInstanceName(const std::string& instance);
// "InstanceGainmap" in the instance name: a gain-map node.
bool isGainMapInstanceName(const std::string& instance);

// "com.velora.camera.sdk.enabled" of the frame (FeatureUtils).
bool sdkSwitchOn(const std::shared_ptr<QvMetadata>& meta);

// The enable decision of a node: an SDK node (both markers: still SDK) runs
// only while the SDK switch is on and its SDK hook agrees, a gain-map node
// asks its gain-map hook, any other node its own rule. A hook that does not
// apply is not asked.
template <class Node>
bool enableDecision(Node& node, QvaParams& params) {
    if (node.isSDKInstance()) {
        return sdkSwitchOn(params.metadata) && node.needEnableForSDK(params);
    }
    if (node.isGainMapProcessor()) {
        return node.needEnableForGainMap(params);
    }
    return node.needEnable(params);
}

// A gain-map node's output port 0: the first input format scaled down by
// factor, as flexible YUV. Without an input format the outputs stay.
void customizeOutBufferFormats(const char* instance, std::map<int, QvaFrameInfo>& outFormats,
                       const std::map<int, QvaFrameInfo>& inFormats, uint32_t factor);

// The output formats a node gives when the pipeline is configured: a
// gain-map node's as above, at the scale factor of its operation mode; any
// other node's from its own hook.
template <class Node>
void customizeOutFormatsByKind(Node& node, const char* instance, uint32_t operationMode,
                               std::map<int, QvaFrameInfo>& outFormats,
                               const std::map<int, QvaFrameInfo>& inFormats,
                               const std::map<int, QvaFrameInfo>& otherFormats,
                               const qvalgo2::customizeOutExtend& extend) {
    if (!node.isGainMapProcessor()) {
        node.customizeNodeOutBufferFormats(outFormats, inFormats, otherFormats, extend);
        return;
    }
    customizeOutBufferFormats(instance, outFormats, inFormats,
                              static_cast<uint32_t>(Node::gainMapScaleFactor(operationMode)));
}

// The motion records of a request: emptied for every request, then filled
// by the node's video hook in the video motion modes only.
template <class Node>
void processMotionInfo(Node& node, std::vector<MotionRecord>& records, uint32_t operationMode,
                       PortImages& inputs) {
    records.clear();
    if (isVideoMotionMode(operationMode)) {
        node.processVideoMotionInfo(inputs);
    }
}

// A request's input count is usable when above 0; logs the refusal.
bool validateInputNum(int inputNum);

// The YUV layers run an SDK node only for YUV snapshots requested by
// another application (session value 1).
bool needEnableForSDK(const char* instance, const std::shared_ptr<QvMetadata>& meta);

// The master live-photo state of a frame: the session asks for master live
// photo ("com.velora.sessionparams.enableMasterLivePhoto" above 0), and the
// device is hot ("com.velora.camera.masterLivePhoto.highTempStatus" is 2).
struct MasterLivePhotoState {
    bool master = false;
    bool highTemp = false;
};
MasterLivePhotoState masterLivePhotoState(const std::shared_ptr<QvMetadata>& meta);

}  // namespace offcam

namespace offcam {

// Reorders the inputs by their anchor order when the node asks for it, and
// always for a gain-map node with two or more images on its first port.
void sortInputBufferOrder(bool needSort, bool gainMapNode, PortImages& inputs, int& inputNum,
                          const char* instance);

}  // namespace offcam

#include <atomic>
#include <deque>
#include <mutex>
#include <set>

namespace offcam {

// The flush bookkeeping of a node; the caller holds the node's flush lock.

// True, and the frame's flush mark gone, when the node is flushing or the
// frame was flushed.
bool takeFlushRefusal(const std::atomic<bool>& flushing, std::set<uint32_t>& flushed,
                      uint32_t frameNum);
// The frame leaves the flushed set and enters the finished-frame history,
// which keeps the last `history` frames.
void recordFinished(std::set<uint32_t>& flushed, std::deque<uint32_t>& finished, size_t history,
                    uint32_t frameNum);

// The frame on its way into the pipeline, under flushLock: false when the
// flush refuses it (as takeFlushRefusal), otherwise it joins inProcess.
bool enterProcess(std::mutex& flushLock, const std::atomic<bool>& flushing,
                  std::set<uint32_t>& flushed, std::set<uint32_t>& inProcess, uint32_t frameNum);
// The frame out of the pipeline, under flushLock: it leaves inProcess and is
// recorded finished.
void leaveProcess(std::mutex& flushLock, std::set<uint32_t>& inProcess, std::set<uint32_t>& flushed,
                  std::deque<uint32_t>& finished, size_t history, uint32_t frameNum);

// Where a single-frame flush finds its frame. A frame not seen yet is
// marked, so it is refused when it arrives.
enum class FlushTarget { InProcess, Finished, Marked };
FlushTarget flushTarget(const std::set<uint32_t>& inProcess, const std::deque<uint32_t>& finished,
                        std::set<uint32_t>& flushed, uint32_t frameNum);

}  // namespace offcam

class QvMetadata;

namespace offcam {

// "velora.app.module" of the session: the registry declares it int32, yet
// senders differ, so it is read by the type the entry really has. 0 when
// absent or for a null container.
int32_t readAppModule(const QvMetadata* meta);

}  // namespace offcam

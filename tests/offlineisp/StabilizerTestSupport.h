// The stabilizer deliverable as a host drives it: the static metadata that
// turns the stabilisation on, a node made and set up, and one live-photo
// request of one input into outputs of other sizes. Host headers only: the
// tests that load the deliverable use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../offcam/OffcamTestSupport.h"
#include "QvMetadata.h"
#include "StaticMetadataWraper.h"
#include "qvtest/FakeHost.h"
#include "qvtest/Images.h"
#include "qvtest/PluginLibrary.h"

namespace stabtest {

constexpr const char* kDeliverable = "com.velora.plugin.stabilizer";
constexpr uint32_t kLivePhotoMode = 0x8002;

inline void enableCamera(uint32_t cameraId) {
    auto meta = offcamtest::makeMeta();
    offcamtest::setInt(*meta, "velora.capabilities.videoStabilization.isLivePhotoEISSupported", 1);
    StaticMetadataWraper::getInstance().setStaticMetadata(cameraId, meta);
}

// A live-photo frame's metadata: the request tag and one input frame.
inline std::shared_ptr<QvMetadata> livePhotoMeta(bool inputCount = true) {
    auto meta = offcamtest::makeMeta();
    offcamtest::setInt(*meta, "com.velora.ext.control.request.livephoto", 1);
    if (inputCount) offcamtest::setInt(*meta, "velora.multiframe.inputNum", 1);
    return meta;
}

inline std::unique_ptr<PluginWraper> makeNode(qvtest::PluginLibrary& lib, qvtest::FakeHost& host,
                                              const std::string& instance = "Y2YEisInstance0") {
    std::unique_ptr<PluginWraper> node = lib.createNode();
    CreateInfo info = qvtest::makeCreateInfo(instance, kLivePhotoMode, 0);
    info.inputFormats[0] = offcamtest::frame(qvtest::kFormatYUV420, 160, 120);
    info.outputFormats[0] = offcamtest::frame(qvtest::kFormatYUV420, 80, 60);
    if (node->initialize(&info, host.nodeInterface()) != 0) return nullptr;
    return node;
}

// An image the library can reach: its handle is its first plane, laid out
// tightly.
inline ImageParams buffer(qvtest::ImageStore& store, uint32_t format, uint32_t width,
                          uint32_t height) {
    ImageParams image = store.make({format, width, height}, 0);
    image.phHandle = image.plane[0];
    image.pBuffer = image.plane[0];
    image.fd[0] = 9;
    image.pMetadata = std::make_shared<QvMetadata>(false);
    return image;
}

// A 160x120 grid into an 80x60 output on port 0 (and a 40x30 one on port
// 1 when asked), frame metadata `meta`.
struct Request {
    Request(uint32_t frameNum, std::shared_ptr<QvMetadata> meta, bool secondOutput = true) {
        info.frameNum = frameNum;
        info.fwkFrameNum = frameNum;
        info.timeStamp = 1000 * int64_t(frameNum + 1);
        info.metadata = meta;
        ImageParams in = buffer(store, qvtest::kFormatYUV420, 160, 120);
        qvtest::ImageStore::fillGrid(in, 16);
        in.pMetadata = meta;
        info.inputs[0].push_back(in);
        info.outputs[0].push_back(buffer(store, qvtest::kFormatYUV420, 80, 60));
        if (secondOutput) info.outputs[1].push_back(buffer(store, qvtest::kFormatImplDefined, 40, 30));
    }
    // Whether the output of the port holds more than its first zero bytes.
    bool written(uint32_t port) {
        for (uint8_t b : qvtest::visibleBytes(info.outputs[port][0])) {
            if (b != 0) return true;
        }
        return false;
    }

    qvtest::ImageStore store;
    ProcessRequestInfo info;
};

}  // namespace stabtest

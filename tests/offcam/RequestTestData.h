// Requests, images and metadata as the request-road tests build them, and
// the process's settings sandbox. Nothing here needs the node's code, so the
// deliverable's tests use it too.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

#include "OffcamTestSupport.h"
#include "QvExifIntf.h"
#include "QvMetadata.h"
#include "QvaTypes.h"
#include "qvtest/Images.h"

namespace reqtest {

constexpr auto kWait = std::chrono::milliseconds(5000);

using offcamtest::countLines;
using offcamtest::expectSharedStepLines;
using offcamtest::makeMeta;
using offcamtest::nodePrefix;
using offcamtest::setInt;
using offcamtest::tagId;

// Settings of the whole process: "resize_lsc" on.
class SettingsRoot : public offcamtest::SettingsRoot {
public:
    SettingsRoot() : offcamtest::SettingsRoot(R"({"resize_lsc": true})", "qv_request") {}
};

struct Shape {
    uint32_t inputFormat = qvtest::kFormatYUV420;
    uint32_t outputFormat = qvtest::kFormatYUV420;
    uint32_t outputPort = 0;
    bool outputHasBuffer = true;
    bool outputHasMeta = true;
    int32_t inputNum = 1;  // 0: tag absent
};

// An image with memory and a handle, as a host hands it over.
inline ImageParams hostImage(qvtest::ImageStore& store, uint32_t format, uint32_t width = 64,
                             uint32_t height = 48) {
    ImageParams image = store.make({format, width, height}, 0x10);
    image.phHandle = image.plane[0];
    image.pBuffer = image.plane[0];
    image.fd[0] = 5;
    return image;
}

inline ProcessRequestInfo makeRequest(qvtest::ImageStore& store, uint32_t frame,
                                      const Shape& shape = Shape()) {
    ProcessRequestInfo req;
    req.frameNum = frame;
    req.fwkFrameNum = frame + 100;
    req.timeStamp = 1000000LL * frame + 7;
    ImageParams in = hostImage(store, shape.inputFormat);
    in.pMetadata = makeMeta();
    if (shape.inputNum != 0) setInt(*in.pMetadata, "velora.multiframe.inputNum", shape.inputNum);
    req.inputs[0].push_back(in);
    ImageParams out = hostImage(store, shape.outputFormat);
    if (!shape.outputHasBuffer) out.pBuffer = nullptr;
    if (shape.outputHasMeta) out.pMetadata = makeMeta(180);
    req.outputs[shape.outputPort].push_back(out);
    req.metadata = in.pMetadata;
    return req;
}

// "key=value" pairs of a committed record, in their order.
inline std::string describe(const QvExifMgr::ExifRecord& r) {
    std::string s = r.name + "@" + std::to_string(r.timeStamp) + ":";
    for (const auto& e : r.entries) {
        s += " " + e.key + "=";
        if (const int* i = std::get_if<int>(&e.value)) {
            s += std::to_string(*i);
        } else {
            s += "'" + std::get<std::string>(e.value) + "'";
        }
    }
    return s;
}

}  // namespace reqtest

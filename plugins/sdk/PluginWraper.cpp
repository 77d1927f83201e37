/*
 * Supplies the answers a plug-in inherits when it leaves an optional operation alone, plus the
 * pre-process gate and the copy of image fields into a host buffer. The gate goes through the
 * virtual queries supportPreProcess(), isPreProcessed() and isEnabled(), so a plug-in can steer it
 * by overriding those and keep the gate itself.
 */
#include "PluginWraper.h"

#include <utility>

// The base supportPreProcess() answers false, so isEnabled() is not asked until a plug-in
// overrides it.
bool PluginWraper::needPreProcess(QvaParams params) {
    if (!supportPreProcess()) {
        return false;
    }
    if (isPreProcessed()) {
        return false;
    }
    QvaParams moved(std::move(params));
    return isEnabled(std::move(moved));
}

void PluginWraper::getBufferAccessTypeByPlugin(const ProcessRequestInfo*,
                                               std::map<uint32_t, std::vector<QvBufferAccessType>>&,
                                               QvBufferAccessType& access) {
    access = QV_BUFFER_ACCESS_DEFAULT;
}

void PluginWraper::getBufferAccessTypeByPluginV2(const ProcessRequestInfoV2*,
                                                 std::map<uint32_t, std::vector<QvBufferAccessType>>&,
                                                 QvBufferAccessType& access) {
    access = QV_BUFFER_ACCESS_DEFAULT;
}

void PluginWraper::customizeOutBufferFormats(std::map<int, QvaFrameInfo>&, const std::map<int, QvaFrameInfo>&,
                                             const std::map<int, QvaFrameInfo>&,
                                             const qvalgo2::customizeOutExtend&) {}

FrameOrderInfo PluginWraper::getCustomFrameOrder(std::shared_ptr<QvMetadata>) { return FrameOrderInfo{}; }

int PluginWraper::postProcess() { return 0; }

void PluginWraper::reset() {}

// A plug-in without its own version reports -1 here, not the 0 that postProcess() gives.
int PluginWraper::onPrepareRequest(PrepareRequestInfo*) { return -1; }

int PluginWraper::onPrepareRequestV2(PrepareRequestInfo*, std::shared_ptr<QvMetadata>) { return -1; }

PluginWraper::~PluginWraper() = default;

void PluginWraper::convertImageParams(const ImageParams& image, qvalgo2::QvImageBuffer& buffer) {
    buffer.format = image.format;
    buffer.width = image.width;
    buffer.height = image.height;
    buffer.stride = image.stride;
    buffer.scanline = image.scanline;
    buffer.planeCount = image.planeCount;
    // Planes past the count or past the third stay as the caller had them: a count of 1 writes
    // plane 0 only, and a count of 5 writes planes 0 to 2 while planeCount still reads 5.
    for (uint32_t i = 0; i < image.planeCount && i < 3; ++i) {
        buffer.plane[i] = image.plane[i];
        buffer.fd[i] = image.fd[i];
        buffer.planeWord[i] = image.planeWord[i];
    }
    buffer.word88 = image.word24;
    buffer.word92 = image.word52;
}

bool PluginWraper::isPreProcessed() { return false; }

bool PluginWraper::supportPreProcess() { return false; }

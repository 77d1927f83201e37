/*
 * Writes metadata derived from a request and reports results to the host through its notifyResult
 * callback. The boost and debug-data functions change the metadata they are given, the sensor
 * result travels in a new container, and the live-photo result reuses the input image's own. Debug
 * data comes from the host's post-processing record or, failing that, from the record attached to
 * the image, and it is stored in the metadata as raw record bytes. No state is kept between calls.
 */
#include "offcamplugin/base/OfflineOutputMeta.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "QvTags.h"
#include "adapter/QcomPostProcInfo.h"
#include "sdk/ImageMeta.h"
#include "sdk/MetaRead.h"
#include "sdk/QvLog.h"

namespace offcam {

namespace {

constexpr const char* kDebugDataAllTag = "org.quic.camera.debugdata.DebugDataAll";
constexpr const char* kDebugDataTuningTag = "org.quic.camera.debugdata.DebugDataTuningMetaArray";

// A host without the callback gets nothing and no error is raised. The info lives on the caller's
// stack, so its address is good only during the call.
void notify(const QvaNodeInterface& host, uint32_t type, QvaResultCbInfo& info) {
    if (host.notifyResult != nullptr) host.notifyResult(host.owner, type, &info);
}

// The record is stored byte for byte, so Rec must be trivially copyable. Pointers inside it, such
// as pData, are stored as addresses; the data they point to is not copied and has to outlive the
// readers of the tag.
template <class Rec>
void writeRecordBytes(const std::shared_ptr<QvMetadata>& meta, const char* tag, const Rec& rec) {
    QvMetadata* m = writeTarget(meta);
    if (m == nullptr) return;
    uint8_t bytes[sizeof(Rec)];
    std::memcpy(bytes, &rec, sizeof(Rec));
    updateNamed(*m, tag, bytes, sizeof(bytes));
}

}  // namespace

int32_t isoBoost(int32_t iso, int32_t sensitivity) {
    if (sensitivity == 0) return 0;
    // Working in double keeps iso * 100 from overflowing int32. ISO 800 at sensitivity 100 gives
    // 800, and ISO 100 at sensitivity 300 gives 33.33, cut to 33.
    const double boost = std::trunc(static_cast<double>(iso) * 100.0 / sensitivity);
    // The clamp must precede the cast, because converting a double outside the int32 range is
    // undefined.
    if (boost >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (boost <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(boost);
}

void updateISOMetadata(const NodeRef& node, const std::shared_ptr<QvMetadata>& meta) {
    if (meta == nullptr || meta->isEmpty()) {
        QVLOGW(qvdebug::kGroupOffline, "[%s][%p] metadata is NULL!", node.instance, node.node);
        return;
    }
    int32_t iso = 0;
    // The result of this read is not checked: an absent tag leaves iso at 0, which the zero test
    // below catches.
    qvmeta::readValue(meta, "velora.exif.sensor.formattedISO", iso);
    int32_t sensitivity = 0;
    if (!qvmeta::readValue(meta, ANDROID_SENSOR_SENSITIVITY, sensitivity)) return;
    // With either value zero there is no meaningful ratio, so an existing boost in the metadata
    // stays as it is instead of being set to 0.
    if (iso == 0 || sensitivity == 0) return;
    const int32_t boost = isoBoost(iso, sensitivity);
    meta->update(ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST, &boost, 1);
    QVLOGI(qvdebug::kGroupOffline,
           "[%s] formattedISO %d, sensitivity %d, update postRawSensitivityBoost to %d",
           node.instance, iso, sensitivity, boost);
}

void updateSensorInfo(const NodeRef& node, const QvaNodeInterface& host,
                      const ProcessRequestInfo& request, const BppQuery& bpp) {
    // A new container keeps these tags out of the input image's metadata. The result is sent even
    // when the request has no input image, and is then empty.
    auto result = std::make_shared<QvMetadata>(false);
    const ImageParams* first = firstImage(request.inputs);
    if (first != nullptr) {
        if (isManualRawNode(node.operationMode, node.instance)) {
            const uint8_t bits = bpp(first->format, result);
            // The white level is the largest value that fits the bit depth: 10 bits give 1023, 14
            // bits give 16383. The remainder keeps the shift below 32, where it would be
            // undefined, and a depth of 0 gives a level of 0.
            const int32_t whiteLevel = static_cast<int32_t>((1u << (bits % 32)) - 1u);
            result->update(ANDROID_SENSOR_DYNAMIC_WHITE_LEVEL, &whiteLevel, 1);
            QVLOGI(qvdebug::kGroupOffline, "format %d, update whitelevel  bpp %d whitelevel %d",
                   static_cast<int>(first->format), bits, whiteLevel);
        }
        int64_t sensorTimeStamp = 0;
        qvmeta::readValue(qvsdk::imageMetadata(*first), ANDROID_SENSOR_TIMESTAMP, sensorTimeStamp);
        // The time stamp starts at 0, so this test leaves the tag out when the image has none, as
        // well as for zero or negative values.
        if (sensorTimeStamp >= 1) {
            updateNamed(*result, "com.velora.dng.sensorTimeStamps", &sensorTimeStamp, 1);
        }
        QVLOGI(qvdebug::kGroupOffline, "sensorTimeStamp %ld", static_cast<long>(sensorTimeStamp));
    }
    QvaResultCbInfo info;
    info.frameNum = request.frameNum;
    info.fwkFrameNum = request.fwkFrameNum;
    info.timeStamp = request.timeStamp;
    info.resultMetadata = result;
    notify(host, kResultSensorInfo, info);
}

void updateLivePhotoInfo(const NodeRef& node, const QvaNodeInterface& host,
                         const ProcessRequestInfo& request) {
    if (node.operationMode != 0x8002) return;
    // The names are compared whole, unlike the marker search of the SDK and gain-map rules, so a
    // name with any prefix or suffix does not qualify.
    if (std::strcmp(node.instance, "Y2YSplitInstance1") != 0 &&
        std::strcmp(node.instance, "Y2YSplitInstance2") != 0) {
        return;
    }
    const ImageParams* first = firstImage(request.inputs);
    if (first == nullptr) return;
    // This is a reference to the image's own metadata, so the marker written below stays on the
    // input image, and the same container goes out as the result.
    const std::shared_ptr<QvMetadata>& meta = qvsdk::imageMetadata(*first);
    int32_t liveShot = 0;
    if (!qvmeta::readValue(meta, "com.velora.liveshot.enabled", liveShot) || liveShot == 0) return;
    int32_t one = 1;
    updateNamed(*meta, "velora.camera.livePhoto.preProcess.partialMeta", &one, 1);
    QvaResultCbInfo info;
    info.frameNum = request.frameNum;
    info.fwkFrameNum = request.fwkFrameNum;
    info.timeStamp = request.timeStamp;
    info.resultMetadata = meta;
    // The payload points to a local variable, so the host has to read it before the callback
    // returns.
    info.payload = &one;
    notify(host, kResultLivePhoto, info);
}

// Removal ends early without asking the host for anything. Attaching looks for a source record,
// copies what it offers into the metadata, and then reads both tags back for the log.
void updateDebugData(const QvaNodeInterface& host, bool attach,
                     uint32_t cameraId, const std::vector<ImageParams>& images,
                     const std::shared_ptr<QvMetadata>& meta, uint32_t frameNum,
                     uint32_t fwkFrameNum, int64_t timeStamp, int index) {
    if (!attach) {
        if (meta == nullptr) return;
        // Each tag is erased on its own, so a failure on the first still lets the second be
        // removed.
        if (meta->erase(kDebugDataAllTag) != 0) {
            QVLOGW(qvdebug::kGroupOffline, "Cannot erase DebugDataAll");
        }
        if (meta->erase(kDebugDataTuningTag) != 0) {
            QVLOGW(qvdebug::kGroupOffline, "Cannot erase DebugDataTuningMetaArray");
        }
        return;
    }

    adapter::QcomPostProcInfo* info = nullptr;
    if (host.getPostProcInfo != nullptr) {
        // The host is asked first, by frame numbers and time stamp. The image's own record serves
        // only when this leaves info null.
        host.getPostProcInfo(host.owner, frameNum, fwkFrameNum, timeStamp, &info);
    }
    std::shared_ptr<adapter::QcomPostProcInfo> held;  // keeps the image's record alive
    // The index is checked for sign before the cast, since a negative value would turn into a huge
    // size_t. An index out of range simply leaves no record.
    if (info == nullptr && index >= 0 && static_cast<size_t>(index) < images.size()) {
        held = images[static_cast<size_t>(index)].postProcInfo.lock();
        info = held.get();
    }
    QVLOGI(qvdebug::kGroupOffline, "[Offline DebugData] fwkFrameNum:%u pPostProcInfo %p", fwkFrameNum,
           static_cast<void*>(info));

    // Without a record, nothing is written and debug tags already in the metadata remain.
    if (info != nullptr) {
        const int camera = static_cast<int>(cameraId);
        adapter::Qcom3aDebugData data = info->get3aDebugData(camera);
        // Data for the given camera is preferred, and camera -1 is the fallback. The tuning array
        // below follows the same order, but judges by its count instead of a pointer, so the two
        // may come from different cameras.
        if (data.pData == nullptr) data = info->get3aDebugData(-1);
        QVLOGI(qvdebug::kGroupOffline, "[Offline DebugData] physicalCameraId %u 3adebugData.pData %p",
               cameraId, data.pData);
        if (data.pData != nullptr) writeRecordBytes(meta, kDebugDataAllTag, data);

        adapter::QcomTuningDDArray tuning = info->getTuningDDArray(camera);
        if (tuning.count == 0) tuning = info->getTuningDDArray(-1);
        if (tuning.count != 0) {
            QVLOGI(qvdebug::kGroupOffline,
                   "[Offline DebugData] physicalCameraId %u DebugDataArrayTuning index 0, pData = %p",
                   cameraId, tuning.entries[0].pData);
            writeRecordBytes(meta, kDebugDataTuningTag, tuning);
        }
    }

    // The read-back only feeds the log. It may show tags that were there before this call.
    adapter::Qcom3aDebugData attached;
    if (qvmeta::readRecord(meta, kDebugDataAllTag, attached)) {
        QVLOGI(qvdebug::kGroupOffline, "[Offline DebugData] new debugData = %p, pData = %p",
               static_cast<void*>(meta.get()), attached.pData);
    }
    adapter::QcomTuningDDArray tuningAttached;
    if (qvmeta::readRecord(meta, kDebugDataTuningTag, tuningAttached)) {
        // The count comes from stored bytes, so it is capped at the array's capacity before it
        // bounds the loop.
        const uint32_t n = std::min(tuningAttached.count, adapter::QcomTuningDDArray::kMaxEntries);
        for (uint32_t i = 0; i < n; ++i) {
            QVLOGI(qvdebug::kGroupOffline,
                   "[Offline DebugData]new DebugDataArrayTuning index %u, pData = %p", i,
                   tuningAttached.entries[i].pData);
        }
    }
}

}  // namespace offcam

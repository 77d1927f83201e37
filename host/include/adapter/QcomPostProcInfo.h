// Per-frame post-processing information that the host and the adapter library
// share. The plug-ins reach it through the node interface's getPostProcInfo or
// an image's weak pointer and never own it.
//
// Member order follows the host's record; the byte offsets of the device build
// (mutexes at 308 and 376, maps at 352 and 416) cannot be reproduced with this
// standard library, so only the two debug-data records are pinned.
#ifndef QV_HOST_ADAPTER_QCOMPOSTPROCINFO_H
#define QV_HOST_ADAPTER_QCOMPOSTPROCINFO_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace adapter {

// Value of "org.quic.camera.debugdata.DebugDataAll".
struct Qcom3aDebugData {
    uint64_t word = 0;  // the pipeline's; not interpreted by the plug-ins
    void* pData = nullptr;
};
static_assert(sizeof(Qcom3aDebugData) == 16);
static_assert(offsetof(Qcom3aDebugData, pData) == 8);

struct QcomDebugDataEntry {
    uint64_t word = 0;
    void* pData = nullptr;
};

// Value of "org.quic.camera.debugdata.DebugDataTuningMetaArray".
struct QcomTuningDDArray {
    static constexpr uint32_t kMaxEntries = 6;
    uint32_t count = 0;
    uint32_t reserved4 = 0;
    QcomDebugDataEntry entries[kMaxEntries] = {};
};
static_assert(sizeof(QcomTuningDDArray) == 104);
static_assert(offsetof(QcomTuningDDArray, entries) == 8);
static_assert(offsetof(QcomTuningDDArray, entries[1].pData) == 32);

struct QcomPostProcInfo {
    uint8_t reserved0[10] = {};
    uint8_t flags = 0;  // bit 0: no private result
    uint8_t reserved11[5] = {};
    void* defaultPrivResult = nullptr;
    std::map<int, void*> privResults;  // camera id to private result
    uint8_t reserved[224] = {};

    std::mutex m3aLock;
    std::map<int, Qcom3aDebugData> m3aDebugData;
    std::mutex mTuningLock;
    std::map<int, QcomTuningDDArray> mTuningDDArray;

    // Copies of the camera's records; an all-zero record when the camera has
    // none (nothing is inserted).
    Qcom3aDebugData get3aDebugData(int cameraId);
    QcomTuningDDArray getTuningDDArray(int cameraId);

    // Host side: stores a camera's record.
    void set3aDebugData(int cameraId, const Qcom3aDebugData& data);
    void setTuningDDArray(int cameraId, const QcomTuningDDArray& data);
};

}  // namespace adapter

#endif  // QV_HOST_ADAPTER_QCOMPOSTPROCINFO_H

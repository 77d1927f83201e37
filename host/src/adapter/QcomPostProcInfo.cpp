/*
 * Keeps the latest 3A debug data and tuning array per camera id, in two maps with a lock each, so
 * access to one kind does not wait for the other. Setters replace the whole entry; getters return
 * a copy made under the lock.
 */
#include "adapter/QcomPostProcInfo.h"

namespace adapter {

Qcom3aDebugData QcomPostProcInfo::get3aDebugData(int cameraId) {
    std::lock_guard<std::mutex> guard(m3aLock);
    auto it = m3aDebugData.find(cameraId);
    // An unknown id gives a value-initialised result; find, unlike operator[], adds no entry for
    // it.
    return it != m3aDebugData.end() ? it->second : Qcom3aDebugData{};
}

QcomTuningDDArray QcomPostProcInfo::getTuningDDArray(int cameraId) {
    std::lock_guard<std::mutex> guard(mTuningLock);
    auto it = mTuningDDArray.find(cameraId);
    return it != mTuningDDArray.end() ? it->second : QcomTuningDDArray{};
}

void QcomPostProcInfo::set3aDebugData(int cameraId, const Qcom3aDebugData& data) {
    std::lock_guard<std::mutex> guard(m3aLock);
    m3aDebugData[cameraId] = data;
}

void QcomPostProcInfo::setTuningDDArray(int cameraId, const QcomTuningDDArray& data) {
    std::lock_guard<std::mutex> guard(mTuningLock);
    mTuningDDArray[cameraId] = data;
}

}  // namespace adapter

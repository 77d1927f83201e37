/*
 * Records how perf-lock objects are used instead of acting on the device: the constructor counts
 * and keeps its latest arguments, the destructor counts. One mutex guards these figures, so
 * perfLockStats() returns a consistent copy.
 */
#include "PluginPerfLockManager.h"

#include <mutex>

namespace qvalgo2 {
namespace {

std::mutex gLock;
PerfLockStats gStats;

}  // namespace

PluginPerfLockManager::PluginPerfLockManager(unsigned int durationMs, Perf_Lock_Algo algo,
                                             bool enable) {
    std::lock_guard<std::mutex> guard(gLock);
    ++gStats.constructed;
    gStats.last.durationMs = durationMs;
    gStats.last.algo = algo;
    gStats.last.enable = enable;
}

PluginPerfLockManager::~PluginPerfLockManager() {
    std::lock_guard<std::mutex> guard(gLock);
    ++gStats.destroyed;
}

PerfLockStats perfLockStats() {
    std::lock_guard<std::mutex> guard(gLock);
    return gStats;
}

void resetPerfLockStats() {
    std::lock_guard<std::mutex> guard(gLock);
    gStats = PerfLockStats();
}

}  // namespace qvalgo2

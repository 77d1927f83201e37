// The host's performance lock manager: a plug-in constructs one to ask for
// more processing headroom for a while. This host grants nothing; it only
// records how the manager was used (tests and qvhost read it back).
#pragma once

#include <cstdint>

#define QV_PERFLOCK_API __attribute__((visibility("default")))

namespace qvalgo2 {

// The kind of algorithm asking; plug-ins pass 0.
enum Perf_Lock_Algo : int32_t {
    PERF_LOCK_ALGO_DEFAULT = 0,
};

class QV_PERFLOCK_API PluginPerfLockManager {
public:
    // durationMs: how long the lock is wanted.
    PluginPerfLockManager(unsigned int durationMs, Perf_Lock_Algo algo, bool enable);
    ~PluginPerfLockManager();
    PluginPerfLockManager(const PluginPerfLockManager&) = delete;
    PluginPerfLockManager& operator=(const PluginPerfLockManager&) = delete;
};

struct PerfLockUse {
    unsigned int durationMs = 0;
    int32_t algo = 0;
    bool enable = false;
};

struct PerfLockStats {
    uint64_t constructed = 0;
    uint64_t destroyed = 0;
    PerfLockUse last;  // arguments of the latest construction
};

QV_PERFLOCK_API PerfLockStats perfLockStats();
QV_PERFLOCK_API void resetPerfLockStats();

}  // namespace qvalgo2

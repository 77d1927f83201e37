// The process-wide engine slots behind ZaduduLdcPreview, and the seams tests
// use to watch them without a handle (deleting a handle tears its type down).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "wa/WideLensUndistort.h"
#include "zaduduLdcPreview.h"

struct ZaduduLdcCapInstance {
    // Held around a run, the teardown, and a start's status change with the
    // hand-over of its start handle. The start task never takes it.
    std::mutex lock;
    std::atomic<wa::WideLensUndistort*> algoApi{nullptr};
    std::future<void> startTask;
    std::atomic<int> libStatus{LDC_LIB_STATUS_NONE};
    std::string name;
    // The thread behind startTask. Nothing waits on it but the next start and
    // the unload: its future is ready before the thread has left this
    // library's code, so the unload joins it before the code goes away.
    std::thread startThread;

    explicit ZaduduLdcCapInstance(const char* slotName) : name(slotName) {}
    // At unload (or process end) a start may still be running, and it prints
    // the name: wait for it before the members go. An engine it left is
    // left to the process's end.
    ~ZaduduLdcCapInstance() {
        if (startTask.valid()) startTask.wait();
        if (startThread.joinable()) startThread.join();
    }
};

namespace ldcslot {

// The slot of a type; null for a value outside LdcProcType.
ZaduduLdcCapInstance* slotOf(LdcProcType type);

// Monotonic clock in nanoseconds, replaceable by tests (null restores the
// system clock).
using ClockFn = int64_t (*)();
void setClock(ClockFn clock);

// Status of a type's slot (acquire load); -1 for an unknown type.
int status(LdcProcType type);
// Polls the status until it equals `wanted`; false on timeout.
bool waitStatus(LdcProcType type, int wanted, std::chrono::milliseconds timeout);
// Waits for the slot's last start task, if any, to finish.
void waitStartTask(LdcProcType type);

}  // namespace ldcslot

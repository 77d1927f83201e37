/*
 * Runs the correction engine, with one shared instance for each correction type. Engine, status,
 * lock and start thread live in a static slot, so all ZaduduLdcPreview objects of a type work on
 * the same engine. AsyncInitLib moves the status from NONE to INITIALIZING, the start thread moves
 * it to READY or ERROR, and the destructor brings it back to NONE. Process holds the slot lock for
 * the whole run, so frames of one type run one after another and a teardown cannot delete the
 * engine under them.
 */
#include "zaduduLdcPreview.h"

#include <time.h>

#include <cstdio>
#include <exception>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "LdcPreviewLog.h"
#include "VizeziZED.h"
#include "wa/WideLensUndistort.h"
#include "zaduduLdcPreviewSlots.h"

namespace {

constexpr int kDfxModule = 7;
// The same bit as kLdcDebugProcess in the plugin header; the two have to stay equal.
constexpr uint32_t kDebugProcess = 0x1;
// 31 ms in nanoseconds; runs that take this long or longer are logged even without the debug bit.
constexpr int64_t kRunCostNs = 31000000;
constexpr int kNvFormat21 = 17;

ZaduduLdcCapInstance gUwSlot("ZADUDU UW LDC_P");
ZaduduLdcCapInstance gWideSlot("ZADUDU Wide LDC_P");
ZaduduLdcCapInstance gFrontSlot("ZADUDU Front LDC_P");

// Monotonic time, so a change of the wall clock cannot distort a measured run. 3 s and 5 ns give
// 3000000005.
int64_t systemClock() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Atomic because setClock may swap it while a frame is being processed.
std::atomic<ldcslot::ClockFn> gClock{systemClock};

// Adds in 64 bits and clamps: 2147483647 + 1 stays 2147483647 where a 32-bit sum would overflow.
int32_t saturatedSum(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

// The names must fit the 32-byte buffer in Process, including the terminator.
const char* moduleName(LdcProcType type) {
    switch (type) {
        case LDC_PROC_TYPE_WIDE: return "camera_params_wide";
        case LDC_PROC_TYPE_FRONT: return "camera_params_front";
        default: return "camera_params_uw";
    }
}

// Runs on its own thread; never takes the slot lock, so a teardown holding
// it can wait here. An exception ends the task, stays in the start handle
// and leaves the status at 1 until a teardown.
void startEngine(ZaduduLdcCapInstance* slot) {
    if (slot->algoApi.load(std::memory_order_acquire) == nullptr) {
        slot->algoApi.store(new wa::WideLensUndistort(), std::memory_order_release);
    }
    wa::WideLensUndistort* algo = slot->algoApi.load(std::memory_order_acquire);
    if (algo == nullptr) {
        LDCLOGE("algoApi is null! Set ERRORSTATE");
        slot->libStatus.store(LDC_LIB_STATUS_ERROR, std::memory_order_release);
        return;
    }
    int result = algo->setMode(wa::WA_RUN_MODE_PREVIEW);
    VizeziZED::ReportToDFX(result, kDfxModule);
    // Read before the engine becomes visible to frames, which may then run
    // on it at any time.
    const char* version = algo->getVersion();
    std::string versionText = version != nullptr ? version : "";
    // The release store pairs with the acquire loads of the status, so a thread that sees READY
    // also sees the engine with its mode set.
    slot->libStatus.store(LDC_LIB_STATUS_READY, std::memory_order_release);
    LDCLOGI("[%s] INIT Done, version:%s, algo:%p", slot->name.c_str(), versionText.c_str(),
            static_cast<void*>(algo));
}

}  // namespace

namespace ldcslot {

// Gives null for a value outside the enumeration, which the callers check for.
ZaduduLdcCapInstance* slotOf(LdcProcType type) {
    switch (type) {
        case LDC_PROC_TYPE_UW: return &gUwSlot;
        case LDC_PROC_TYPE_WIDE: return &gWideSlot;
        case LDC_PROC_TYPE_FRONT: return &gFrontSlot;
    }
    return nullptr;
}

void setClock(ClockFn clock) {
    gClock.store(clock != nullptr ? clock : systemClock, std::memory_order_relaxed);
}

int status(LdcProcType type) {
    ZaduduLdcCapInstance* slot = slotOf(type);
    return slot != nullptr ? slot->libStatus.load(std::memory_order_acquire) : -1;
}

// Polls once a millisecond. The status is compared before the deadline, so a timeout of 0 still
// succeeds when the wanted status is already there.
bool waitStatus(LdcProcType type, int wanted, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (status(type) != wanted) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Holds the slot lock while waiting, which works because the start task does not take it. wait
// leaves an exception of the task in the future and does not rethrow it.
void waitStartTask(LdcProcType type) {
    ZaduduLdcCapInstance* slot = slotOf(type);
    if (slot == nullptr) return;
    std::lock_guard<std::mutex> guard(slot->lock);
    if (slot->startTask.valid()) slot->startTask.wait();
}

}  // namespace ldcslot

namespace qvalgo2 {

ZaduduLdcPreview::ZaduduLdcPreview(unsigned int debugFlags, LdcProcType type)
    : mDebugFlags(debugFlags), mType(type) {}

// Ends the shared engine, not just this object's use of it. Other objects of the type then find
// the status NONE, and their next AsyncInitLib starts a new engine.
ZaduduLdcPreview::~ZaduduLdcPreview() {
    ZaduduLdcCapInstance* slot = ldcslot::slotOf(mType);
    if (slot == nullptr) return;
    std::lock_guard<std::mutex> guard(slot->lock);
    // Must come before the status check and the delete: a task still running would otherwise use a
    // deleted engine or store a new one after the teardown.
    if (slot->startTask.valid()) slot->startTask.wait();
    // Another object of this type has already torn the engine down, or it was never started.
    if (slot->libStatus.load(std::memory_order_acquire) == LDC_LIB_STATUS_NONE) return;
    wa::WideLensUndistort* algo = slot->algoApi.load(std::memory_order_acquire);
    LDCLOGI("Delete [%s] API %p +++", slot->name.c_str(), static_cast<void*>(algo));
    delete algo;
    slot->algoApi.store(nullptr, std::memory_order_release);
    LDCLOGI("Delete [%s] API Done. %p", slot->name.c_str(),
            static_cast<void*>(slot->algoApi.load(std::memory_order_acquire)));
    slot->libStatus.store(LDC_LIB_STATUS_NONE, std::memory_order_release);
}

int ZaduduLdcPreview::GetLibStatus() {
    ZaduduLdcCapInstance* slot = ldcslot::slotOf(mType);
    return slot != nullptr ? slot->libStatus.load(std::memory_order_acquire) : LDC_LIB_STATUS_NONE;
}

// Returns 1 for ERROR and INITIALIZING too. That does not mean a start will follow, as
// AsyncInitLib acts only on NONE.
int ZaduduLdcPreview::CheckNeedInitLib() {
    ZaduduLdcCapInstance* slot = ldcslot::slotOf(mType);
    if (slot == nullptr || slot->algoApi.load(std::memory_order_acquire) == nullptr) {
        LDCLOGI("NeedInitLib: algoApi is null.");
        return 1;
    }
    if (slot->libStatus.load(std::memory_order_acquire) == LDC_LIB_STATUS_READY) return 0;
    LDCLOGI("NeedInitLib: libStatus not valid.");
    return 1;
}

void ZaduduLdcPreview::AsyncInitLib() {
    ZaduduLdcCapInstance* slot = ldcslot::slotOf(mType);
    if (slot == nullptr) return;
    // A quick check without the lock, so frames arriving during or after a start do not wait for
    // it. Two callers may both pass, and the compare-exchange under the lock lets one of them
    // through.
    if (slot->libStatus.load(std::memory_order_acquire) != LDC_LIB_STATUS_NONE) return;
    std::lock_guard<std::mutex> guard(slot->lock);
    int expected = LDC_LIB_STATUS_NONE;
    if (!slot->libStatus.compare_exchange_strong(expected, LDC_LIB_STATUS_INITIALIZING,
                                                 std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
        return;
    }
    LDCLOGI("[%s] Async InitLib START", slot->name.c_str());
    try {
        // The previous task has finished: the status only returns to 0
        // through a teardown, which waits for it. Its thread is joined before
        // the next one starts, so a failed join leaves no thread behind.
        // An exception of the start stays in its future.
        if (slot->startThread.joinable()) slot->startThread.join();
        std::packaged_task<void()> task([slot] { startEngine(slot); });
        // The future has to be taken before the task is moved into the thread. It is stored while
        // the lock is held, so a teardown finds it and can wait.
        std::future<void> handle = task.get_future();
        slot->startThread = std::thread(std::move(task));
        slot->startTask = std::move(handle);
    } catch (const std::exception& e) {
        // Back to NONE, so a later frame can try the start again.
        slot->libStatus.store(LDC_LIB_STATUS_NONE, std::memory_order_release);
        LDCLOGE("[%s] Async InitLib failed to start: %s", slot->name.c_str(), e.what());
    }
}

int ZaduduLdcPreview::Process(LdcPreviewProcessInputInfo& info) {
    ZaduduLdcCapInstance* slot = ldcslot::slotOf(mType);
    if (slot == nullptr) return -1;
    // Held until the return. The status is checked again under it, because a teardown may have run
    // since the caller's CheckNeedInitLib.
    std::lock_guard<std::mutex> guard(slot->lock);
    wa::WideLensUndistort* algo = slot->algoApi.load(std::memory_order_acquire);
    if (algo == nullptr || slot->libStatus.load(std::memory_order_acquire) != LDC_LIB_STATUS_READY) {
        return -1;
    }
    const UtilsImageBuf* in = info.input;
    const UtilsImageBuf* out = info.output;
    if (in == nullptr || out == nullptr) return -1;

    const bool verbose = (mDebugFlags & kDebugProcess) != 0;
    const char* name = slot->name.c_str();
    const unsigned long long frame = info.frameNum;
    if (verbose) {
        LDCLOGI("[%s] Process START #%llu. plugin:%p", name, frame, static_cast<void*>(this));
    }

    // Right and bottom saturate: the window comes from frame metadata.
    const wa::WSize size{info.activeArray.width, info.activeArray.height};
    // The window is x, y, width, height, while the engine takes edges: (0,375,4000,2250) becomes
    // left 0, top 375, right 4000, bottom 2625.
    const ldcRect& win = info.zoomWOI;
    const wa::WRect rect{win.x, win.y, saturatedSum(win.x, win.width),
                         saturatedSum(win.y, win.height)};
    // This result goes to the report and the debug log; the return value of Process comes from
    // run.
    int result = algo->setCropRect(size, rect);
    VizeziZED::ReportToDFX(result, kDfxModule);
    if (verbose) {
        LDCLOGI("Algo setCropRect Done. %d (%d*%d) (%d,%d,%d,%d)", result, size.width, size.height,
                rect.left, rect.top, rect.right, rect.bottom);
    }

    // These outlive both images.
    int inFds[2] = {in->fd[0], in->fd[1]};
    int outFds[2] = {out->fd[0], out->fd[1]};
    char module[32];
    snprintf(module, sizeof(module), "%s", moduleName(mType));

    // Taken from the input format and used for both images, so the output buffer must have the
    // same layout.
    const auto type = static_cast<wa::ImageType>(GetZaduduLDCFormat(in->format));
    // The constructor gets the allocated size, stride by slice height, and setImageWH the visible
    // part, for example 1920x1080 inside 1920x1088.
    wa::Image inImage(in->stride, in->sliceHeight, in->plane[0], in->plane[1], nullptr, type,
                      wa::WA_DATA_U8, wa::WA_ROTATION_0);
    inImage.setImageWH(in->width, in->height);
    inImage.setIonFd(inFds, 2);
    if (verbose) {
        LDCLOGI("input:Image:(%d*%d),setImageWH:(%d*%d),fd:%d %d", in->stride, in->sliceHeight,
                in->width, in->height, inFds[0], inFds[1]);
        LDCLOGI("Select module: %s", module);
    }
    inImage.setExifModuleInfo(module);

    wa::Image outImage(out->stride, out->sliceHeight, out->plane[0], out->plane[1], nullptr, type,
                       wa::WA_DATA_U8, wa::WA_ROTATION_0);
    outImage.setImageWH(out->width, out->height);
    outImage.setIonFd(outFds, 2);
    if (verbose) {
        LDCLOGI("output:Image:(%d*%d),setImageWH:(%d*%d),fd:%d %d", out->stride, out->sliceHeight,
                out->width, out->height, outFds[0], outFds[1]);
    }

    // Loaded once, so both readings come from the same clock even if setClock is called during the
    // run.
    const ldcslot::ClockFn clock = gClock.load(std::memory_order_relaxed);
    const int64_t start = clock();
    if (verbose) LDCLOGI("[%s] run +++ #%llu", name, frame);
    result = algo->run(inImage, outImage);
    VizeziZED::ReportToDFX(result, kDfxModule);
    const int64_t elapsedNs = clock() - start;
    const int ms = static_cast<int>(elapsedNs / 1000000);

    if (verbose) {
        if (result == 0) {
            LDCLOGI("[%s] run Done #%llu, %dms.", name, frame, ms);
        } else {
            LDCLOGE("[%s] run failed! #%llu.", name, frame);
        }
    }
    // Compares nanoseconds, not the truncated milliseconds: 30999999 is not logged, 31000000 is
    // logged as 31 ms.
    if (elapsedNs >= kRunCostNs) LDCLOGI("[%s] #%llu run cost %dms", name, frame, ms);
    if (verbose) {
        LDCLOGI("[%s] Process EXIT #%llu. plugin:%p", name, frame, static_cast<void*>(this));
    }
    // Engine codes are folded into 0 and -1; the plugin answers a nonzero value by copying the
    // input.
    return result == 0 ? 0 : -1;
}

// Formats other than 17 are treated as NV12, including ones that are neither.
int ZaduduLdcPreview::GetZaduduLDCFormat(int format) {
    return format == kNvFormat21 ? wa::WA_IMAGE_NV21 : wa::WA_IMAGE_NV12;
}

}  // namespace qvalgo2

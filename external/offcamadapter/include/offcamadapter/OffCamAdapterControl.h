// Controls of the offline camera adapter stand-in (libcom.velora.offcamadapter.so)
// for tests and the command-line host. Link the library to use them; the
// plug-in's dlopen of the library by name then finds this same copy.
//
// The stand-in simulates the ISP's offline YUV pipeline:
// - create/preProcess/flush/reset answer scripted values (default 0) and are
//   recorded; sessions are keyed by the node pointer.
// - process copies the description at once, makes the scripted buffer asks
//   through the node's callbacks, fills every output that has a buffer from
//   the first input image (scaled with libyuv when the sizes differ), and
//   answers the frame's scripted value. For POSTPROCING the rest runs on a
//   thread of its own, which calls processResultCb exactly once.
// - flush never calls back before it returns; a held frame it flushes is
//   completed as failed on its own thread afterwards (unless scripted not to).
// - destroy cancels that node's frames still waiting for release and waits
//   for the ones already running; no callback reaches the node afterwards,
//   unless a frame's script breaks that rule on purpose (callBackAfterDestroy).
//   The recorded copies of the node's descriptions let go of its metadata
//   containers then (they may be objects of a plug-in about to unload).
//   Unloading the library does the same for every node.
// - when asked to, process also keeps a snapshot of each frame's metadata as
//   it stood at the call: the copy above shares the containers, which the
//   node and the host go on changing after the call.
//
// Buffers: a buffer description carries no stride, so an image's handle is
// taken as the address of its first plane, laid out tightly (stride = width
// x bytes per sample, second plane right after height rows), unless its
// layout was registered with registerBuffer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "offcamplugin/base/PostProcIntf.h"

#define OFFCAM_ADAPTER_API __attribute__((visibility("default")))

namespace offcamadapter {

// A request the pipeline makes for a late output buffer.
struct BufferAsk {
    std::string imageName;
    uint32_t stream = 0;
    bool preAnnounce = false;  // preRequestStreamBufferCb first
};

// What process does for one frame.
struct FrameScript {
    // The answer of process: 0 done, 1 failed, 2 still processing; any other
    // value is answered as it is (nothing else happens then).
    int answer = adapter::POSTPROCSUCCESS;
    // Made before the outputs are written: on the calling thread for answers
    // 0 and 1, on the frame's own thread for 2.
    std::vector<BufferAsk> bufferAsks;
    // Answer 2 only:
    bool hold = false;                  // wait for release(frame) before finishing
    bool completeBeforeReturn = false;  // finish before process returns
    bool resultSuccess = true;          // isSuccess handed to processResultCb
    bool completeOnFlush = true;        // a held frame flushed finishes as failed
    // Breaks the library's rule: a held frame survives the node's destroy
    // and, once released, calls processResultCb (isSuccess = resultSuccess)
    // and nothing else. The node object must still exist then.
    bool callBackAfterDestroy = false;
    // Answers 0 and 2: write the outputs from the first input.
    bool writeOutputs = true;
    // Answers 0 and 2, with the outputs: the pipeline's result metadata,
    // merged into the container of output port 0 when it has one.
    std::shared_ptr<QvMetadata> resultMetadata;
};

enum class Op {
    Create,
    PreProcess,
    Process,
    Flush,
    Reset,
    Destroy,
    PreRequestBuffer,  // the stand-in called preRequestStreamBufferCb
    RequestBuffer,     // the stand-in called requestStreamBufferCb
    Result,            // the stand-in called processResultCb
};

struct CallRecord {
    Op op = Op::Create;
    void* plugin = nullptr;
    uint32_t frameNum = 0;  // process, flush, buffer asks, results
    int answer = 0;         // the stand-in's answer, or the node's for RequestBuffer
    bool isSuccess = false;  // Result
    std::thread::id thread;
};

struct BufferAskResult {
    void* plugin = nullptr;
    uint32_t frameNum = 0;
    std::string imageName;
    uint32_t stream = 0;
    int answer = 0;                        // what requestStreamBufferCb answered
    adapter::PostProcBufferParams filled;  // the description after the call
};

// Plane layout of a buffer handle.
struct BufferLayout {
    uint8_t* plane0 = nullptr;
    uint8_t* plane1 = nullptr;
    uint32_t stride = 0;  // bytes per row, both planes
};

// Waits for all frame threads, then forgets scripts, answers, records,
// sessions and registered buffers.
OFFCAM_ADAPTER_API void resetAll();

OFFCAM_ADAPTER_API void setCreateAnswer(int answer);
OFFCAM_ADAPTER_API void setPreProcessAnswer(int answer);
OFFCAM_ADAPTER_API void setFlushAnswer(int answer);
// The script of frames without one of their own.
OFFCAM_ADAPTER_API void setDefaultScript(const FrameScript& script);
// Frame scripts are keyed by frame number and stay until resetAll.
OFFCAM_ADAPTER_API void script(uint32_t frameNum, const FrameScript& script);

// Lets a held frame finish; false when no frame with that number is held.
OFFCAM_ADAPTER_API bool release(uint32_t frameNum);
// True once a frame with that number waits for release.
OFFCAM_ADAPTER_API bool waitHeld(uint32_t frameNum, std::chrono::milliseconds timeout);
// True once no frame thread is left.
OFFCAM_ADAPTER_API bool waitIdle(std::chrono::milliseconds timeout);

OFFCAM_ADAPTER_API std::vector<CallRecord> calls();
OFFCAM_ADAPTER_API size_t count(Op op);
OFFCAM_ADAPTER_API size_t count(Op op, void* plugin);
OFFCAM_ADAPTER_API bool hasSession(void* plugin);
// What the last create of that node handed over.
OFFCAM_ADAPTER_API std::optional<adapter::PostProcCreateParams> lastCreateParams(void* plugin);
OFFCAM_ADAPTER_API std::optional<adapter::PostProcProcessParams> lastPreProcessParams(void* plugin);
// The copy process made of a frame's description.
OFFCAM_ADAPTER_API std::optional<adapter::PostProcProcessParams> processParams(uint32_t frameNum);
// Off until set (resetAll turns it off again): process keeps snapshots.
OFFCAM_ADAPTER_API void setKeepSnapshots(bool keep);
// The frame's description as process got it, every metadata container
// replaced by a copy of its entries at the call (a null one stays null).
OFFCAM_ADAPTER_API std::optional<adapter::PostProcProcessParams> processSnapshot(uint32_t frameNum);
OFFCAM_ADAPTER_API std::vector<BufferAskResult> bufferAsks();

OFFCAM_ADAPTER_API void registerBuffer(const void* handle, const BufferLayout& layout);
OFFCAM_ADAPTER_API void unregisterBuffer(const void* handle);

}  // namespace offcamadapter

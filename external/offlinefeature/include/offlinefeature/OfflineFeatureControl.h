// Controls of the offline feature library stand-in
// (libcom.velora.offlinefeatureintf.so) for tests and the command-line host.
// Link the library to use them; the plug-in's dlopen of the library by name
// then finds this same copy.
//
// The stand-in models the ISP's synchronous offline pipeline:
// - CameraPostProc_Create hands out a new session handle per call (null when
//   told to fail); a second create for a node without a destroy is fine.
// - CameraPostProc_PreProcess and CameraPostProc_Flush answer scripted
//   values (default 0) and are recorded. Flush never waits for a frame in
//   process: the node calls it under its flush lock.
// - CameraPostProc_Process works synchronously: it makes the frame's
//   scripted buffer asks through the session's callbacks (on the calling
//   thread or on a thread of its own, joined before it returns), writes
//   every output that has a buffer from the input image of the same port
//   (else the first input), copied or scaled with libyuv, and answers the
//   frame's scripted value. A held frame waits for release() meanwhile.
// - CameraPostProc_Reset accepts a null handle; ReleaseResources and Destroy
//   are recorded, Destroy ends the session.
//
// Buffers: a description carries no stride, so a handle is taken as the
// address of the first plane, laid out tightly (stride = width x bytes per
// sample, second plane right after height rows), unless its layout was
// registered with registerBuffer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "offlineisp/base/PostProcParams.h"

#define OFFLINE_FEATURE_API __attribute__((visibility("default")))

namespace offlinefeature {

// A late output-buffer request the library makes while it processes.
struct BufferAsk {
    std::string imageName;
    uint32_t stream = 0;
    bool preAnnounce = false;  // preRequestStreamBufferCb first
};

// What CameraPostProc_Process does for one frame.
struct FrameScript {
    int answer = 0;  // 0 success; anything else is answered as it is
    std::vector<BufferAsk> bufferAsks;
    bool asksOnOwnThread = false;
    // Wait for release(frame) while the asks run; for flushes of a frame in
    // process.
    bool hold = false;
    bool writeOutputs = true;  // answer 0 only
};

enum class Op {
    Create,
    PreProcess,
    Process,
    Flush,
    Reset,
    ReleaseResources,
    Destroy,
    PreRequestBuffer,  // the stand-in called preRequestStreamBufferCb
    RequestBuffer,     // the stand-in called requestStreamBufferCb
};

struct CallRecord {
    Op op = Op::Create;
    void* handle = nullptr;
    void* plugin = nullptr;    // the session's node, when the handle is known
    uint32_t frameNum = 0;     // process, flush, buffer asks
    int answer = 0;            // the stand-in's answer, or the node's for RequestBuffer
    void* resource = nullptr;  // ReleaseResources
    uint32_t resourceType = 0;
    std::thread::id thread;
};

struct BufferAskResult {
    void* handle = nullptr;
    uint32_t frameNum = 0;
    std::string imageName;
    uint32_t stream = 0;
    int answer = 0;                // what requestStreamBufferCb answered
    PostProcBufferParams filled;   // the description after the call
    std::thread::id thread;
};

// Plane layout of a buffer handle.
struct BufferLayout {
    uint8_t* plane0 = nullptr;
    uint8_t* plane1 = nullptr;  // null: plane0 + stride x sliceHeight
    uint32_t stride = 0;        // bytes per row, both planes
    uint32_t sliceHeight = 0;   // rows of plane 0
};

// Forgets scripts, answers, records and registered buffers; sessions stay.
OFFLINE_FEATURE_API void resetAll();

OFFLINE_FEATURE_API void setCreateFails(bool fails);
OFFLINE_FEATURE_API void setPreProcessAnswer(int answer);
OFFLINE_FEATURE_API void setFlushAnswer(int answer);
// The script of frames without one of their own.
OFFLINE_FEATURE_API void setDefaultScript(const FrameScript& script);
OFFLINE_FEATURE_API void script(uint32_t frameNum, const FrameScript& script);

// Lets a held frame go on; false when no frame with that number is held.
OFFLINE_FEATURE_API bool release(uint32_t frameNum);
// True once a frame with that number waits for release.
OFFLINE_FEATURE_API bool waitHeld(uint32_t frameNum, std::chrono::milliseconds timeout);

OFFLINE_FEATURE_API std::vector<CallRecord> calls();
OFFLINE_FEATURE_API size_t count(Op op);
OFFLINE_FEATURE_API size_t count(Op op, void* handle);
// Sessions created and not destroyed.
OFFLINE_FEATURE_API size_t liveSessions();
// What create got for that handle.
OFFLINE_FEATURE_API std::optional<PostProcCreateParams> createParams(void* handle);
// The description the last pre-process of that handle got.
OFFLINE_FEATURE_API std::optional<PostProcProcessParams> preProcessParams(void* handle);
// The copy process made of a frame's description.
OFFLINE_FEATURE_API std::optional<PostProcProcessParams> processParams(uint32_t frameNum);
OFFLINE_FEATURE_API std::vector<BufferAskResult> bufferAsks();

OFFLINE_FEATURE_API void registerBuffer(const void* handle, const BufferLayout& layout);

}  // namespace offlinefeature

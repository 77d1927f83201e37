// The offline camera adapter library: the records exchanged with it, the
// adapter object it hands out, and the process-wide loader that opens it.
// The adapter library's own sources include this header too, so the records
// keep their declaration order and widths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordLayout.h"

class QvMetadata;

namespace adapter {

// Answers of OffCamAdapterIntf::process.
enum PostProcStatus : int {
    POSTPROCSUCCESS = 0,  // done, outputs written
    POSTPROCFAILED = 1,   // failed
    POSTPROCING = 2,      // accepted; finished later through processResultCb
};

// Passed by value to processResultCb.
struct PostProcResultInfo {
    uint32_t frameNum = 0;
    bool isSuccess = false;
};

// The pipeline asks for the output buffer of a stream; the node fills
// *pBufferParams (a PostProcBufferParams) and answers 0, or answers 1.
using RequestStreamBufferCb = int (*)(void* plugin, const std::string& imageName, uint32_t frameNum,
                                      uint32_t stream, void* pBufferParams);
// Announces a later buffer request.
using PreRequestStreamBufferCb = void (*)(void* plugin, const std::string& imageName, uint32_t stream);
// Finishes a request that process answered with POSTPROCING.
using ProcessResultCb = void (*)(void* plugin, PostProcResultInfo result);

// What the adapter gets when a node's hardware session is created.
struct PostProcCreateParams {
    uint32_t inputNum = 0;
    uint32_t outputNum = 0;
    uint32_t cameraId = 0;
    uint32_t processMode = 0;
    uint32_t modeType = 0;
    uint32_t operationMode = 0;
    uint32_t appModule = 0;
    uint32_t nodeProcessMode = 0;
    bool defaultProcessMode = false;
    uint8_t reserved33[7] = {};
    void* plugin = nullptr;
    RequestStreamBufferCb requestStreamBufferCb = nullptr;
    PreRequestStreamBufferCb preRequestStreamBufferCb = nullptr;
    ProcessResultCb processResultCb = nullptr;
};

// The pipeline's description of one buffer.
struct PostProcBufferParams {
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t reserved12 = 0;
    void* phHandle = nullptr;
    int32_t fd = 0;
    uint32_t bufType = 0;
    uint32_t cameraId = 0;
    uint8_t bpp = 0;
    uint8_t reserved37[3] = {};
    std::shared_ptr<QvMetadata> pMetadata;
    uint32_t port = 0;
    uint32_t reserved60 = 0;
};

// The pipeline's description of one request, or of the pre-processing
// template. Copies share the metadata.
struct PostProcProcessParams {
    std::map<uint32_t, std::vector<PostProcBufferParams>> inputs;
    std::map<uint32_t, PostProcBufferParams> outputs;
    std::shared_ptr<QvMetadata> mainMetadata;
    std::shared_ptr<QvMetadata> sessionMetadata;
    uint32_t frameNum = 0;
    int32_t processCameraId = 0;
    bool defaultProcessMode = false;
};

// The plain records are checked exactly on both libraries; the request
// description exactly under libc++ (the device's library), in order
// otherwise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

static_assert(sizeof(PostProcResultInfo) == 8, "PostProcResultInfo is 8 bytes");
QV_OFFSET_EQ(PostProcResultInfo, isSuccess, 4);

static_assert(sizeof(PostProcCreateParams) == 72, "PostProcCreateParams is 72 bytes");
QV_OFFSET_EQ(PostProcCreateParams, processMode, 12);
QV_OFFSET_EQ(PostProcCreateParams, appModule, 24);
QV_OFFSET_EQ(PostProcCreateParams, nodeProcessMode, 28);
QV_OFFSET_EQ(PostProcCreateParams, defaultProcessMode, 32);
QV_OFFSET_EQ(PostProcCreateParams, plugin, 40);
QV_OFFSET_EQ(PostProcCreateParams, requestStreamBufferCb, 48);
QV_OFFSET_EQ(PostProcCreateParams, preRequestStreamBufferCb, 56);
QV_OFFSET_EQ(PostProcCreateParams, processResultCb, 64);

// Its shared pointer has the same layout on both libraries.
static_assert(sizeof(PostProcBufferParams) == 64, "PostProcBufferParams is 64 bytes");
QV_OFFSET_EQ(PostProcBufferParams, phHandle, 16);
QV_OFFSET_EQ(PostProcBufferParams, fd, 24);
QV_OFFSET_EQ(PostProcBufferParams, bufType, 28);
QV_OFFSET_EQ(PostProcBufferParams, cameraId, 32);
QV_OFFSET_EQ(PostProcBufferParams, bpp, 36);
QV_OFFSET_EQ(PostProcBufferParams, pMetadata, 40);
QV_OFFSET_EQ(PostProcBufferParams, port, 56);

#if defined(_LIBCPP_VERSION)
static_assert(sizeof(PostProcProcessParams) == 96, "PostProcProcessParams is 96 bytes");
QV_OFFSET_EQ(PostProcProcessParams, outputs, 24);
QV_OFFSET_EQ(PostProcProcessParams, mainMetadata, 48);
QV_OFFSET_EQ(PostProcProcessParams, sessionMetadata, 64);
QV_OFFSET_EQ(PostProcProcessParams, frameNum, 80);
QV_OFFSET_EQ(PostProcProcessParams, processCameraId, 84);
QV_OFFSET_EQ(PostProcProcessParams, defaultProcessMode, 88);
#else
QV_ORDER(PostProcProcessParams, inputs, outputs);
QV_ORDER(PostProcProcessParams, outputs, mainMetadata);
QV_ORDER(PostProcProcessParams, mainMetadata, sessionMetadata);
QV_ORDER(PostProcProcessParams, sessionMetadata, frameNum);
QV_ORDER(PostProcProcessParams, frameNum, processCameraId);
QV_ORDER(PostProcProcessParams, processCameraId, defaultProcessMode);
#endif

#pragma GCC diagnostic pop

}  // namespace adapter

// The adapter object: owned by the library, only called by the nodes. Every
// call takes the node as its key. The slot order is the library's.
//
// What the nodes rely on from the library:
// - process: for POSTPROCING, processResultCb is called exactly once for that
//   frame, on a thread of the library's, possibly before process returns;
//   for any other answer it is not called. Buffer callbacks come only for
//   frames the node handed over.
// - flush: see below.
// - destroy: once it returns, no callback of any kind reaches that node.
//   Frames still processing are dropped without a result; the node answers
//   them to the host itself, as failed. A result that comes all the same
//   finds no request and is logged, not passed on to the host; the node
//   object must still exist for it, so the host's delete after destroy is
//   safe only when the library keeps this rule.
class OffCamAdapterIntf {
public:
    // 0 when the hardware session for plugin exists.
    virtual int create(void* plugin, adapter::PostProcCreateParams* params) = 0;
    virtual int preProcess(void* plugin, adapter::PostProcProcessParams* params) = 0;
    // An adapter::PostProcStatus; *params is valid only during the call.
    virtual int process(void* plugin, adapter::PostProcProcessParams* params) = 0;
    // frameNum 0xFFFFFFFF flushes every frame. Must not call back into the
    // node before it returns: a single-frame flush is made under the node's
    // flush lock.
    virtual int flush(void* plugin, uint32_t frameNum) = 0;
    virtual int reset(void* plugin) = 0;
    // No callback reaches plugin after this returns (see above).
    virtual int destroy(void* plugin) = 0;

protected:
    ~OffCamAdapterIntf() = default;
};

// The library's entry function, looked up by this unmangled name.
#define OFFCAM_ADAPTER_ENTRY_NAME "GetOffCamAdapterIntf"
using GetOffCamAdapterIntfFn = OffCamAdapterIntf* (*)();
extern "C" OffCamAdapterIntf* GetOffCamAdapterIntf();

// Opens the adapter library once, at the deliverable's load, and keeps it
// open until unload. Nothing retries a failed load: without an adapter
// object every node runs without a hardware session.
class HWPostProcIntf {
public:
    static constexpr const char* kLibraryName = "libcom.velora.offcamadapter.so";

    HWPostProcIntf();
    // Loads another library the same way; the deliverable uses only the
    // default one (tests load the failure variants through this).
    explicit HWPostProcIntf(const char* libraryName);
    ~HWPostProcIntf();
    HWPostProcIntf(const HWPostProcIntf&) = delete;
    HWPostProcIntf& operator=(const HWPostProcIntf&) = delete;

    // Null when the library or its adapter object is missing.
    OffCamAdapterIntf* adapter() const { return mAdapter; }
    void* handle() const { return mHandle; }

    // The deliverable's loader; defined after the base's other process-wide
    // objects so that it is destroyed first.
    static HWPostProcIntf mInstance;

private:
    void* mHandle = nullptr;
    OffCamAdapterIntf* mAdapter = nullptr;
};

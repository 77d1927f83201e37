// Records the host hands the plug-ins through the plug-in interface. Their
// layout is a binary interface with the host: declaration order and widths
// are fixed; standard-library members take the platform library's sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Defines the data that crosses between host and plug-in: node set-up, port formats, image lists
// per request, flush requests and the callback block. A request carries port maps of ImageParams,
// each with plane addresses and shared metadata; a result goes back as a QvaResultCbInfo through
// notifyResult. Metadata is held by reference count, while raw pointers say nothing about
// ownership. Forward declarations suffice because the metadata and post-processing types are
// reached only through pointers. The layout checks are included last since they need the complete
// records.
class QvMetadata;
namespace adapter {
struct QcomPostProcInfo;
}

// One port's description; the value type of the port-format maps.
struct QvaFrameInfo {
    // The number in a reserved name is its byte offset: six 32-bit fields come before reserved24,
    // and 6 * 4 = 24.
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t cameraId = 0;
    uint32_t stride = 0;
    uint32_t scanline = 0;
    uint32_t reserved24 = 0;
    uint32_t reserved28 = 0;
    // This field and reserved48 start non-zero, so clearing the record with memset does not give
    // the default-constructed state.
    uint32_t reserved32 = 1;
    uint32_t reserved36 = 0;
    uint32_t reserved40 = 0;
    uint32_t reserved44 = 0;
    uint32_t reserved48 = 0xFFFFFFFFu;
    uint32_t reserved52 = 0;
};

// The reserved names here count in libc++ sizes; with a library whose strings and maps are larger,
// the real offsets differ from the names.
struct CreateInfo {
    uint32_t nodeFlags = 0;
    std::string nodeInstance;
    std::string pipelineName;
    uint32_t propertyId = 0;
    uint32_t frameworkCameraId = 0;
    uint32_t operationMode = 0;
    uint32_t processMode = 0;
    std::shared_ptr<QvMetadata> sessionMetadata;
    QvaFrameInfo inputFrameInfo;
    std::map<uint32_t, QvaFrameInfo> inputFormats;
    uint8_t reserved168[56] = {};
    std::map<uint32_t, QvaFrameInfo> outputFormats;
    uint32_t logicalCameraId = 0;
    uint32_t reserved252 = 0;
    uint32_t aiCameraEnabled = 0;
    std::string componentName;
};

// Copying the record copies descriptors and addresses, not pixels, and adds a reference to both
// metadata containers.
struct ImageParams {
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t reserved12 = 0;
    uint32_t word16 = 0;  // last number of output dump names
    uint32_t reserved20 = 0;
    uint32_t word24 = 0;
    uint32_t reserved28 = 0;
    uint32_t reserved32 = 1;
    uint32_t reserved36[3] = {};
    uint32_t reserved48 = 0xFFFFFFFFu;
    uint32_t word52 = 0;
    uint32_t stride = 0;
    uint32_t scanline = 0;
    std::shared_ptr<QvMetadata> pMetadata;
    std::shared_ptr<QvMetadata> pPhyCamMetadata;
    // Weak, so a held ImageParams does not keep the post-processing record alive; lock() gives
    // null once the last owner is gone.
    std::weak_ptr<adapter::QcomPostProcInfo> postProcInfo;
    uint32_t planeCount = 0;
    int32_t fd[3] = {};
    uint8_t* plane[3] = {};
    uint64_t planeWord[3] = {};
    void* phHandle = nullptr;
    uint64_t reserved184 = 0;
    void* pBuffer = nullptr;
    uint32_t bufType = 0;
    uint32_t cameraId = 0;
    uint8_t reserved208[16] = {};
    std::string reserved224;
    uint8_t reserved248[24] = {};
};

struct QvaResultCbInfo {
    uint32_t frameNum = 0;
    uint32_t fwkFrameNum = 0;
    int64_t timeStamp = 0;
    std::shared_ptr<QvMetadata> resultMetadata;
    // Untyped and not released by this record's destructor.
    void* payload = nullptr;
};

// The host's callback block: thirteen pointer-sized words, copied whole into
// every node. Word 0 goes back as the first argument of every callback.
struct QvaNodeInterface {
    void* owner = nullptr;
    void* reserved1 = nullptr;
    // Callbacks start out null. The unused words around them must stay, because each callback is
    // found by its position.
    int (*notifyRequestDone)(void* owner, uint32_t frameNum) = nullptr;
    void* reserved3 = nullptr;
    void* reserved4 = nullptr;
    int (*notifyResult)(void* owner, uint32_t type, QvaResultCbInfo* info) = nullptr;
    void* reserved6 = nullptr;
    // The name crosses as a std::string reference, so host and plug-in must agree on the string's
    // layout.
    int (*getOutputBuffer)(void* owner, const std::string& imageName, uint32_t stream,
                           ImageParams* out) = nullptr;
    int (*preRequestOutputBuffer)(void* owner, const std::string& imageName,
                                  uint32_t stream) = nullptr;
    int (*getPostProcInfo)(void* owner, uint32_t frameNum, uint32_t fwkFrameNum,
                           int64_t timeStamp, adapter::QcomPostProcInfo** out) = nullptr;
    void* reserved10 = nullptr;
    void* reserved11 = nullptr;
    int (*getProcTime)(void* owner, int64_t timeStamp) = nullptr;
};

struct QvaParams {
    std::string name;
    std::shared_ptr<QvMetadata> metadata;
    std::shared_ptr<void> reserved40;
    uint8_t reserved56[72] = {};
    std::shared_ptr<void> reserved128;
};

using PortImages = std::map<uint32_t, std::vector<ImageParams>>;

struct ProcessRequestInfo {
    PortImages inputs;
    PortImages outputs;
    std::vector<std::string> reserved48;
    uint32_t frameNum = 0;
    uint32_t fwkFrameNum = 0;
    uint64_t reserved80 = 0;
    int64_t timeStamp = 0;
    uint8_t reserved96[16] = {};
    std::shared_ptr<QvMetadata> metadata;
};

struct ProcessRequestInfoV2 {
    // One map takes the place of separate inputs and outputs, so the record itself does not say
    // which side a port is on.
    PortImages buffers;
    uint32_t frameNum = 0;
    uint32_t fwkFrameNum = 0;
    uint64_t reserved32 = 0;
    int64_t timeStamp = 0;
    // Ends at byte 60; alignment of the shared_ptr adds four bytes, which puts metadata at 64.
    uint8_t reserved48[12] = {};
    std::shared_ptr<QvMetadata> metadata;
};

struct PreProcessInfo {
    std::map<uint32_t, QvaFrameInfo> inputFormats;
    std::map<uint32_t, QvaFrameInfo> outputFormats;
    std::shared_ptr<QvMetadata> metadata;
    uint64_t reserved64 = 0;
    std::shared_ptr<void> reserved72;
};

// Takes the largest 32-bit value, so a frame with that number cannot be addressed alone.
constexpr uint32_t kQvFlushAllFrames = 0xFFFFFFFFu;

struct FlushRequestInfo {
    uint32_t frameNum = 0;  // kQvFlushAllFrames addresses every frame
    bool isForced = false;
};

// No plug-in reads it.
struct PrepareRequestInfo {
    uint32_t frameNum = 0;
};

// The fixed uint8_t base keeps the enum at one byte.
enum QvBufferAccessType : uint8_t {
    QV_BUFFER_ACCESS_DEFAULT = 0,
    QV_BUFFER_ACCESS_READ = 1,
    QV_BUFFER_ACCESS_WRITE = 2,
};

struct FrameOrderInfo {
    uint8_t data[48] = {};
};

#include "QvaTypesLayout.h"

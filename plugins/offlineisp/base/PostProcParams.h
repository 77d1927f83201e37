// The records the stabilisation nodes exchange with the offline feature
// library, and the C entry points of that library. The library's own sources
// include this header too, so both sides agree on widths and order.
//
// The records hold standard-library containers by value: the library must be
// built against the same standard-library layout as the plug-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordLayout.h"

class QvMetadata;

// The library asks for the output buffer of a stream of a frame while it
// processes it; the node fills *pBufferParams (a PostProcBufferParams) and
// answers 0, or answers a failure code.
using RequestStreamBufferCb = int (*)(void* plugin, const std::string& imageName, uint32_t frameNum,
                                      uint32_t stream, void* pBufferParams);
// Announces a later output-buffer request.
using PreRequestStreamBufferCb = void (*)(void* plugin, const std::string& imageName, uint32_t stream);

// Handed to CameraPostProc_Create by address; stays a member of the node.
struct PostProcCreateParams {
    uint32_t inputNum = 0;
    uint32_t outputNum = 0;
    uint32_t cameraId = 0;
    uint32_t processMode = 0;
    uint32_t modeType = 0;
    uint32_t operationMode = 0;
    uint8_t reserved24[8] = {};
    bool defaultProcessMode = false;
    uint8_t reserved33[7] = {};
    void* plugin = nullptr;  // first argument of both callbacks
    RequestStreamBufferCb requestStreamBufferCb = nullptr;
    PreRequestStreamBufferCb preRequestStreamBufferCb = nullptr;
};

// One image buffer.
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
    void* privPhyResult = nullptr;  // inputs: the host's private result; null for outputs
    uint64_t reserved72 = 0;
};

// One request description (or the pre-processing template); valid only
// during the library call it is handed to.
struct PostProcProcessParams {
    std::map<uint32_t, std::vector<PostProcBufferParams>> inputs;
    std::map<uint32_t, PostProcBufferParams> outputs;
    std::shared_ptr<QvMetadata> mainMetadata;
    std::shared_ptr<QvMetadata> sessionMetadata;
    uint32_t frameNum = 0;
    int32_t processCameraId = 0;
    bool defaultProcessMode = false;
};

// Passed to CameraPostProc_ReleaseResources; the nodes pass only 0.
enum PostProcResourceType : uint32_t {
    POSTPROC_RESOURCE_ALL = 0,
};

static_assert(sizeof(PostProcResourceType) == 4, "PostProcResourceType size");

// Under libc++ (the device's library) every offset is checked exactly;
// under libstdc++ the record with containers in order.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

static_assert(sizeof(PostProcCreateParams) == 64, "PostProcCreateParams size");
QV_OFFSET_EQ(PostProcCreateParams, cameraId, 8);
QV_OFFSET_EQ(PostProcCreateParams, processMode, 12);
QV_OFFSET_EQ(PostProcCreateParams, modeType, 16);
QV_OFFSET_EQ(PostProcCreateParams, operationMode, 20);
QV_OFFSET_EQ(PostProcCreateParams, defaultProcessMode, 32);
QV_OFFSET_EQ(PostProcCreateParams, plugin, 40);
QV_OFFSET_EQ(PostProcCreateParams, requestStreamBufferCb, 48);
QV_OFFSET_EQ(PostProcCreateParams, preRequestStreamBufferCb, 56);

// Its shared pointer has the same layout on both libraries.
static_assert(sizeof(PostProcBufferParams) == 80, "PostProcBufferParams size");
QV_OFFSET_EQ(PostProcBufferParams, phHandle, 16);
QV_OFFSET_EQ(PostProcBufferParams, fd, 24);
QV_OFFSET_EQ(PostProcBufferParams, bufType, 28);
QV_OFFSET_EQ(PostProcBufferParams, cameraId, 32);
QV_OFFSET_EQ(PostProcBufferParams, bpp, 36);
QV_OFFSET_EQ(PostProcBufferParams, pMetadata, 40);
QV_OFFSET_EQ(PostProcBufferParams, port, 56);
QV_OFFSET_EQ(PostProcBufferParams, privPhyResult, 64);
QV_OFFSET_EQ(PostProcBufferParams, reserved72, 72);

#if defined(_LIBCPP_VERSION)
// The device's library: the offsets the feature library was built with.
static_assert(sizeof(PostProcProcessParams) == 96, "PostProcProcessParams size");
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

// The library's entry points, looked up by these names. Reset,
// ReleaseResources and Destroy answer a status nobody reads.
using CameraPostProcCreateFn = void* (*)(PostProcCreateParams* params);
using CameraPostProcPreProcessFn = int (*)(void* handle, PostProcProcessParams* params);
using CameraPostProcProcessFn = int (*)(void* handle, PostProcProcessParams* params);
using CameraPostProcFlushFn = int (*)(void* handle, uint32_t frameNum);
using CameraPostProcResetFn = int (*)(void* handle);
using CameraPostProcReleaseResourcesFn = int (*)(void* handle, void* resource,
                                                 PostProcResourceType type);
using CameraPostProcDestroyFn = int (*)(void* handle);

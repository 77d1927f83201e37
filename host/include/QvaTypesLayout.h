// Compile-time checks of the host records. Under libc++ (the device's
// library) every offset is checked exactly; under libstdc++ the plain
// records exactly and the rest in order.
#pragma once

#include "RecordLayout.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// Stops the build when a host record changes shape, so a moved field shows up at compile time
// instead of as misread memory at run time. It runs in three stages: records whose layout both
// libraries share, then the libc++ numbers, or else order checks. The records must be complete
// first, which is why QvaTypes.h includes this header at its end. The offsetof warning is silenced
// around the checks because records with library members need not be standard-layout types.
static_assert(sizeof(QvaFrameInfo) == 56, "QvaFrameInfo size");
// The total stays 56 when two 32-bit fields trade places, so selected offsets are pinned too,
// among them the two fields with non-zero defaults.
QV_OFFSET_EQ(QvaFrameInfo, cameraId, 12);
QV_OFFSET_EQ(QvaFrameInfo, scanline, 20);
QV_OFFSET_EQ(QvaFrameInfo, reserved32, 32);
QV_OFFSET_EQ(QvaFrameInfo, reserved48, 48);

// Four bytes of frameNum, one of isForced and three of tail padding.
static_assert(sizeof(FlushRequestInfo) == 8, "FlushRequestInfo size");
QV_OFFSET_EQ(FlushRequestInfo, isForced, 4);

// 4 + 4 + 8 + 16 + 8 = 40; the 16 is a shared_ptr, two pointers wide in both libraries.
static_assert(sizeof(QvaResultCbInfo) == 40, "QvaResultCbInfo size");
QV_OFFSET_EQ(QvaResultCbInfo, timeStamp, 8);
QV_OFFSET_EQ(QvaResultCbInfo, resultMetadata, 16);
QV_OFFSET_EQ(QvaResultCbInfo, payload, 32);

// Counted in words, not bytes: with 8-byte pointers notifyResult sits at 5 * 8 = 40 and the block
// takes 104. Dropping an unused word would shift the callbacks after it, and these checks would
// fail.
static_assert(sizeof(QvaNodeInterface) == 13 * sizeof(void*), "QvaNodeInterface size");
QV_OFFSET_EQ(QvaNodeInterface, notifyRequestDone, 2 * sizeof(void*));
QV_OFFSET_EQ(QvaNodeInterface, notifyResult, 5 * sizeof(void*));
QV_OFFSET_EQ(QvaNodeInterface, getOutputBuffer, 7 * sizeof(void*));
QV_OFFSET_EQ(QvaNodeInterface, preRequestOutputBuffer, 8 * sizeof(void*));
QV_OFFSET_EQ(QvaNodeInterface, getPostProcInfo, 9 * sizeof(void*));
QV_OFFSET_EQ(QvaNodeInterface, getProcTime, 12 * sizeof(void*));

static_assert(sizeof(FrameOrderInfo) == 48, "FrameOrderInfo size");
static_assert(sizeof(QvBufferAccessType) == 1, "QvBufferAccessType size");

// ImageParams: everything before the string at 224 is the same on both libraries.
QV_OFFSET_EQ(ImageParams, word16, 16);
// The first 64 bytes are plain 32-bit words, so the offsets up to scanline do not depend on the
// library.
QV_OFFSET_EQ(ImageParams, word24, 24);
QV_OFFSET_EQ(ImageParams, reserved32, 32);
QV_OFFSET_EQ(ImageParams, reserved48, 48);
QV_OFFSET_EQ(ImageParams, word52, 52);
QV_OFFSET_EQ(ImageParams, stride, 56);
QV_OFFSET_EQ(ImageParams, scanline, 60);
// Two shared_ptr and one weak_ptr of 16 bytes each lead from 64 through 80 and 96 to planeCount at
// 112.
QV_OFFSET_EQ(ImageParams, pMetadata, 64);
QV_OFFSET_EQ(ImageParams, pPhyCamMetadata, 80);
QV_OFFSET_EQ(ImageParams, postProcInfo, 96);
QV_OFFSET_EQ(ImageParams, planeCount, 112);
// Three descriptors fill 116 to 128, so the 8-byte plane pointers follow without padding.
QV_OFFSET_EQ(ImageParams, fd, 116);
QV_OFFSET_EQ(ImageParams, plane, 128);
QV_OFFSET_EQ(ImageParams, planeWord, 152);
QV_OFFSET_EQ(ImageParams, phHandle, 176);
QV_OFFSET_EQ(ImageParams, pBuffer, 192);
QV_OFFSET_EQ(ImageParams, bufType, 200);
QV_OFFSET_EQ(ImageParams, cameraId, 204);
// cameraId ends at 208 and 16 reserved bytes reach 224. Beyond here the size of std::string
// matters.
QV_OFFSET_EQ(ImageParams, reserved224, 224);

QV_OFFSET_EQ(CreateInfo, nodeInstance, 8);
// Written with sizeof so that it holds for either library: 24 under libc++, 32 under 64-bit
// libstdc++.
QV_OFFSET_EQ(QvaParams, metadata, sizeof(std::string));
QV_OFFSET_EQ(PreProcessInfo, outputFormats, sizeof(std::map<uint32_t, QvaFrameInfo>));

#if defined(_LIBCPP_VERSION)
// The numbers below build on these two sizes. In CreateInfo the strings at 8 and 32 end at 56,
// where propertyId begins.
static_assert(sizeof(std::string) == 24 && sizeof(std::map<int, int>) == 24, "libc++ sizes");
static_assert(sizeof(CreateInfo) == 288, "CreateInfo size");
QV_OFFSET_EQ(CreateInfo, pipelineName, 32);
QV_OFFSET_EQ(CreateInfo, propertyId, 56);
QV_OFFSET_EQ(CreateInfo, frameworkCameraId, 60);
QV_OFFSET_EQ(CreateInfo, operationMode, 64);
QV_OFFSET_EQ(CreateInfo, processMode, 68);
QV_OFFSET_EQ(CreateInfo, sessionMetadata, 72);
QV_OFFSET_EQ(CreateInfo, inputFrameInfo, 88);
QV_OFFSET_EQ(CreateInfo, inputFormats, 144);
QV_OFFSET_EQ(CreateInfo, reserved168, 168);
// inputFormats ends at 168 and the 56 reserved bytes reach 224; resizing that block moves
// everything from here on.
QV_OFFSET_EQ(CreateInfo, outputFormats, 224);
QV_OFFSET_EQ(CreateInfo, logicalCameraId, 248);
QV_OFFSET_EQ(CreateInfo, aiCameraEnabled, 256);
// aiCameraEnabled ends at 260, and padding to the string's 8-byte alignment gives 264; 24 more
// make 288.
QV_OFFSET_EQ(CreateInfo, componentName, 264);

static_assert(sizeof(ImageParams) == 272, "ImageParams size");
QV_OFFSET_EQ(ImageParams, reserved248, 248);

static_assert(sizeof(QvaParams) == 144, "QvaParams size");
QV_OFFSET_EQ(QvaParams, metadata, 24);
QV_OFFSET_EQ(QvaParams, reserved40, 40);
QV_OFFSET_EQ(QvaParams, reserved56, 56);
QV_OFFSET_EQ(QvaParams, reserved128, 128);

// Two maps and a vector of 24 bytes each put frameNum at 72.
static_assert(sizeof(ProcessRequestInfo) == 128, "ProcessRequestInfo size");
QV_OFFSET_EQ(ProcessRequestInfo, outputs, 24);
QV_OFFSET_EQ(ProcessRequestInfo, reserved48, 48);
QV_OFFSET_EQ(ProcessRequestInfo, frameNum, 72);
QV_OFFSET_EQ(ProcessRequestInfo, fwkFrameNum, 76);
QV_OFFSET_EQ(ProcessRequestInfo, timeStamp, 88);
QV_OFFSET_EQ(ProcessRequestInfo, metadata, 112);

// With a single map, frameNum comes at 24, not 72, so the two request records cannot stand in for
// each other.
static_assert(sizeof(ProcessRequestInfoV2) == 80, "ProcessRequestInfoV2 size");
QV_OFFSET_EQ(ProcessRequestInfoV2, frameNum, 24);
QV_OFFSET_EQ(ProcessRequestInfoV2, fwkFrameNum, 28);
QV_OFFSET_EQ(ProcessRequestInfoV2, timeStamp, 40);
QV_OFFSET_EQ(ProcessRequestInfoV2, reserved48, 48);
QV_OFFSET_EQ(ProcessRequestInfoV2, metadata, 64);

static_assert(sizeof(PreProcessInfo) == 88, "PreProcessInfo size");
QV_OFFSET_EQ(PreProcessInfo, outputFormats, 24);
QV_OFFSET_EQ(PreProcessInfo, metadata, 48);
QV_OFFSET_EQ(PreProcessInfo, reserved64, 64);
QV_OFFSET_EQ(PreProcessInfo, reserved72, 72);
#else
// Neighbouring pairs share a member, so together they fix the order from pipelineName to
// componentName. Order says nothing about distance: cutting reserved168 to 48 bytes would still
// pass here, while the libc++ branch would reject it. Build against libc++ after changing a
// record.
QV_ORDER(CreateInfo, pipelineName, propertyId);
QV_ORDER(CreateInfo, propertyId, frameworkCameraId);
QV_ORDER(CreateInfo, frameworkCameraId, operationMode);
QV_ORDER(CreateInfo, operationMode, processMode);
QV_ORDER(CreateInfo, processMode, sessionMetadata);
QV_ORDER(CreateInfo, sessionMetadata, inputFrameInfo);
QV_ORDER(CreateInfo, inputFrameInfo, inputFormats);
QV_ORDER(CreateInfo, inputFormats, reserved168);
QV_ORDER(CreateInfo, reserved168, outputFormats);
QV_ORDER(CreateInfo, outputFormats, logicalCameraId);
QV_ORDER(CreateInfo, logicalCameraId, aiCameraEnabled);
QV_ORDER(CreateInfo, aiCameraEnabled, componentName);
QV_ORDER(ProcessRequestInfo, outputs, reserved48);
QV_ORDER(ProcessRequestInfo, reserved48, frameNum);
QV_ORDER(ProcessRequestInfo, frameNum, fwkFrameNum);
QV_ORDER(ProcessRequestInfo, fwkFrameNum, timeStamp);
QV_ORDER(ProcessRequestInfo, timeStamp, metadata);
QV_ORDER(ProcessRequestInfoV2, buffers, frameNum);
QV_ORDER(ProcessRequestInfoV2, fwkFrameNum, timeStamp);
QV_ORDER(ProcessRequestInfoV2, timeStamp, metadata);
QV_ORDER(PreProcessInfo, outputFormats, metadata);
QV_ORDER(PreProcessInfo, metadata, reserved64);
QV_ORDER(PreProcessInfo, reserved64, reserved72);
// The offset of metadata is already checked exactly above for both libraries; only what follows it
// is left to order.
QV_ORDER(QvaParams, metadata, reserved40);
QV_ORDER(QvaParams, reserved56, reserved128);
#endif

#pragma GCC diagnostic pop

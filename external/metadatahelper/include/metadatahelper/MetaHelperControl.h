// Controls of the metadata helper library stand-in (libmetadataHelper.so).
// The beautifier opens the library by its device path, so a test does not
// link it: it opens the same file with RTLD_NOLOAD and looks the controls up.
//
// The stand-in's helper fills its records from test-only tags of the frame
// metadata it is given:
// - "qvtest.metahelper.aec" (4 floats: lux index, exposure time, gain-ratio
//   dividend, gain-ratio divisor): GetAECFrameControl answers 0 and fills the
//   record (the exposure time rounded down to an integer, 0 when negative or
//   not a number); absent: it answers 1.
// - "qvtest.metahelper.awb" (1 int32: colour temperature): GetAWBFrameControl
//   answers 0 and fills the record; absent: 1.
// Bytes of the records the beautifier does not read are filled with
// kMetaHelperFillByte on success.
//
// Variants, each a file of the same name in a folder of its own under
// <build>/external-libs: "metadatahelper" (the library), "metadatahelper-null"
// ("GetInstance" answers null), "metadatahelper-noentry" (no "GetInstance").
#pragma once

#include <cstdint>

constexpr const char* kMetaHelperAecTag = "qvtest.metahelper.aec";
constexpr const char* kMetaHelperAwbTag = "qvtest.metahelper.awb";
constexpr uint8_t kMetaHelperFillByte = 0xA5;

// Calls the library saw since it was loaded.
struct MetaHelperStandInCounts {
    int getInstance;
    int init;
    int getMetaHelper;
    int aec;
    int awb;
};

// extern "C" void qvMetaHelperStandInCounts(MetaHelperStandInCounts* out);
constexpr const char* kMetaHelperCountsSymbol = "qvMetaHelperStandInCounts";
using MetaHelperCountsFn = void (*)(MetaHelperStandInCounts*);

// The node's handle to the process-wide undistortion engine of its correction
// type. All nodes of one type share one engine; it is started in the
// background and torn down when any of their handles is deleted.
#pragma once

#include <cstdint>

#include "LdcPreviewMeta.h"
#include "UtilsImageBuf.h"

enum LdcProcType : int32_t {
    LDC_PROC_TYPE_UW = 0,
    LDC_PROC_TYPE_WIDE = 1,
    LDC_PROC_TYPE_FRONT = 2,
};

// Engine status of a type ("libStatus").
enum LdcLibStatus : int32_t {
    LDC_LIB_STATUS_NONE = 0,
    LDC_LIB_STATUS_INITIALIZING = 1,
    LDC_LIB_STATUS_READY = 2,
    LDC_LIB_STATUS_ERROR = 3,
};

// Engine input for one frame.
struct LdcPreviewProcessInputInfo {
    uint64_t frameNum;
    UtilsImageBuf* input;
    UtilsImageBuf* output;
    LdcProcType type;
    bool isSAT;
    int32_t vendorId;
    ldcRect activeArray;
    ldcRect cropRegion;
    ldcRect zoomWOI;
};

namespace qvalgo2 {

class ZaduduLdcPreview {
public:
    ZaduduLdcPreview(unsigned int debugFlags, LdcProcType type);
    // Tears down the engine of this type for every node of the type.
    ~ZaduduLdcPreview();
    ZaduduLdcPreview(const ZaduduLdcPreview&) = delete;
    ZaduduLdcPreview& operator=(const ZaduduLdcPreview&) = delete;

    int GetLibStatus();
    // 0 when the engine is ready to run, 1 when a start is needed or under way.
    int CheckNeedInitLib();
    // Starts the engine in the background when the status is 0.
    void AsyncInitLib();
    // 0 when the engine corrected the frame into the output, -1 otherwise.
    int Process(LdcPreviewProcessInputInfo& info);
    // Engine image type for a buffer format.
    int GetZaduduLDCFormat(int format);

private:
    uint32_t mDebugFlags = 0;
    LdcProcType mType = LDC_PROC_TYPE_UW;
};

}  // namespace qvalgo2

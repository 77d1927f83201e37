// The lens correction node of the deliverable "com.velora.plugin.lensfix":
// corrects preview frames with the engine of its correction type (ultra-wide,
// wide or front, from the instance name), and copies them through while that
// engine is not ready.
#pragma once

#include <cstdint>
#include <string>

#include "LdcPreviewMeta.h"
#include "PluginEntry.h"
#include "PluginWraper.h"
#include "UtilsImageBuf.h"
#include "zaduduLdcPreview.h"

namespace qvalgo2 {

// Read once when the deliverable loads ("persist.vendor.camera.LDC.debug" and
// "persist.vendor.camera.rearUltra.vendorID"). A test may change them before
// it initialises a node; nothing writes them otherwise.
extern int32_t gLdcDebug;
extern int32_t gLdcVendorId;

// Bits of the debug property.
constexpr int32_t kLdcDebugProcess = 0x1;  // detailed engine messages
constexpr int32_t kLdcDebugDump = 0x2;     // image and procInfo.txt dumps
constexpr int32_t kLdcDebugBypass = 0x40;  // bypass every frame

class LDCPreviewPlugin : public PluginWraper {
public:
    LDCPreviewPlugin() = default;
    ~LDCPreviewPlugin() override = default;

    int initialize(CreateInfo* createInfo, QvaNodeInterface nodeInterface) override;
    int preProcess(PreProcessInfo info) override;
    // Corrects input port 0's first image into output port 0's first image.
    int processRequest(ProcessRequestInfo* request) override;
    int processRequest(ProcessRequestInfoV2* request) override;
    int flushRequest(FlushRequestInfo* info) override;
    // Ends the engine of the node's type for every node of that type.
    void destroy() override;
    bool isEnabled(QvaParams params) override;

    // The part of *crop that has the input image's aspect ratio, centred.
    void TransformZoomWOI(ldcRect* window, ldcRect* crop, ldcRect* unused, UtilsImageBuf* input,
                          bool unusedFlag);
    void DumpProcInfo(const LdcPreviewProcessInputInfo* info);

    LdcProcType type() const { return mType; }
    ZaduduLdcPreview* engine() const { return mLdc; }

private:
    int copyThrough(UtilsImageBuf* output, UtilsImageBuf* input);

    uint32_t mFwkCameraId = 0;
    ZaduduLdcPreview* mLdc = nullptr;
    LdcPreviewMeta* mMeta = nullptr;
    QvaNodeInterface mNodeInterface{};
    std::string mInstanceName;
    LdcProcType mType = LDC_PROC_TYPE_UW;
    uint32_t mOperationMode = 0;
};

QV_DECLARE_PROVIDER(LDCPreviewPluginProvider, LDCPreviewPlugin, "com.velora.plugin.lensfix");

}  // namespace qvalgo2

/*
 * Ties the host's node calls to the lens correction engine. initialize has to come first: it picks
 * the correction type and creates the engine object and the metadata reader, which destroy deletes
 * again. isEnabled decides for a frame whether correction applies, and processRequest describes
 * the buffers, collects the rectangles and runs the engine. The engine itself starts late, on the
 * first processed frame, and a plain copy stands in when it is not ready or fails.
 */
#include "LdcPreviewPlugin.h"

#include <cstdio>
#include <cstring>

#include <cutils/properties.h>

#include "ImageMeta.h"
#include "LdcPreviewLog.h"
#include "QvLog.h"
#include "QvMetadata.h"
#include "Utils.h"
#include "qvdebug/QvDebug.h"

namespace qvalgo2 {

// An unset property gives 0, meaning no debug bits and vendor id 0.
int32_t gLdcDebug = property_get_int32("persist.vendor.camera.LDC.debug", 0);
int32_t gLdcVendorId = property_get_int32("persist.vendor.camera.rearUltra.vendorID", 0);

namespace {

constexpr const char* kDumpTag = "LDC-PREVIEW";
constexpr const char* kFatal = " Fatal error occurred and abort() was triggered, check it!";

}  // namespace

int LDCPreviewPlugin::initialize(CreateInfo* createInfo, QvaNodeInterface nodeInterface) {
    if (createInfo == nullptr) {
        return -1;
    }
    Utils->setUp();
    mFwkCameraId = createInfo->frameworkCameraId;
    mNodeInterface = nodeInterface;
    mInstanceName = createInfo->nodeInstance;
    mOperationMode = createInfo->operationMode;
    mType = LDC_PROC_TYPE_UW;

    // "WideLDCInstance0" gives "WideLDC". Without "Instance" in the name, find returns npos and
    // substr keeps the whole name, so a bare "FrontLDC" matches too.
    const std::string prefix = mInstanceName.substr(0, mInstanceName.find("Instance"));
    if (prefix == "LDC") {
        mType = LDC_PROC_TYPE_UW;
    } else if (prefix == "WideLDC") {
        mType = LDC_PROC_TYPE_WIDE;
    } else if (prefix == "FrontLDC") {
        mType = LDC_PROC_TYPE_FRONT;
    } else {
        // The type stays at the ultra-wide value set above, and initialisation still succeeds.
        LDCLOGW("Json Instance not match, will set default UWLDC!");
    }
    if (mLdc == nullptr) {
        // This only creates the object; the engine is started by AsyncInitLib from processRequest.
        // The debug flags are passed by value, so a later change of gLdcDebug does not reach an
        // existing object.
        mLdc = new ZaduduLdcPreview(static_cast<unsigned int>(gLdcDebug), mType);
    }
    if (mMeta == nullptr) {
        mMeta = new LdcPreviewMeta();
    }
    LDCLOGI("%s PREVIEW plugin initialize: %p", prefix.c_str(), static_cast<void*>(this));
    return 0;
}

int LDCPreviewPlugin::preProcess(PreProcessInfo) { return 0; }

int LDCPreviewPlugin::processRequest(ProcessRequestInfoV2*) { return 0; }

int LDCPreviewPlugin::flushRequest(FlushRequestInfo*) { return 0; }

// The checks run from general to specific: debug bypass and engine state first, then the
// correction type, then the rules for ultra-wide, which differ between third-party clients and the
// own app.
bool LDCPreviewPlugin::isEnabled(QvaParams params) {
    if (mLdc == nullptr || mMeta == nullptr) {
        return false;
    }
    if ((gLdcDebug & kLdcDebugBypass) != 0) {
        QVLOGI(qvdebug::kGroupPlugin, "Preview Bypass: Force Bypass!");
        return false;
    }
    // Only the running start is bypassed here. A status of NONE has to pass, because the start is
    // triggered by a frame that reaches processRequest.
    if (mLdc->GetLibStatus() == LDC_LIB_STATUS_INITIALIZING) {
        QVLOGI(qvdebug::kGroupPlugin, "Preview Bypass: LDC is initializing!");
        return false;
    }
    const std::shared_ptr<QvMetadata>& meta = params.metadata;
    int thirdParty = 0;
    mMeta->GetThirdParty_2(meta, &thirdParty);
    // Wide and front nodes need no further tags; everything below concerns ultra-wide.
    if (mType == LDC_PROC_TYPE_WIDE || mType == LDC_PROC_TYPE_FRONT) {
        return true;
    }
    CameraRoleType role = CAMERA_ROLE_DEFAULT;
    bool isSAT = false;
    mMeta->GetMasterRole(meta, &role, &isSAT);
    // A third-party client controls correction through the standard Android mode, where 0 is off
    // and also the preset for a missing tag. The master role must be ultra-wide as well, so a
    // frame without a role tag is bypassed.
    if (thirdParty == 1) {
        int mode = 0;
        mMeta->GetDistortionCorrectionMode(meta, &mode);
        if (mode == 0) {
            QVLOGI(qvdebug::kGroupPlugin, "3rd UW Preview Bypass: disMode = %d!", mode);
            return false;
        }
        if (role == CAMERA_ROLE_ULTRA_WIDE) {
            return true;
        }
        QVLOGI(qvdebug::kGroupPlugin, "3rd UW Preview Bypass(SAT): MasterRole=%d", static_cast<int>(role));
        return false;
    }
    int level = 0;
    mMeta->GetLdcLevel(meta, &level);
    int enable = 0;
    mMeta->GetLdcEnable(meta, &enable);
    // A missing enable tag leaves 0 and so bypasses the frame.
    if (enable == 0) {
        QVLOGI(qvdebug::kGroupPlugin, "UW Preview Bypass: APP Not Enbale!");
        return false;
    }
    // With a master role tag the role decides and the level is ignored. Without one the level must
    // be exactly 1: enable 1 and level 1 corrects, enable 1 and level 0 does not.
    if (isSAT) {
        if (role == CAMERA_ROLE_ULTRA_WIDE) {
            return true;
        }
        QVLOGI(qvdebug::kGroupPlugin, "UW Preview Bypass(SAT): MasterRole=%d", static_cast<int>(role));
        return false;
    }
    if (level == 1) {
        return true;
    }
    QVLOGI(qvdebug::kGroupPlugin, "UW Preview Bypass(MONO): LdcLevel=%d", level);
    return false;
}

// Deleting the engine object waits for a start that is still running, so this call can block. The
// cleared pointers make isEnabled return false afterwards.
void LDCPreviewPlugin::destroy() {
    if (mLdc != nullptr) {
        delete mLdc;
        mLdc = nullptr;
    }
    if (mMeta != nullptr) {
        delete mMeta;
        mMeta = nullptr;
    }
    Utils->tearDown();
    QVLOGI(qvdebug::kGroupOffline, "Destory %p done.", static_cast<void*>(this));
}

int LDCPreviewPlugin::copyThrough(UtilsImageBuf* output, UtilsImageBuf* input) {
    if (Utils->image->copy(output, input) != 0) {
        LDCLOGE("memcpy err");
        return 1;
    }
    return 0;
}

int LDCPreviewPlugin::processRequest(ProcessRequestInfo* request) {
    if (request == nullptr) {
        LDCLOGE("request nullptr error");
        return 1;
    }
    // find is used because operator[] would insert an empty port into the request's map.
    auto inPort = request->inputs.find(0);
    auto outPort = request->outputs.find(0);
    if (inPort == request->inputs.end() || inPort->second.empty() || outPort == request->outputs.end() ||
        outPort->second.empty()) {
        // Without an image on both sides there is nothing to copy either, so the request fails
        // after the offline loggers 0 and 1, where present, are stopped.
        QVLOGE(qvdebug::kGroupResource, "%s", kFatal);
        qvdebug::Log::harrowTrigger(kFatal);
        for (int logger = 0; logger < 2; ++logger) {
            if (qvdebug::QvDebugInterface* d = qvdebug::QvDebugInterface::getInstance(logger)) {
                d->stopOfflineLogger();
            }
        }
        return 1;
    }

    ImageParams input = inPort->second[0];
    ImageParams output = outPort->second[0];
    UtilsImageBuf inBuf;
    UtilsImageBuf outBuf;
    std::memset(&inBuf, 0, sizeof(inBuf));
    std::memset(&outBuf, 0, sizeof(outBuf));
    const int inResult = Utils->image->describe(&input, nullptr, &inBuf, kUtilsDescribeAll);
    const int outResult = Utils->image->describe(&output, nullptr, &outBuf, kUtilsDescribeAll);
    if (inResult != 0 || outResult != 0) {
        LDCLOGE("Match buffer err");
        return 1;
    }
    QVLOGI(qvdebug::kGroupPlugin, "#[%llu] RUN in:%dx%d(%dx%d),fmt=%d,out:%dx%d(%dx%d),fmt=%d",
           static_cast<unsigned long long>(request->frameNum), inBuf.width, inBuf.height, inBuf.stride,
           inBuf.sliceHeight, inBuf.format, outBuf.width, outBuf.height, outBuf.stride, outBuf.sliceHeight,
           outBuf.format);

    // AsyncInitLib does not wait for the engine, so this frame is copied at once. Calling it again
    // on later frames is harmless, since it acts only on a status of NONE.
    if (mLdc == nullptr || mMeta == nullptr || mLdc->CheckNeedInitLib() != 0) {
        if (mLdc != nullptr && mMeta != nullptr) {
            mLdc->AsyncInitLib();
        }
        QVLOGD(qvdebug::kGroupPlugin, "preview LDC type:%d initializing, do memcpy...", static_cast<int>(mType));
        return copyThrough(&outBuf, &inBuf);
    }

    LdcPreviewProcessInputInfo info;
    // The zeroed rectangles are the defaults that remain when a metadata tag is missing.
    std::memset(&info, 0, sizeof(info));
    info.frameNum = request->frameNum;
    info.input = &inBuf;
    info.output = &outBuf;
    info.type = mType;
    info.vendorId = mType == LDC_PROC_TYPE_UW ? gLdcVendorId : 0;
    info.isSAT = false;

    const std::shared_ptr<QvMetadata>& logical = input.pMetadata;
    // imageMetadata returns a reference, and comparing its address with the member of the same
    // local image tells which metadata it chose. Taking a copy of the pointer here would make the
    // comparison fail every time.
    const std::shared_ptr<QvMetadata>& frameMeta = qvsdk::imageMetadata(input);
    if (&frameMeta == &input.pPhyCamMetadata) {
        QVLOGI(qvdebug::kGroupPlugin, "Use Phy Meta:");
        info.isSAT = true;
    } else {
        QVLOGI(qvdebug::kGroupPlugin, "Use Logic Meta:");
    }

    // This role lookup serves the active array: sat selects whether the physical or the framework
    // camera id is used.
    CameraRoleType role = CAMERA_ROLE_DEFAULT;
    bool sat = false;
    mMeta->GetMasterRole(frameMeta, &role, &sat);
    mMeta->GetActiveArraySize(frameMeta, &info.activeArray, sat ? 1 : 0);
    mMeta->GetCropRegion(frameMeta, &info.cropRegion);

    // The logical metadata can raise info.isSAT but not clear it. When its master is ultra-wide,
    // the display crop replaces the crop region read above, so this has to follow GetCropRegion
    // and precede the zoom window.
    CameraRoleType logicalRole = CAMERA_ROLE_DEFAULT;
    mMeta->GetMasterRole(logical, &logicalRole, &info.isSAT);
    if (logicalRole == CAMERA_ROLE_ULTRA_WIDE) {
        mMeta->GetSATUWCrop(logical, &info.cropRegion);
    }

    TransformZoomWOI(&info.zoomWOI, &info.cropRegion, nullptr, &inBuf, false);
    DumpProcInfo(&info);

    const uint32_t dumpFrame = static_cast<uint32_t>(info.frameNum);
    if ((gLdcDebug & kLdcDebugDump) != 0) {
        Utils->image->dumpImage(&inBuf, kDumpTag, dumpFrame);
    }
    // The output is dumped before the result is checked, so a failed run leaves its own image in
    // the dump and not the copy that replaces it.
    const int result = mLdc->Process(info);
    if ((gLdcDebug & kLdcDebugDump) != 0) {
        Utils->image->dumpImage(&outBuf, kDumpTag, dumpFrame);
    }
    if (result == 0) {
        return 0;
    }
    // The request fails only if this copy fails too.
    QVLOGW(qvdebug::kGroupPlugin, "proc error do memcpy...");
    return copyThrough(&outBuf, &inBuf);
}

// Compares the scale from crop to input on both axes and trims the crop along the axis with the
// smaller scale. Input 1920x1080 with crop (0,0,4000,3000) gives ratioH 0.36 and ratioW 0.48, so
// the height becomes 1080 * 4000 / 1920 = 2250 and y becomes (3000 - 2250) / 2 = 375.
void LDCPreviewPlugin::TransformZoomWOI(ldcRect* window, ldcRect* crop, ldcRect*, UtilsImageBuf* input, bool) {
    if (crop == nullptr) {
        LDCLOGE("cropRegion nullptr error");
        return;
    }
    if (input == nullptr) {
        LDCLOGE("input nullptr error");
        return;
    }
    if (window == nullptr) {
        LDCLOGE("window nullptr error");
        return;
    }
    const uint32_t w = static_cast<uint32_t>(input->width);
    const uint32_t h = static_cast<uint32_t>(input->height);
    const uint32_t cw = static_cast<uint32_t>(crop->width);
    const uint32_t ch = static_cast<uint32_t>(crop->height);
    // Single precision on purpose: the tolerance cases are decided in float,
    // and a zero size gives an infinite or undefined ratio that fails both
    // comparisons below, so neither integer division can divide by zero.
    const float ratioH = static_cast<float>(h) / static_cast<float>(ch);
    const float ratioW = static_cast<float>(w) / static_cast<float>(cw);
    // Ratios that differ by less than this count as equal, for example 0.480 and 0.485, and the
    // crop is then used unchanged.
    const float tolerance = 0.01f;
    if (ratioH + tolerance < ratioW) {
        // Multiplying before dividing keeps the precision, and the mask rounds down to an even
        // size. In this branch the fitted height is below ch, so the centring difference cannot
        // wrap.
        const uint32_t fitH = (h * cw / w) & ~1u;
        window->x = crop->x;
        window->y = static_cast<int32_t>(static_cast<uint32_t>(crop->y) + (ch - fitH) / 2);
        window->width = crop->width;
        window->height = static_cast<int32_t>(fitH);
    } else if (ratioW + tolerance < ratioH) {
        // The same with the axes swapped: input 1440x1080 and crop 4000x2250 give a width of 3000
        // and move x by 500.
        const uint32_t fitW = (ch * w / h) & ~1u;
        window->x = static_cast<int32_t>(static_cast<uint32_t>(crop->x) + (cw - fitW) / 2);
        window->y = crop->y;
        window->width = static_cast<int32_t>(fitW);
        window->height = crop->height;
    } else {
        *window = *crop;
    }
}

void LDCPreviewPlugin::DumpProcInfo(const LdcPreviewProcessInputInfo* info) {
    if (info == nullptr) {
        LDCLOGE("pProcessInfo is nullptr");
        return;
    }
    LDCLOGI("Frame Num: #%lld", static_cast<long long>(info->frameNum));
    LDCLOGI("VendorID = %d", info->vendorId);
    LDCLOGI("SensorSize = (%d,%d,%d,%d)", info->activeArray.x, info->activeArray.y, info->activeArray.width,
            info->activeArray.height);
    LDCLOGI("CropRegion = (%d,%d,%d,%d)", info->cropRegion.x, info->cropRegion.y, info->cropRegion.width,
            info->cropRegion.height);
    LDCLOGI("ZoomWOI = (%d,%d,%d,%d)", info->zoomWOI.x, info->zoomWOI.y, info->zoomWOI.width,
            info->zoomWOI.height);
    // The text file is written only with the dump bit set, while the log lines above appear for
    // each frame that gets this far.
    if ((gLdcDebug & kLdcDebugDump) != 0) {
        char text[4096];
        std::memset(text, 0, sizeof(text));
        int n = std::snprintf(text, sizeof(text), "WOI %d,%d,%d,%d\n", info->zoomWOI.x, info->zoomWOI.y,
                              info->zoomWOI.width, info->zoomWOI.height);
        if (n > 0) {
            Utils->image->dumpText(text, std::strlen(text), kDumpTag, static_cast<uint32_t>(info->frameNum),
                                   "procInfo.txt");
        }
    }
}

}  // namespace qvalgo2

// Stands outside the namespace, hence the qualified provider name.
QV_PLUGIN_ENTRY(qvalgo2::LDCPreviewPluginProvider)

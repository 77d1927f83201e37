// One preview frame: the request's first input and output images, the frame
// and face information, the engine run under the process-wide lock, and the
// copy whenever the engine is not ready or fails, so the preview never stalls.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include <cutils/native_handle.h>
#include <cutils/properties.h>
#include <system/graphics.h>
#include <ui/GraphicBuffer.h>

#include "BeautyLog.h"
#include "SkinBeautifierPreviewPlugin.h"
#include "qvalgo2/PluginUtils.h"
#include "qvplat/SysPath.h"

namespace {

// Takes one request from the host's images to a written output. processRequest checks the ports,
// collects the frame and face information and calls processBuffer, which wraps the images for the
// engine and, on the rear camera, starts the engine thread when none has been requested. Under the
// process-wide lock it pushes the parameters and runs the engine; a frame the engine did not
// process is copied after the lock is released. Optional dumps are written around the engine run.
constexpr uint32_t G = qvdebug::kGroupPlugin;
constexpr uint32_t kGroupDump = qvdebug::kGroupOffline;
constexpr const char* kDumpDir = "/data/vendor/camera/SkinbeautifierPreviewDump/";
// Gralloc usage of the wraps: camera write for the input, GPU texture for
// the output.
constexpr uint64_t kUsageCameraWrite = 0x20000;
constexpr uint64_t kUsageGpuTexture = 0x100;

// Read at the first frame of the process, for every node.
bool dumpsOn() {
    // The static is set once, so changing the property later has no effect until the process
    // restarts.
    static const bool on = property_get_int32("persist.vendor.camera.qvpreviewbeauty.dump", 0) != 0;
    return on;
}

// Looks the port up with find, so an absent port counts as 0, just like one without images.
int imageCount(const PortImages& ports, uint32_t port) {
    auto it = ports.find(port);
    return it == ports.end() ? 0 : static_cast<int>(it->second.size());
}

// WRAP_HANDLE takes no ownership of the native handle, so the host must keep it alive while the
// wrap is in use. The pixel format is fixed here and does not follow image.format.
android::sp<android::GraphicBuffer> wrap(const ImageParams& image, uint64_t usage) {
    return new android::GraphicBuffer(static_cast<const native_handle_t*>(image.phHandle),
                                      android::GraphicBuffer::WRAP_HANDLE, image.width, image.height,
                                      HAL_PIXEL_FORMAT_YCbCr_420_888, 0, usage, image.stride);
}

}  // namespace

// Returns 2 when port 0 has no input or no output image, and otherwise whatever processBuffer
// returns. Further images on the ports are ignored.
int SkinBeautifierPreviewPlugin::processRequest(ProcessRequestInfo* request) {
    const int inputs = request != nullptr ? imageCount(request->inputs, 0) : 0;
    const int outputs = request != nullptr ? imageCount(request->outputs, 0) : 0;
    if (inputs == 0 || outputs == 0) {
        BEAUTYLOGE("Error Invalid Param: Size of Input Buffer = %d, Size of Output Buffer = %d", inputs, outputs);
        return 2;
    }
    // Indexing is valid here because both counts were found to be nonzero.
    ImageParams& hostInput = request->inputs[0][0];
    ImageParams& hostOutput = request->outputs[0][0];
    // The host sees the images as NV21 from here on.
    hostInput.format = HAL_PIXEL_FORMAT_YCrCb_420_SP;
    hostOutput.format = HAL_PIXEL_FORMAT_YCrCb_420_SP;
    QVLOGI(G, "#%u RUN START input:(%d*%d)(%d*%d) fmt=%d   output:(%d*%d)(%d*%d) fmt=%d", request->frameNum,
           static_cast<int>(hostInput.width), static_cast<int>(hostInput.height), static_cast<int>(hostInput.stride),
           static_cast<int>(hostInput.scanline), static_cast<int>(hostInput.format),
           static_cast<int>(hostOutput.width), static_cast<int>(hostOutput.height),
           static_cast<int>(hostOutput.stride), static_cast<int>(hostOutput.scanline),
           static_cast<int>(hostOutput.format));

    // Copied after the format change, so the working copies carry the new format too.
    ImageParams input = hostInput;
    ImageParams output = hostOutput;
    std::shared_ptr<QvMetadata> metadata = input.pMetadata;
    m_format.width = input.width;
    m_format.height = input.height;
    // Both calls come before processBuffer, which hands the frame and face members to the adapter.
    GetFrameInfo(metadata);
    GetFaceFeatureParams(metadata);
    return processBuffer(&input, &output, metadata, request);
}

// Returns 0 once the output is written, whether by the engine or by the copy, and 1 when an image
// or the adapter is missing or the copy fails. The metadata argument is not used.
int SkinBeautifierPreviewPlugin::processBuffer(ImageParams* input, ImageParams* output,
                                               std::shared_ptr<QvMetadata>, ProcessRequestInfo* request) {
    const bool dumps = dumpsOn();
    if (input == nullptr || output == nullptr || m_pNodeInstance == nullptr) {
        BEAUTYLOGE("Error Invalid Param: input = %p, output = %p, m_pNodeInstance = %p", static_cast<void*>(input),
                   static_cast<void*>(output), static_cast<void*>(m_pNodeInstance));
        return 1;
    }
    qvalgo2::QvImageBuffer inFrame;
    qvalgo2::QvImageBuffer outFrame;
    qvalgo2::QvImageBuffer inDumpFrame;
    qvalgo2::QvImageBuffer outDumpFrame;
    convertImageParams(*input, inFrame);
    convertImageParams(*output, outFrame);
    // The dumps get descriptors of their own, separate from those handed to Process.
    convertImageParams(*input, inDumpFrame);
    convertImageParams(*output, outDumpFrame);
    // A missing plane is only logged; the frame carries on.
    if (inDumpFrame.plane[0] == nullptr || inDumpFrame.plane[1] == nullptr) {
        QVLOGE(kGroupDump, "Wrong inputdumpFrame");
    }
    if (outDumpFrame.plane[0] == nullptr || outDumpFrame.plane[1] == nullptr) {
        QVLOGE(kGroupDump, "Wrong outputdumpFrame");
    }

    // The engine works on the host's buffers in place.
    android::sp<android::GraphicBuffer> inBuffer = wrap(*input, kUsageCameraWrite);
    android::sp<android::GraphicBuffer> outBuffer = wrap(*output, kUsageGpuTexture);
    // The hardware buffer pointer is a view of the GraphicBuffer and adds no reference, so
    // inBuffer and outBuffer must stay in scope until Process has returned.
    AHardwareBuffer* inHardware = inBuffer->toAHardwareBuffer();
    AHardwareBuffer* outHardware = outBuffer->toAHardwareBuffer();
    BEAUTYLOGD("Input Buffer: PlaneStride = %d, SliceHeight = %d, Width = %d, Height = %d;Output Buffer: "
               "PlaneStride = %d, SliceHeight = %d, Width = %d, Height = %dinput format = %d, output format = %d",
               static_cast<int>(input->stride), static_cast<int>(input->scanline), static_cast<int>(input->width),
               static_cast<int>(input->height), static_cast<int>(output->stride),
               static_cast<int>(output->scanline), static_cast<int>(output->width),
               static_cast<int>(output->height), static_cast<int>(input->format),
               static_cast<int>(output->format));

    // Must come before SetImageOrientation, which picks a different code for the front camera.
    if (m_isFrontCamera != 0) {
        m_pNodeInstance->m_isFront = true;
    }
    m_pNodeInstance->SetImageOrientation(m_orientation);

    // The rear engine starts on its own thread; until it is ready, frames are
    // copied rather than held up.
    if (m_isFrontCamera == 0 && m_InitFinish != 1 && m_isAlgoReady.load(std::memory_order_acquire) == 0) {
        // After an idle release the id of the earlier thread is still held. It has to be joined
        // before the id is overwritten, or its resources are never reclaimed.
        if (m_initThread != 0) {
            gSkinBeautifierThreadJoin(m_initThread, nullptr);
            m_initThread = 0;
        }
        // The thread receives this node; the destructor and initialize both join it before the
        // adapter goes.
        if (gSkinBeautifierThreadCreate(&m_initThread, nullptr, &SkinBeautifierPreviewPlugin::InitBeautyAlgo,
                                        this) != 0) {
            // pthread_create leaves the id undefined on failure, and a nonzero leftover would
            // later be joined.
            m_initThread = 0;
            BEAUTYLOGE("create defer thread failed!");
        }
        // For the rear camera this means a start was requested, not that it succeeded;
        // m_isAlgoReady reports the outcome.
        m_InitFinish = 1;
        // A new engine gets the beauty mode, and so its effect, again.
        m_beautyParams.beautyMode.lastValue = -1;
        BEAUTYLOGD("QvBeauty preview Algorithm rearmode init");
    }

    bool processed = false;
    {
        std::lock_guard<std::mutex> guard(gSkinBeautifierMutex);
        // Tested under the lock because isEnabled releases the engine and clears both flags under
        // the same lock, so the answer holds until Process is done.
        if (m_InitFinish == 1 && m_isAlgoReady.load(std::memory_order_acquire) == 1) {
            BEAUTYLOGD("Face Number is %d", m_previewFaceParam.faceNum);
            m_pNodeInstance->SetFeatureParams(m_beautyParams, m_previewFaceParam, m_appModule);
            m_pNodeInstance->SetFrameInfo(m_frameInfo);
            char name[128];
            // The input is dumped before Process runs, so the file shows the image as it was
            // handed to the engine.
            if (dumps) {
                snprintf(name, sizeof(name), "SkinBeautifier_input_%dx%d", static_cast<int>(inDumpFrame.width),
                         static_cast<int>(inDumpFrame.height));
                dumpBuffer(name, &inDumpFrame);
            }
            const int result = m_pNodeInstance->Process(&inFrame, &outFrame, inHardware, outHardware,
                                                        m_previewFaceParam, m_faceAlignParam, m_appModule);
            BEAUTYLOGD("processresult = %d", result);
            if (result == 0) {
                processed = true;
                BEAUTYLOGD("m_pNodeInstance = %p, Called m_pNodeInstance::Process()",
                           static_cast<void*>(m_pNodeInstance));
            }
            // Written whatever the result, so after a failed run it shows the output buffer before
            // the copy below.
            if (dumps) {
                snprintf(name, sizeof(name), "SkinBeautifier_output_%dx%d", static_cast<int>(outDumpFrame.width),
                         static_cast<int>(outDumpFrame.height));
                dumpBuffer(name, &outDumpFrame);
            }
        }
    }

    if (!processed) {
        // A refused copy leaves the output unwritten: the host must not show it.
        if (qvalgo2::PluginUtils::qvCopyBuffer(&outFrame, &inFrame) != 0) {
            BEAUTYLOGE("#%u output not written: the input could not be copied",
                       request != nullptr ? request->frameNum : 0u);
            return 1;
        }
        BEAUTYLOGD("m_pNodeInstance = %p, m_InitFinish = %d, Called QvCopyBuffer()",
                   static_cast<void*>(m_pNodeInstance), m_InitFinish);
    }
    return 0;
}

void SkinBeautifierPreviewPlugin::dumpBuffer(const char* name, qvalgo2::QvImageBuffer* buffer) {
    // The result is ignored because the directory usually exists already, and mkdir then merely
    // fails.
    mkdir(qvplat::sysPath(kDumpDir).c_str(), 0755);
    const time_t now = time(nullptr);
    struct tm local {};
    // Stays an empty string if the local time cannot be obtained, and the path is then built
    // without a time.
    char stamp[256] = "";
    if (localtime_r(&now, &local) != nullptr) {
        strftime(stamp, sizeof(stamp), "IMG_%Y%m%d%H%M%S", &local);
    }
    char path[256];
    // snprintf returns the length it needed without the terminator, so 255 characters still fit
    // and 256 already means a cut path.
    const int length = snprintf(path, sizeof(path), "%s%s_%s.yuv", kDumpDir, stamp, name);
    // A cut path would name another file.
    if (length < 0 || length >= static_cast<int>(sizeof(path))) return;
    qvalgo2::PluginUtils::qvDumpBuffer(buffer, path);
}

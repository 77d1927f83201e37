// The capture conditions of one preview frame: orientation, sensitivity,
// exposure and white balance, flash. A value whose source a frame lacks keeps
// the last frame's value.
#include <cmath>
#include <cstring>

#include "BeautyLog.h"
#include "BeautyMetaIndex.h"
#include "MetaHelperClient.h"
#include "MetaRead.h"
#include "QvMetadata.h"
#include "QvTags.h"
#include "SaturatingCast.h"
#include "SkinBeautifierPreviewPlugin.h"

namespace {

// Stand in for a missing sensitivity and gain; with both missing, iso comes out as 100.
constexpr int32_t kDefaultSensitivity = 100;
constexpr float kDefaultGain = 1.0f;
constexpr int32_t kSoftLightFlash = 104;

}  // namespace

// Fills m_frameInfo and m_orientation from one frame. Orientation, lux index, exposure, adrc and
// colour temperature stay as they were when their source is missing. The iso and the flash tag do
// not: they fall back to defaults, so an old flash state cannot linger.
void SkinBeautifierPreviewPlugin::GetFrameInfo(std::shared_ptr<QvMetadata> metadata) {
    int32_t orientation = 0;
    // The vendor tag wins and is taken unchanged; the JPEG orientation is read only when the
    // vendor tag gives nothing.
    if (beautymeta::readValue(metadata, VELORA_DEVICE_ORIENTATION, orientation)) {
        m_orientation = orientation;
        BEAUTYLOGD("GetMetaData [velora.device.orientation] orientation = %d", m_orientation);
    } else if (qvmeta::readValue(metadata, ANDROID_JPEG_ORIENTATION, orientation)) {
        // Brings full turns back into range: 360 becomes 0 and 450 becomes 90. A negative angle
        // keeps its sign.
        m_orientation = orientation % 360;
        BEAUTYLOGD("GetMetaData [ANDROID_JPEG_ORIENTATION] orientation = %d", m_orientation);
    } else {
        BEAUTYLOGI("GetMetaData orientation Failed!");
    }

    int32_t sensitivity = kDefaultSensitivity;
    if (qvmeta::readValue(metadata, ANDROID_SENSOR_SENSITIVITY, sensitivity)) {
        BEAUTYLOGD("GetMetaData sensitivity %d", sensitivity);
    } else {
        // Set again so that the default holds whatever the failed read left in the variable.
        sensitivity = kDefaultSensitivity;
        BEAUTYLOGI("GetMetaData [ANDROID_SENSOR_SENSITIVITY] failed!");
    }
    float gain = kDefaultGain;
    // A gain that is not a number is no gain.
    if (!beautymeta::readValue(metadata, COM_QTI_SENSORBPS_GAIN, gain) || std::isnan(gain)) {
        // Reached for a missing gain and for NaN alike.
        gain = kDefaultGain;
        BEAUTYLOGI("GetMetaData [com.qti.sensorbps.gain] failed!");
    }
    // The sensor's value and the gain come from outside: no overflow.
    const int64_t g = beautymath::truncToInt32(gain * 100.0f, 100);
    // The gain is applied in whole hundredths: sensitivity 400 with gain 2.5 gives 400 * 250 / 100
    // = 1000, and a gain of 1.239 counts as 1.23. The product is formed in 64 bits and clamped
    // only after the division.
    m_frameInfo.iso = beautymath::clampToInt32(int64_t{sensitivity} * g / 100);

    // The helper is empty while its library cannot be loaded; the frame then goes on without these
    // values.
    std::shared_ptr<metahelper::MetaHelper> helper = metahelper::MetaHelperClient::getInstance().getMetaHelper();
    MetaHelperAecInfo aec;
    // The record has no initial values of its own, so a field the helper leaves alone reads as 0.
    memset(&aec, 0, sizeof(aec));
    if (helper != nullptr && helper->GetAECFrameControl(metadata, &aec) == 0) {
        // The fraction is dropped, and a NaN keeps the previous lux index.
        m_frameInfo.luxIndex = beautymath::truncToInt32(aec.luxIndex, m_frameInfo.luxIndex);
        // A float holds 24 significant bits, so a large exposure time is rounded.
        m_frameInfo.expTime = static_cast<float>(aec.exposureTime);
        // A zero divisor passes infinity or NaN on, as the engine expects.
        m_frameInfo.adrc = aec.drcGainDividend / aec.drcGainDivisor;
        BEAUTYLOGD("GetMetaData AEInfo:lux %d, exposure %f, adrc %f", m_frameInfo.luxIndex,
                   static_cast<double>(m_frameInfo.expTime), static_cast<double>(m_frameInfo.adrc));
    } else {
        BEAUTYLOGI("GetAECFrameControl Failed!");
    }
    helper.reset();

    // Fetched anew, so white balance does not depend on whether the exposure values were read. If
    // the library was not loaded a moment ago, this call tries it again.
    helper = metahelper::MetaHelperClient::getInstance().getMetaHelper();
    MetaHelperAwbInfo awb;
    memset(&awb, 0, sizeof(awb));
    if (helper != nullptr && helper->GetAWBFrameControl(metadata, &awb) == 0) {
        m_frameInfo.colorTemp = awb.colorTemperature;
        BEAUTYLOGD("GetMetaData AWBinfo ColorTemperature %d", m_frameInfo.colorTemp);
    } else {
        BEAUTYLOGI("GetAWBFrameControl Failed!");
    }
    helper.reset();

    if (m_isFrontCamera == 1) {
        // Cleared on each front-camera frame, so the soft light tag lasts only as long as the
        // flash mode asks for it.
        m_frameInfo.SoftlightTag = 0;
        int32_t qvFlash = 0;
        if (beautymeta::readValue(metadata, VELORA_FLASH_MODE, qvFlash)) {
            BEAUTYLOGD("GetMetaData qvFlash = %d", qvFlash);
            m_frameInfo.flashTag = qvFlash;
            // Soft light is reported through its own tag and not as flash: mode 104 gives flashTag
            // 0 and SoftlightTag 2, while a mode such as 1 passes through as flashTag 1.
            if (qvFlash == kSoftLightFlash) {
                m_frameInfo.flashTag = 0;
                m_frameInfo.SoftlightTag = 2;
            }
        } else {
            BEAUTYLOGI("GetMetaData [velora.flash.mode] Failed!");
            m_frameInfo.flashTag = 0;
        }
    } else {
        uint8_t androidFlashMode = 0;
        if (qvmeta::readValue(metadata, ANDROID_FLASH_MODE, androidFlashMode)) {
            BEAUTYLOGD("GetMetaData androidFlashMode = %d", static_cast<int>(androidFlashMode));
        } else {
            // 0 matches neither pair tested below, so without the Android mode the flash tag
            // becomes 0.
            androidFlashMode = 0;
            BEAUTYLOGI("GetMetaData [ANDROID_FLASH_MODE] Failed!");
        }
        int32_t qvFlash = 0;
        if (beautymeta::readValue(metadata, VELORA_FLASH_MODE, qvFlash)) {
            BEAUTYLOGD("GetMetaData qvFlash = %d", qvFlash);
            // On this path the vendor mode counts only when the Android mode agrees: 1 with 1
            // gives 1 and 2 with 2 gives 2, but vendor 2 with Android 0 gives 0.
            if (qvFlash == 1 && androidFlashMode == 1) {
                m_frameInfo.flashTag = 1;
            } else if (qvFlash == 2 && androidFlashMode == 2) {
                m_frameInfo.flashTag = 2;
            } else {
                m_frameInfo.flashTag = 0;
            }
        } else {
            BEAUTYLOGI("GetMetaData [velora.flash.mode] Failed!");
            m_frameInfo.flashTag = 0;
        }
    }

    BEAUTYLOGD("Frame info: [iso:%d] [luxIndex:%d] [flashTag:%d] [SoftlightTag:%d] [expTime:%f] [adrc:%f][colorTemp:%d] "
               "[orientation: %d]",
               m_frameInfo.iso, m_frameInfo.luxIndex, m_frameInfo.flashTag, m_frameInfo.SoftlightTag,
               static_cast<double>(m_frameInfo.expTime), static_cast<double>(m_frameInfo.adrc), m_frameInfo.colorTemp,
               m_orientation);
}

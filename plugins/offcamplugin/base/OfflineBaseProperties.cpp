#include "offcamplugin/base/OfflineBaseProperties.h"

#include <cutils/properties.h>

#include "QvLog.h"

namespace offcam {

namespace {

// A value below 1 would divide by zero or give negative sizes, so it falls
// back to the default.
int32_t readScaleFactorProperty(const char* name, int32_t defaultValue) {
    int32_t value = property_get_int32(name, defaultValue);
    if (value < 1) {
        QVLOGW(qvdebug::kGroupOffline, "%s=%d is not a scale factor, using %d", name, value,
               defaultValue);
        return defaultValue;
    }
    return value;
}

}  // namespace

int32_t readGainMapScaleFactor() {
    return readScaleFactorProperty("persist.vendor.camera.gainmap.scaleFactor", 2);
}

int32_t readSuperHdGainMapScaleFactor() {
    return readScaleFactorProperty("persist.vendor.camera.gainmap.superhd.scaleFactor", 4);
}

int32_t readDumpSwitch() {
    return property_get_int32("persist.vendor.camera.algoengine.chioffline.dump", 0);
}

}  // namespace offcam

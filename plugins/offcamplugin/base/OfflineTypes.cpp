#include "offcamplugin/base/OfflineTypes.h"

#include <cutils/properties.h>

#include "QvLog.h"

namespace offcam {

int32_t readScaleFactorProperty(const char* name, int32_t defaultValue) {
    int32_t value = property_get_int32(name, defaultValue);
    if (value < 1) {
        QVLOGW(qvdebug::kGroupOffline, "%s=%d is not a scale factor, using %d", name, value,
               defaultValue);
        return defaultValue;
    }
    return value;
}

}  // namespace offcam

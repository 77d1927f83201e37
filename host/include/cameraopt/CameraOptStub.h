// The camera optimisation service's time meter, as plug-ins read it.
#pragma once

#include "qvalgo2/ProviderManager.h"

namespace cameraopt {

class QV_HOST_API CameraOptStub {
public:
    static CameraOptStub* getInstance();

    // Seconds on a monotonic clock.
    double TimeMeter_getCurrentTimeHighPrecision();

private:
    CameraOptStub() = default;
};

}  // namespace cameraopt

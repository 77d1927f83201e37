/*
 * Serves one shared instance whose clock gives steady-clock seconds as a double, fit for measuring
 * intervals but not for dates.
 */
#include "cameraopt/CameraOptStub.h"

#include <chrono>

namespace cameraopt {

CameraOptStub* CameraOptStub::getInstance() {
    static CameraOptStub instance;
    return &instance;
}

double CameraOptStub::TimeMeter_getCurrentTimeHighPrecision() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace cameraopt

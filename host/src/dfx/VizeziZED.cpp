// The host's error reporter: records every report once a test or the
// command-line host has asked for the capture.
#include "VizeziZED.h"

#include <atomic>

#include "VizeziZEDCapture.h"

namespace VizeziZED {

namespace {
std::atomic<bool> gActive{false};
}

int ReportToDFX(DFXErrorCode code, int module) {
    if (DfxCapture::active()) DfxCapture::instance().add({code, module});
    return 0;
}

DfxCapture& DfxCapture::instance() {
    // Never destroyed: static destructors of plug-ins may still report.
    static DfxCapture* capture = [] {
        auto* c = new DfxCapture;
        gActive.store(true, std::memory_order_release);
        return c;
    }();
    return *capture;
}

bool DfxCapture::active() {
    return gActive.load(std::memory_order_acquire);
}

void DfxCapture::reset() {
    std::lock_guard<std::mutex> guard(mLock);
    mReports.clear();
}

std::vector<DfxReport> DfxCapture::reports() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mReports;
}

void DfxCapture::add(DfxReport r) {
    std::lock_guard<std::mutex> guard(mLock);
    mReports.push_back(r);
}

}  // namespace VizeziZED

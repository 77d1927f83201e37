// Test sink of the host's error reporter. Recording starts with the first call
// of DfxCapture::instance(); a host that never calls it records nothing.
#pragma once

#include <mutex>
#include <vector>

#include "VizeziZED.h"

namespace VizeziZED {

struct DfxReport {
    DFXErrorCode code;
    int module;
};

class DfxCapture {
public:
    static DfxCapture& instance();
    static bool active();

    void reset();
    std::vector<DfxReport> reports() const;

    void add(DfxReport r);

private:
    DfxCapture() = default;

    mutable std::mutex mLock;
    std::vector<DfxReport> mReports;
};

}  // namespace VizeziZED

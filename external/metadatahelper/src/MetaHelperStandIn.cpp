// Stand-in of the outside metadata helper library: a factory, a helper that
// answers from test-only tags, and call counts.
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "MetaHelper.h"
#include "MetaRead.h"
#include "QvMetadata.h"
#include "metadatahelper/MetaHelperControl.h"

// Answers metadata queries from test-only tags, so a test decides exposure, gain ratio and colour
// temperature by what it puts in a frame's metadata. A caller goes from GetInstance to the
// factory, from there to a helper, and asks the helper for one record at a time. Each of these
// steps raises an atomic counter shared by the whole library, and qvMetaHelperStandInCounts copies
// the counters out.
#define QV_EXPORT __attribute__((visibility("default")))

namespace {

std::atomic<int> gGetInstance{0};
std::atomic<int> gInit{0};
std::atomic<int> gGetMetaHelper{0};
std::atomic<int> gAec{0};
std::atomic<int> gAwb{0};

// Casting a float outside the uint64_t range is undefined, so both ends are handled first. The
// negated test also sends NaN to 0, the upper bound is 2^64, and 2.9 becomes 2.
uint64_t exposureOf(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 18446744073709551616.0f) return UINT64_MAX;
    return static_cast<uint64_t>(v);
}

class StandInHelper : public metahelper::MetaHelper {
public:
    int GetAWBFrameControl(std::shared_ptr<QvMetadata> metadata, MetaHelperAwbInfo* out) override {
        gAwb.fetch_add(1);
        int32_t colorTemperature = 0;
        // The call is counted even when it fails, and a missing tag leaves the caller's record
        // untouched.
        if (out == nullptr || !qvmeta::readValue(metadata, kMetaHelperAwbTag, colorTemperature)) return 1;
        memset(out, kMetaHelperFillByte, sizeof(*out));
        out->colorTemperature = colorTemperature;
        return 0;
    }

    int GetAECFrameControl(std::shared_ptr<QvMetadata> metadata, MetaHelperAecInfo* out) override {
        gAec.fetch_add(1);
        float v[4] = {};
        if (out == nullptr || !qvmeta::readArray(metadata, kMetaHelperAecTag, v, 4)) return 1;
        memset(out, kMetaHelperFillByte, sizeof(*out));
        out->luxIndex = v[0];
        out->exposureTime = exposureOf(v[1]);
        out->drcGainDividend = v[2];
        out->drcGainDivisor = v[3];
        return 0;
    }
};

class StandInFactory : public metahelper::MetaHelperFactory {
public:
    int init() override {
        gInit.fetch_add(1);
        return 0;
    }
    std::shared_ptr<metahelper::MetaHelper> getMetaHelper() override {
        gGetMetaHelper.fetch_add(1);
        return std::make_shared<StandInHelper>();
    }
};

}  // namespace

#ifndef METAHELPER_WITHOUT_ENTRY
extern "C" QV_EXPORT metahelper::MetaHelperFactory* GetInstance() {
    gGetInstance.fetch_add(1);
#ifdef METAHELPER_NULL_ENTRY
    return nullptr;
#else
    static StandInFactory factory;
    return &factory;
#endif
}
#endif

extern "C" QV_EXPORT void qvMetaHelperStandInCounts(MetaHelperStandInCounts* out) {
    if (out == nullptr) return;
    out->getInstance = gGetInstance.load();
    out->init = gInit.load();
    out->getMetaHelper = gGetMetaHelper.load();
    out->aec = gAec.load();
    out->awb = gAwb.load();
}

// The outside metadata helper library as the beautifier uses it: the factory
// its "GetInstance" answers, the helper object, and the two records the helper
// fills. The virtual slot numbers and record offsets are the library's binary
// interface: the unused slots are placeholders that keep the used ones in
// place, and nothing but the listed record fields is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class QvMetadata;

// Auto-exposure values, filled by GetAECFrameControl.
struct MetaHelperAecInfo {
    uint8_t reserved0[12];
    float drcGainDivisor;   // the ratio's divisor
    uint8_t reserved1[48];
    uint64_t exposureTime;
    uint8_t reserved2[4];
    float drcGainDividend;  // the ratio's dividend
    uint8_t reserved3[16];
    float luxIndex;
    uint8_t reserved4[20];
};
static_assert(sizeof(MetaHelperAecInfo) == 120, "MetaHelperAecInfo size");
static_assert(offsetof(MetaHelperAecInfo, drcGainDivisor) == 12, "MetaHelperAecInfo divisor");
static_assert(offsetof(MetaHelperAecInfo, exposureTime) == 64, "MetaHelperAecInfo exposure");
static_assert(offsetof(MetaHelperAecInfo, drcGainDividend) == 76, "MetaHelperAecInfo dividend");
static_assert(offsetof(MetaHelperAecInfo, luxIndex) == 96, "MetaHelperAecInfo lux");

// Auto-white-balance values, filled by GetAWBFrameControl.
struct MetaHelperAwbInfo {
    uint8_t reserved0[12];
    int32_t colorTemperature;
};
static_assert(sizeof(MetaHelperAwbInfo) == 16, "MetaHelperAwbInfo size");
static_assert(offsetof(MetaHelperAwbInfo, colorTemperature) == 12, "MetaHelperAwbInfo colour temperature");

namespace metahelper {

#define QV_METAHELPER_SLOT(n) \
    virtual void unusedSlot##n() {}
#define QV_METAHELPER_SLOTS_X0(t)                                                                 \
    QV_METAHELPER_SLOT(t##0) QV_METAHELPER_SLOT(t##1) QV_METAHELPER_SLOT(t##2) QV_METAHELPER_SLOT(t##3) \
    QV_METAHELPER_SLOT(t##4) QV_METAHELPER_SLOT(t##5) QV_METAHELPER_SLOT(t##6) QV_METAHELPER_SLOT(t##7) \
    QV_METAHELPER_SLOT(t##8) QV_METAHELPER_SLOT(t##9)

// Slots 0 and 1 are the destructor pair.
class MetaHelper {
public:
    virtual ~MetaHelper() = default;

    QV_METAHELPER_SLOT(2) QV_METAHELPER_SLOT(3) QV_METAHELPER_SLOT(4) QV_METAHELPER_SLOT(5)
    QV_METAHELPER_SLOT(6) QV_METAHELPER_SLOT(7) QV_METAHELPER_SLOT(8) QV_METAHELPER_SLOT(9)
    QV_METAHELPER_SLOTS_X0(1) QV_METAHELPER_SLOTS_X0(2) QV_METAHELPER_SLOTS_X0(3)
    QV_METAHELPER_SLOTS_X0(4) QV_METAHELPER_SLOTS_X0(5) QV_METAHELPER_SLOTS_X0(6)
    QV_METAHELPER_SLOTS_X0(7) QV_METAHELPER_SLOTS_X0(8) QV_METAHELPER_SLOTS_X0(9)
    QV_METAHELPER_SLOT(100) QV_METAHELPER_SLOT(101) QV_METAHELPER_SLOT(102)
    QV_METAHELPER_SLOT(103) QV_METAHELPER_SLOT(104) QV_METAHELPER_SLOT(105)

    // Slot 106. 0 when out was filled.
    virtual int GetAWBFrameControl(std::shared_ptr<QvMetadata> metadata, MetaHelperAwbInfo* out) = 0;

    QV_METAHELPER_SLOT(107) QV_METAHELPER_SLOT(108) QV_METAHELPER_SLOT(109) QV_METAHELPER_SLOT(110)

    // Slot 111. 0 when out was filled.
    virtual int GetAECFrameControl(std::shared_ptr<QvMetadata> metadata, MetaHelperAecInfo* out) = 0;
};

#undef QV_METAHELPER_SLOTS_X0
#undef QV_METAHELPER_SLOT

// Owned by the library: never deleted by its users.
class MetaHelperFactory {
public:
    virtual ~MetaHelperFactory() = default;
    // Slot 2: once after each load; its answer means nothing to the beautifier.
    virtual int init() = 0;
    // Slot 3: empty when the library has no helper to give.
    virtual std::shared_ptr<MetaHelper> getMetaHelper() = 0;
};

// The library's entry point "GetInstance".
using GetInstanceFn = MetaHelperFactory* (*)();

}  // namespace metahelper

/*
 * Turns small fixed indexes into the tag ids of the metadata registry. A call goes from the index
 * to a name in a fixed table and from there to QvMetadata::getTagFromName, and a gap at either
 * step gives kUnknownTag. The object itself holds no state in these methods: the override bits and
 * the call counters are file-wide atomics, which tests set, read and clear through the remaining
 * methods.
 */
#include "MetaTagWrapper.h"

#include <atomic>

#include "QvMetadata.h"

namespace {

struct IndexName {
    int32_t index;
    const char* name;
};

// Indexes 118, 143, 144 and 150 have no tag in this host.
const IndexName kIndexNames[] = {
    {27, "com.velora.sessionparams.clientName"},
    {28, "com.velora.sessionparams.stylizationType"},
    {61, "velora.beauty.skinSmoothRatio"},
    {105, "velora.device.orientation"},
    {108, "velora.fd.qvfdrawsnapshotparam"},
    {115, "velora.beauty.beautyMode"},
    {116, "com.qti.sensorbps.gain"},
    {117, "velora.flash.mode"},
    {120, "velora.fd.qvfdpreviewbeautyparam"},
    {123, "velora.fd.qvfdjyfacealignbeautyparam"},
    {124, "velora.beauty.aiBeauty"},
    {125, "velora.beauty.aiSceneDetected"},
    {127, "velora.beauty.whitenRatio"},
    {128, "velora.beauty.stereoPerceptionRatio"},
    {129, "velora.beauty.eyeBrowDyeRatio"},
    {130, "velora.beauty.slimFaceRatio"},
    {131, "velora.beauty.headNarrowRatio"},
    {132, "velora.beauty.hairPuffyRatio"},
    {133, "velora.beauty.enlargeEyeRatio"},
    {134, "velora.beauty.noseRatio"},
    {135, "velora.beauty.noseTipRatio"},
    {136, "velora.beauty.templeRatio"},
    {137, "velora.beauty.cheekBoneRatio"},
    {138, "velora.beauty.jawRatio"},
    {139, "velora.beauty.chinRatio"},
    {140, "velora.beauty.lipsRatio"},
    {141, "velora.beauty.hairlineRatio"},
    {142, "velora.beauty.teethWhitenRatio"},
    {145, "velora.beauty.makeupGender"},
    {146, "velora.beauty.removeNevus"},
    {154, "com.velora.camera.metadataStatus"},
};

// Bounds the override bits and the counters, not the name table. 256 indexes take four 64-bit
// words; index 130, for instance, is bit 2 of word 2.
constexpr int32_t kMaxIndex = 256;
std::atomic<uint64_t> gUnknown[kMaxIndex / 64] = {};
std::atomic<int> gLookups[kMaxIndex] = {};

}  // namespace

MetaTagWrapper* MetaTagWrapper::getInstance() {
    static MetaTagWrapper instance;
    return &instance;
}

const char* MetaTagWrapper::nameOf(int32_t index) {
    for (const IndexName& e : kIndexNames) {
        if (e.index == index) return e.name;
    }
    return nullptr;
}

uint32_t MetaTagWrapper::operator()(const META_TAG_INDEX& index) const {
    const int32_t i = index;
    if (i >= 0 && i < kMaxIndex) {
        // Counted before the override and name checks, so a lookup that ends in kUnknownTag counts
        // as well.
        gLookups[i].fetch_add(1, std::memory_order_relaxed);
        if ((gUnknown[i / 64].load(std::memory_order_relaxed) >> (i % 64) & 1u) != 0) return kUnknownTag;
    }
    const char* name = nameOf(i);
    uint32_t tag = 0;
    // The id is not cached: the name is resolved on each call, so a tag that a test hides or adds
    // in the registry takes effect here at once.
    if (name == nullptr || QvMetadata::getTagFromName(name, &tag) != 0) return kUnknownTag;
    return tag;
}

void MetaTagWrapper::setUnknownForTest(int32_t index, bool unknown) {
    if (index < 0 || index >= kMaxIndex) return;
    const uint64_t bit = uint64_t{1} << (index % 64);
    if (unknown) {
        gUnknown[index / 64].fetch_or(bit);
    } else {
        gUnknown[index / 64].fetch_and(~bit);
    }
}

int MetaTagWrapper::lookupCount(int32_t index) {
    return index >= 0 && index < kMaxIndex ? gLookups[index].load() : 0;
}

// Clears the counters along with the override bits, so lookupCount() starts from zero again.
void MetaTagWrapper::resetTestOverrides() {
    for (auto& word : gUnknown) word.store(0);
    for (auto& n : gLookups) n.store(0);
}

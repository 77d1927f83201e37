// Lookups in a frame-sized container (300 entries of mixed types) against a
// plain sorted vector, the cheapest lookup a container could offer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "QvMetadata.h"
#include "QvTags.h"

namespace {

constexpr size_t kEntries = 300;

// One container shared by all the benchmarks, with the same tags copied to a sorted vector, so
// both kinds of lookup search for the same keys.
struct Fixture {
    QvMetadata meta;
    std::vector<uint32_t> ids;             // every tag, in random order
    std::vector<const char*> names;        // every registered name, in random order
    std::vector<std::pair<uint32_t, const void*>> baseline;  // sorted by tag

    Fixture() {
        size_t registered = 0;
        const QvTagInfo* table = qvTagTable(&registered);
        // Large enough for the longest entry written below: four elements of 8 bytes take 32.
        const uint8_t payload[64] = {};
        // All registered tags, then unregistered vendor ids of mixed types up to 300.
        for (size_t i = 0; i < registered; ++i) {
            meta.updateRaw(table[i].id, table[i].type, payload, 1 + i % 4);
            ids.push_back(table[i].id);
            names.push_back(table[i].name);
        }
        for (size_t i = registered; i < kEntries; ++i) {
            // The index keeps these ids distinct, ending at 0xC000012B for entry 299, so none
            // replaces another.
            uint32_t id = 0xC0000000u + static_cast<uint32_t>(i);
            meta.updateRaw(id, static_cast<uint8_t>(i % 5), payload, 1 + i % 4);
            ids.push_back(id);
        }
        // Pointers are taken only after the last insertion.
        for (uint32_t id : ids) baseline.emplace_back(id, meta.find(id).data.u8);
        // The binary search in the baseline relies on this order. The shuffles below touch only
        // the query lists.
        std::sort(baseline.begin(), baseline.end());
        // Fixed seeds repeat the same query order in each run, while the shuffling keeps lookups
        // from walking the container in order.
        std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
        std::shuffle(names.begin(), names.end(), std::mt19937(3));
    }
};

Fixture& fixture() {
    // Built on first use, which falls before the caller's timed loop.
    static Fixture f;
    return f;
}

void BM_BaselineSortedVector(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        uint32_t tag = f.ids[i++ % f.ids.size()];
        auto it = std::lower_bound(f.baseline.begin(), f.baseline.end(), tag,
                                   [](const auto& e, uint32_t t) { return e.first < t; });
        // No check for the end is needed, as each queried id was also put in the baseline.
        benchmark::DoNotOptimize(it->second);
    }
}
BENCHMARK(BM_BaselineSortedVector);

void BM_FindById(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        camera_metadata_ro_entry_t e = f.meta.find(f.ids[i++ % f.ids.size()]);
        benchmark::DoNotOptimize(e.data.u8);
    }
}
BENCHMARK(BM_FindById);

void BM_FindByName(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    // Cycles over registered names only, as the vendor ids added by the fixture have none.
    for (auto _ : state) {
        camera_metadata_ro_entry_t e = f.meta.find(f.names[i++ % f.names.size()]);
        benchmark::DoNotOptimize(e.data.u8);
    }
}
BENCHMARK(BM_FindByName);

// This one writes to the shared container, and it is registered last so that in the default order
// the lookups run before it.
void BM_UpdateInt32(benchmark::State& state) {
    Fixture& f = fixture();
    int32_t v = 0;
    for (auto _ : state) {
        ++v;
        // The same tag each time with a new value, so apart from the first call this times
        // overwriting and not inserting.
        benchmark::DoNotOptimize(f.meta.update(ANDROID_SENSOR_SENSITIVITY, &v, 1));
    }
    // Shows whether repeated updates made the container grow.
    state.counters["entries"] = static_cast<double>(f.meta.entryCount());
}
BENCHMARK(BM_UpdateInt32);

}  // namespace

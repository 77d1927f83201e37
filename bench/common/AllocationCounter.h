// Counts the heap allocations the measuring thread makes, and the largest,
// by replacing the global operator new and delete: include it in one source
// file of a benchmark program only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace benchalloc {

// Set around the measured calls only: other threads' allocations (an engine
// start, say) do not count.
inline thread_local bool tCounting = false;
inline std::atomic<uint64_t> gAllocs{0};
inline std::atomic<uint64_t> gLargest{0};

inline void* counted(size_t n) {
    if (tCounting) {
        gAllocs.fetch_add(1, std::memory_order_relaxed);
        uint64_t prev = gLargest.load(std::memory_order_relaxed);
        while (n > prev && !gLargest.compare_exchange_weak(prev, n, std::memory_order_relaxed)) {
        }
    }
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace benchalloc

void* operator new(size_t n) { return benchalloc::counted(n); }
void* operator new[](size_t n) { return benchalloc::counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

// The peak heap of a measurement: the most memory allocated through operator new at any moment
// (the whole process, server libraries included) beyond what was live when it started. Texts
// and buffers that come from malloc directly (BSTRs, zlib's) are not counted.
//
// Include it in exactly one source of a benchmark program: it replaces the global operator new
// and operator delete.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace peakheap {

inline std::atomic<long long> g_live{0}, g_peak{0};

// Starts a measurement: the peak becomes what is live now; returns that.
inline long long Start() {
    g_peak = g_live.load();
    return g_peak;
}
inline double Mb(long long start) { return (g_peak.load() - start) / (1024.0 * 1024.0); }

}  // namespace peakheap

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const long long live = peakheap::g_live += static_cast<long long>(malloc_usable_size(p));
    long long peak = peakheap::g_peak.load();
    while (live > peak && !peakheap::g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
// Never inlined: inlined into a library template, the free() below would meet the operator
// new it pairs with, and the compiler would take the pair for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (!p) return;
    peakheap::g_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

// Counts the heap allocations of a test program, for tests that prove a piece of work allocates
// nothing: the allocations made between two readings of Allocations().
//
// Include it in exactly one source of a test program: it replaces the global operator new and
// operator delete.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace countingnew {

inline std::atomic<long> g_allocations{0};

// Every allocation through operator new since the program started.
inline long Allocations() { return g_allocations.load(); }

}  // namespace countingnew

void* operator new(std::size_t size) {
    ++countingnew::g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

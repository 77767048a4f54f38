// A replacement of the global operator new for tests that fail one allocation after another: a
// test counts what a run needs, then repeats it with each allocation in turn made to fail. Include
// it in one source file of a test binary of its own, since it replaces new for the whole binary.
#pragma once

// Sanitizers bring their own allocator; replacing it there would hide what they check. A test
// that includes this header guards its cases with the same condition.
#if !defined(OVRA_SANITIZE) && !defined(OVRA_FUZZING)
#define OVRA_FAILING_ALLOCATOR 1

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement delete below frees what the replacement new mallocs; GCC cannot see that
// pairing across the inlined standard library code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace failing_allocator {

// Allocations left before one fails; negative means none fails.
inline std::atomic<long> allocations_left{-1};
// Allocations made so far, failed ones included.
inline std::atomic<long> allocations{0};

}  // namespace failing_allocator

void* operator new(std::size_t size) {
    ++failing_allocator::allocations;
    if (failing_allocator::allocations_left.load() >= 0 &&
        failing_allocator::allocations_left.fetch_sub(1) == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// A request that may fail (the sorts' temporary buffers) is left alone: its caller manages
// without the memory.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

#endif

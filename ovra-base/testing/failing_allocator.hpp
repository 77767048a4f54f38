// A replacement of the global operator new for tests that fail one allocation after another: a
// test counts what a run needs, then repeats it with each allocation in turn made to fail. Include
// it in one source file of a test binary of its own, since it replaces new for the whole binary.
//
// Two modes. With `keep_failing` false only the chosen allocation fails, and the ones after it
// succeed again. With `keep_failing` true the chosen one and every one after it fail, as when
// memory has run out for good: then whatever runs while the failure unwinds (destructors above
// all) finds no memory either, and must not need any.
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
// Whether every allocation after the failing one fails too.
inline std::atomic<bool> keep_failing{false};
// Allocations made so far, failed ones included.
inline std::atomic<long> allocations{0};
// Blocks freed so far (a null pointer is not counted).
inline std::atomic<long> releases{0};

// While it lives, the allocation `k` (counted from 0) after its construction fails, and in the
// second mode every one after that too.
class Failing {
public:
    Failing(long k, bool keep) {
        keep_failing = keep;
        allocations_left = k;
    }
    ~Failing() {
        allocations_left = -1;
        keep_failing = false;
    }
    Failing(const Failing&) = delete;
    Failing& operator=(const Failing&) = delete;
};

inline bool fails_now() {
    if (allocations_left.load() < 0) return false;
    if (keep_failing.load()) {
        if (allocations_left.load() == 0) return true;
        --allocations_left;
        return false;
    }
    return allocations_left.fetch_sub(1) == 0;
}

}  // namespace failing_allocator

void* operator new(std::size_t size) {
    ++failing_allocator::allocations;
    if (failing_allocator::fails_now()) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// A request that may fail (the sorts' temporary buffers) is left alone: its caller manages
// without the memory.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    if (p) ++failing_allocator::releases;
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

#endif

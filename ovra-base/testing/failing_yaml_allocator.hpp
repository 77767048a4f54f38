// libyaml's allocation functions for tests that fail one libyaml allocation after another, the
// way failing_allocator.hpp fails the allocations of C++ code: a test counts what a run asks of
// libyaml, then repeats it with each request in turn made to fail.
//
// libyaml allocates only through yaml_malloc, yaml_realloc and yaml_strdup, and its shared library
// calls them through its procedure linkage table, so the definitions below, exported by the test
// executable, take the place of its own for every call. They allocate with the C library's
// functions, as libyaml's own do, so they suit the sanitizer builds too: the sanitizers' allocator
// still serves and checks every block. A test checks that the count grows, which it does only
// while the replacement is in force.
//
// Include this header in one source file of a test binary that links libyaml as a shared library.
#pragma once

#include <yaml.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace failing_yaml_allocator {

// Requests left before one fails; negative means none fails.
inline std::atomic<long> requests_left{-1};
// Whether every request after the failing one fails too.
inline std::atomic<bool> keep_failing{false};
// Requests made so far, failed ones included.
inline std::atomic<long> requests{0};

// While it lives, the request `k` (counted from 0) after its construction fails, and with `keep`
// every one after that too.
class Failing {
public:
    Failing(long k, bool keep) {
        keep_failing = keep;
        requests_left = k;
    }
    ~Failing() {
        requests_left = -1;
        keep_failing = false;
    }
    Failing(const Failing&) = delete;
    Failing& operator=(const Failing&) = delete;
};

inline bool fails_now() {
    ++requests;
    if (requests_left.load() < 0) return false;
    if (keep_failing.load()) {
        if (requests_left.load() == 0) return true;
        --requests_left;
        return false;
    }
    return requests_left.fetch_sub(1) == 0;
}

}  // namespace failing_yaml_allocator

// The signatures of libyaml's internal header.
extern "C" {

__attribute__((visibility("default"))) void* yaml_malloc(size_t size) {
    if (failing_yaml_allocator::fails_now()) return nullptr;
    return std::malloc(size ? size : 1);
}

__attribute__((visibility("default"))) void* yaml_realloc(void* ptr, size_t size) {
    if (failing_yaml_allocator::fails_now()) return nullptr;
    return ptr ? std::realloc(ptr, size ? size : 1) : std::malloc(size ? size : 1);
}

__attribute__((visibility("default"))) void yaml_free(void* ptr) { std::free(ptr); }

__attribute__((visibility("default"))) yaml_char_t* yaml_strdup(const yaml_char_t* str) {
    if (str == nullptr) return nullptr;
    if (failing_yaml_allocator::fails_now()) return nullptr;
    return reinterpret_cast<yaml_char_t*>(strdup(reinterpret_cast<const char*>(str)));
}

}  // extern "C"

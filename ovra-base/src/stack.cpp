// The calling thread's stack bounds, read once per thread.
#include "ovra_base/stack.hpp"

#include <pthread.h>

namespace ovra_base {

namespace {

// 1 until this thread has read its bounds: no stack starts at address 1.
constinit thread_local std::uintptr_t t_base = 1;

std::uintptr_t read_base() noexcept {
    pthread_attr_t attr;
    // For the main thread glibc reads /proc/self/maps and the stack size limit, so this is done
    // once per thread only.
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    std::size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return rc == 0 ? reinterpret_cast<std::uintptr_t>(addr) : 0;
}

}  // namespace

std::uintptr_t stack_base() noexcept {
    if (t_base == 1) [[unlikely]]
        t_base = read_base();
    return t_base;
}

}  // namespace ovra_base

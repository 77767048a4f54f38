// Runs a test body on a thread of its own with a stack of a chosen size, so that a stage that
// recursed past what such a stack holds crashes the test instead of passing on a roomy one.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace small_stack {

// Sanitizers enlarge every frame: tests that want a stack as small as a Python thread's (128 KiB)
// give this factor to the size.
#if defined(OVRA_SANITIZE) || defined(OVRA_FUZZING)
inline constexpr std::size_t kSanitizerFactor = 4;
#else
inline constexpr std::size_t kSanitizerFactor = 1;
#endif

inline void run(std::size_t stack_bytes, const std::function<void()>& fn) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_bytes), 0);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace small_stack

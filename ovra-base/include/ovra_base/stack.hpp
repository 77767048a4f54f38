// Headroom on the calling thread's stack. Every recursive stage has a depth bound that keeps it
// within a default (8 MiB) stack; a thread started with a smaller stack (Python's
// threading.stack_size, a pool with small stacks) could still run out before the bound. Such a
// stage also stops when less than kStackMargin bytes are left below its frame, and gives there
// what it gives at its depth bound. On a default stack the bounds come first, so results there do
// not depend on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovra_base {

// Room kept free below a frame that goes one level deeper: that level, and whatever it calls
// before the next check (an allocation, a whole Markdown region between two levels of block
// components). Sanitizers enlarge every frame and add their own on allocation.
#if defined(OVRA_SANITIZE) || defined(OVRA_FUZZING)
inline constexpr std::size_t kStackMargin = 96 * 1024;
#else
inline constexpr std::size_t kStackMargin = 32 * 1024;
#endif

// The lowest address of the calling thread's stack (its guard page excluded), read from the
// thread's attributes on the first call in each thread and then cached; 0 when they cannot be
// read, and then no frame counts as low.
std::uintptr_t stack_base() noexcept;

// Whether a frame at `frame` has less than kStackMargin bytes of the stack based at `base` left
// below it. A frame outside that stack (a coroutine on a stack of its own) is never low.
constexpr bool stack_low_at(std::uintptr_t frame, std::uintptr_t base) noexcept {
    return frame - base < kStackMargin;
}

// How far a recursion may go below the frame that set up its check before the thread's stack
// bounds are read. Reading them costs a pass over /proc/self/maps on the main thread, which a
// document or tree that never nests deeply should not pay; the margin covers this span.
inline constexpr std::size_t kUncheckedSpan = kStackMargin / 2;

// The stack pointer of the calling frame. Not the address of a local: a sanitizer may keep locals
// on a heap stack of its own.
[[gnu::always_inline]] inline std::uintptr_t stack_pointer() noexcept {
    std::uintptr_t sp;
#if defined(__x86_64__)
    asm volatile("mov %%rsp, %0" : "=r"(sp));
#elif defined(__aarch64__)
    asm volatile("mov %0, sp" : "=r"(sp));
#else
    sp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
    return sp;
}

// The check that a recursive stage makes once per level: one compare of the stack pointer against
// a limit. Until the recursion first passes kUncheckedSpan below where the check was made, the
// limit is that point; past it, the check reads the thread's bounds once and the limit becomes
// the margin above the stack's end.
class StackHeadroom {
public:
    StackHeadroom() noexcept {
        const std::uintptr_t sp = stack_pointer();
        limit_ = sp > kUncheckedSpan ? sp - kUncheckedSpan : 0;
    }

    [[gnu::always_inline]] bool low() const noexcept {
        return stack_pointer() < limit_ && past_limit_is_low();
    }

private:
    bool past_limit_is_low() const noexcept {
        if (!read_) {
            read_ = true;
            base_ = stack_base();
            limit_ = base_ != 0 ? base_ + kStackMargin : 0;
        }
        return stack_low_at(stack_pointer(), base_);
    }

    mutable std::uintptr_t limit_ = 0;
    mutable std::uintptr_t base_ = 0;
    mutable bool read_ = false;
};

// The same check, made at once, where it is made seldom (once per block component, say).
[[gnu::always_inline]] inline bool stack_low() noexcept {
    return stack_low_at(stack_pointer(), stack_base());
}

}  // namespace ovra_base

// The headroom check on the calling thread's stack: where it fires, and that a recursion that
// stops at it survives a small stack.
#include <gtest/gtest.h>

#include <cstdint>

#include "ovra_base/stack.hpp"
#include "small_stack.hpp"

namespace {

using ovra_base::kStackMargin;
using ovra_base::stack_low_at;

// Below the margin is low; the margin itself, and frames outside the stack, are not.
static_assert(stack_low_at(0x10000, 0x10000));
static_assert(stack_low_at(0x10000 + kStackMargin - 1, 0x10000));
static_assert(!stack_low_at(0x10000 + kStackMargin, 0x10000));
static_assert(!stack_low_at(0xFFFF, 0x10000));      // a stack of its own, below this one
static_assert(!stack_low_at(0x7FFF'0000'0000, 0));  // bounds unknown: never low

struct Descent {
    std::size_t levels = 0;
    std::uintptr_t last_frame = 0;
};

// Recurses with about 1 KiB per level until the headroom check fires, as a recursive stage does.
[[gnu::noinline]] void descend(const ovra_base::StackHeadroom& headroom, Descent& d) {
    volatile char frame[1024];
    frame[0] = 1;
    d.last_frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (headroom.low()) return;
    ++d.levels;
    descend(headroom, d);
    frame[1] = frame[0];  // keeps the call from becoming a jump
}

TEST(StackHeadroom, StopsARecursionAtTheMarginOfASmallStack) {
    constexpr std::size_t kStack = 4 * kStackMargin;
    std::uintptr_t base = 0;
    Descent d;
    small_stack::run(kStack, [&] {
        base = ovra_base::stack_base();
        EXPECT_EQ(ovra_base::stack_base(), base);  // read once, then cached
        EXPECT_FALSE(ovra_base::stack_low());
        descend(ovra_base::StackHeadroom(), d);
    });
    ASSERT_NE(base, 0u);
    EXPECT_NE(base, ovra_base::stack_base());  // each thread its own stack
    // It went down most of the way, and stopped in the level that entered the margin, above the
    // end of the stack.
    EXPECT_GT(d.levels * 1024, kStack / 2);
    EXPECT_GT(d.last_frame, base);
    EXPECT_LT(d.last_frame, base + kStackMargin + 2048);
}

TEST(StackHeadroom, TheMainStackIsFarFromLow) {
    const std::uintptr_t base = ovra_base::stack_base();
    ASSERT_NE(base, 0u);
    char probe;
    const auto here = reinterpret_cast<std::uintptr_t>(&probe);
    EXPECT_GT(here, base + kStackMargin);
    EXPECT_FALSE(ovra_base::stack_low());
}

}  // namespace

// Parsing never throws, even when an allocation fails part way through.
#include <atomic>
#include <cstdlib>
#include <new>

#include "math_test_util.hpp"

// Sanitizers bring their own allocator; replacing it there would hide what they check.
#if !defined(OVRA_SANITIZE) && !defined(OVRA_FUZZING)

// The replacement delete below frees what the replacement new mallocs; GCC
// cannot see that pairing across the inlined standard library code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations left before one fails; negative means none fails. Counts down
// also when negative, so that a run can be measured.
std::atomic<long> g_allocations_left{-1};
std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    ++g_allocations;
    if (g_allocations_left.load() >= 0 && g_allocations_left.fetch_sub(1) == 0) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ovra_math::testing;

TEST(OutOfMemory, EveryFailedAllocationGivesTheErrorNode) {
    const std::string formula =
        "\\frac{a}{b} + \\begin{matrix} x & y \\\\ z \\end{matrix} \\text{some longer text} \\unknowncommand";
    g_allocations = 0;
    MathExpr full = ovra_math::parse(formula);
    const long needed = g_allocations.load();  // by the parse alone, not by destroying the tree
    ASSERT_GT(needed, 10);

    const Json oom{{"type", "error"}, {"raw", ""}, {"message", ovra_math::parser::kTooLargeMessage}};
    for (long k = 0; k < needed; ++k) {
        g_allocations_left = k;
        MathExpr tree;
        EXPECT_NO_THROW(tree = ovra_math::parse(formula)) << k;
        g_allocations_left = -1;
        EXPECT_EQ(dict(tree), oom) << "allocation " << k;
    }
}

}  // namespace

#endif

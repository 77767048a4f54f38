// Running out of memory while a formula is parsed reaches the caller as std::bad_alloc: no tree
// comes back in place of the formula that could not be built, and nothing that runs while the
// failure unwinds needs memory.
#include <new>
#include <string>

#include "math_test_util.hpp"

#include "failing_allocator.hpp"

#ifdef OVRA_FAILING_ALLOCATOR

namespace {

using namespace ovra_math::testing;

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(OutOfMemory, EveryFailedAllocationReachesTheCaller) {
    // Commands, environments, fences, scripts and text; and a tree deeper than the teardown takes
    // on the machine stack, which it takes apart without memory of its own.
    const std::string deep = repeat("\\frac{1}{", 100) + "x" + repeat("}", 100);
    const std::string formulas[] = {
        "\\frac{a}{b} + \\begin{matrix} x & y \\\\ z \\end{matrix} \\text{some longer text} "
        "\\unknowncommand \\left( \\sqrt[3]{x_i^2} \\right) \\begin{cases} a & b \\\\ c "
        "\\end{cases} \\begin{align} x &= 1 \\label{l} \\end{align} }",
        deep,
    };
    for (const std::string& formula : formulas) {
        failing_allocator::allocations = 0;
        MathExpr tree = ovra_math::parse(formula);
        const long needed = failing_allocator::allocations.load();
        ASSERT_GT(needed, 10);
        const Json full = dict(tree);
        for (const bool keep : {false, true}) {
            for (long k = 0; k < needed; ++k) {
                bool threw = false;
                {
                    failing_allocator::Failing failing(k, keep);
                    try {
                        (void)ovra_math::parse(formula);  // the tree dies here, memory or not
                    } catch (const std::bad_alloc&) {
                        threw = true;
                    }
                }
                EXPECT_TRUE(threw) << "allocation " << k << " of " << needed << (keep ? " on" : "")
                                   << " failed without a trace";
            }
        }
        EXPECT_EQ(dict(ovra_math::parse(formula)), full);
    }
}

}  // namespace

#endif

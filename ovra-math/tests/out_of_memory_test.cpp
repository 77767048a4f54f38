// Parsing never throws, even when an allocation fails part way through.
#include <new>

#include "math_test_util.hpp"

#include "failing_allocator.hpp"

#ifdef OVRA_FAILING_ALLOCATOR

namespace {

using namespace ovra_math::testing;

TEST(OutOfMemory, EveryFailedAllocationGivesTheErrorNode) {
    const std::string formula =
        "\\frac{a}{b} + \\begin{matrix} x & y \\\\ z \\end{matrix} \\text{some longer text} "
        "\\unknowncommand";
    failing_allocator::allocations = 0;
    MathExpr full = ovra_math::parse(formula);
    const long needed =
        failing_allocator::allocations.load();  // by the parse alone, not by destroying the tree
    ASSERT_GT(needed, 10);

    const Json oom{
        {"type", "error"}, {"raw", ""}, {"message", ovra_math::parser::kTooLargeMessage}};
    for (long k = 0; k < needed; ++k) {
        failing_allocator::allocations_left = k;
        MathExpr tree;
        EXPECT_NO_THROW(tree = ovra_math::parse(formula)) << k;
        failing_allocator::allocations_left = -1;
        EXPECT_EQ(dict(tree), oom) << "allocation " << k;
    }
}

}  // namespace

#endif

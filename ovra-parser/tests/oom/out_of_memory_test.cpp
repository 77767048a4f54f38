// Running out of memory anywhere in a parse reaches the caller as std::bad_alloc: no tree comes
// back without the nodes, frontmatter, attribute values or formulas that could not be built, and
// nothing that runs while the failure unwinds needs memory.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "ovra_parser/parser.hpp"

#include "failing_allocator.hpp"

#ifdef OVRA_FAILING_ALLOCATOR

namespace {

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Every stage of the parser: the YAML and JSON readers with nested values, inline and display
// formulas, and a tree deeper than its teardown takes on the machine stack.
const std::string kDocument =
    "---\ntitle: A\nmeta:\n  tags: [a, {b: [1, 2]}]\n  base: &b {x: 1}\n  more:\n    <<: *b\n---\n"
    "# Heading {#h} $x^2$\n\n"
    "<Card data={{{\"a\": [1, {\"b\": [2, 3]}], \"c\": {\"d\": \"e\"}}}} n={3}>\n"
    "Body with [@doe, p. 4] and {@fig:1}.\n</Card>\n\n"
    "<Bad data={{{\"a\": [1, {\"b\": }}}/>\n\n"
    "| a | b |\n|---|---|\n| 1 | <Badge v='x' list={{[[1], {\"k\": []}]}}/> |\n\n"
    "- [x] task {$user.name}\n- ```sh\n  echo\n  ```\n\n"
    "$$ (eq:1)\n\\frac{a}{b} + \\begin{matrix} x & y \\\\ z \\end{matrix}\n$$\n\n"
    "Text <Tip>inline</Tip> and `code`{.py} [^1] $\\sqrt{\\left( x_i \\right)}$.\n\n"
    "[^1]: Note.\n\n" +
    repeat(">", 80) + " deep\n" + repeat(">", 80) + "\n" + repeat(">", 80) + " and wide\n";

TEST(OutOfMemory, EveryFailedAllocationReachesTheCaller) {
    failing_allocator::allocations = 0;
    const long needed = [] {
        const ovra_ast::Root full = ovra_parser::parse(kDocument);
        const long n = failing_allocator::allocations.load();
        EXPECT_TRUE(full.frontmatter.has_value());
        EXPECT_GE(full.children.size(), 8u);
        return n;
    }();
    ASSERT_GT(needed, 50);

    for (const bool keep : {false, true}) {
        for (long k = 0; k < needed; ++k) {
            bool threw = false;
            {
                failing_allocator::Failing failing(k, keep);
                try {
                    (void)ovra_parser::parse(kDocument);  // the tree dies here, memory or not
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            }
            EXPECT_TRUE(threw) << "allocation " << k << " of " << needed << (keep ? " on" : "")
                               << " failed without a trace";
        }
    }
}

}  // namespace

#endif

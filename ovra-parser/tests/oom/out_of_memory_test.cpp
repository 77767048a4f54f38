// Running out of memory anywhere in a parse reaches the caller as std::bad_alloc: no tree comes
// back without the nodes, frontmatter or attribute values that could not be built.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "ovra_parser/parser.hpp"

#include "failing_allocator.hpp"

#ifdef OVRA_FAILING_ALLOCATOR

namespace {

// Every stage of the parser, the YAML and JSON readers included. Formulas are left out, whose
// parser turns a failed allocation into an error node of its own, and so are JSON values with
// members: the JSON library allocates while it destroys those, where a failure cannot be thrown.
const std::string kDocument =
    "---\nA title\n---\n"
    "# Heading {#h}\n\n"
    "<Card data={{[]}} n={3}>\nBody with [@doe, p. 4] and {@fig:1}.\n</Card>\n\n"
    "| a | b |\n|---|---|\n| 1 | <Badge v='x'/> |\n\n"
    "- [x] task {$user.name}\n- ```sh\n  echo\n  ```\n\n"
    "Text <Tip>inline</Tip> and `code`{.py} [^1].\n\n[^1]: Note.\n";

TEST(OutOfMemory, EveryFailedAllocationReachesTheCaller) {
    failing_allocator::allocations = 0;
    const ovra_ast::Root full = ovra_parser::parse(kDocument);
    const long needed = failing_allocator::allocations.load();
    ASSERT_GT(needed, 50);
    ASSERT_TRUE(full.frontmatter.has_value());
    ASSERT_GE(full.children.size(), 5u);

    for (long k = 0; k < needed; ++k) {
        failing_allocator::allocations_left = k;
        bool threw = false;
        try {
            (void)ovra_parser::parse(kDocument);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        failing_allocator::allocations_left = -1;
        EXPECT_TRUE(threw) << "allocation " << k << " of " << needed << " failed without a trace";
    }
}

}  // namespace

#endif

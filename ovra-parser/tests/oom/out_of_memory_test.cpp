// Running out of memory anywhere in a parse reaches the caller as std::bad_alloc: no tree comes
// back without the nodes, frontmatter or attribute values that could not be built.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "ovra_parser/parser.hpp"

// Sanitizers bring their own allocator; replacing it there would hide what they check.
#if !defined(OVRA_SANITIZE) && !defined(OVRA_FUZZING)

// The replacement delete below frees what the replacement new mallocs; GCC cannot see that
// pairing across the inlined standard library code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations left before one fails; negative means none fails.
std::atomic<long> g_allocations_left{-1};
std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    ++g_allocations;
    if (g_allocations_left.load() >= 0 && g_allocations_left.fetch_sub(1) == 0) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// A request that may fail (the sorts' temporary buffers) is left alone: its caller manages
// without the memory.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
    g_allocations = 0;
    const ovra_ast::Root full = ovra_parser::parse(kDocument);
    const long needed = g_allocations.load();
    ASSERT_GT(needed, 50);
    ASSERT_TRUE(full.frontmatter.has_value());
    ASSERT_GE(full.children.size(), 5u);

    for (long k = 0; k < needed; ++k) {
        g_allocations_left = k;
        bool threw = false;
        try {
            (void)ovra_parser::parse(kDocument);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        g_allocations_left = -1;
        EXPECT_TRUE(threw) << "allocation " << k << " of " << needed << " failed without a trace";
    }
}

}  // namespace

#endif

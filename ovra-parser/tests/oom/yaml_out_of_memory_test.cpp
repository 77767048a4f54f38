// libyaml running out of memory, at any of its allocations, ends the parse with std::bad_alloc,
// as every other failed allocation does: it never passes for a frontmatter that is not valid YAML.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "ovra_parser/parser.hpp"

#include "failing_yaml_allocator.hpp"

namespace {

// A frontmatter that only libyaml reads (anchors, aliases, block and quoted scalars with escapes,
// flow collections, a tag), so that its parser, scanner and tag handling all allocate.
const std::string kDocument =
    "---\n"
    "title: &t \"A \\\"quoted\\\" title\"\n"
    "again: *t\n"
    "list:\n"
    "  - {a: 1, b: [x, y]}\n"
    "  - !!str 12\n"
    "text: |\n"
    "  block\n"
    "  scalar\n"
    "---\n"
    "# Body\n";

TEST(YamlOutOfMemory, EveryFailedLibyamlAllocationReachesTheCaller) {
    failing_yaml_allocator::requests = 0;
    const ovra_ast::Root full = ovra_parser::parse(kDocument);
    const long needed = failing_yaml_allocator::requests.load();
    ASSERT_TRUE(full.frontmatter.has_value());
    EXPECT_EQ(full.frontmatter->at("again"), "A \"quoted\" title");
    // Zero would mean that libyaml's own allocation functions still serve it.
    ASSERT_GT(needed, 10) << "libyaml's allocations do not reach the test's replacement";

    for (const bool keep : {false, true}) {
        for (long k = 0; k < needed; ++k) {
            std::string outcome = "threw std::bad_alloc";
            {
                failing_yaml_allocator::Failing failing(k, keep);
                try {
                    const ovra_ast::Root root = ovra_parser::parse(kDocument);
                    outcome = root.frontmatter ? "returned the frontmatter"
                                               : "returned without frontmatter";
                } catch (const std::bad_alloc&) {}
            }
            EXPECT_EQ(outcome, "threw std::bad_alloc")
                << "libyaml allocation " << k << " of " << needed << (keep ? " on" : "");
        }
    }
    // Nothing of the failed calls stays behind.
    const ovra_ast::Root again = ovra_parser::parse(kDocument);
    ASSERT_TRUE(again.frontmatter.has_value());
    EXPECT_EQ(*again.frontmatter, *full.frontmatter);
}

}  // namespace

// Running out of memory anywhere in a parse reaches the caller as std::bad_alloc: no tree comes
// back without the nodes, frontmatter, attribute values or formulas that could not be built, and
// nothing that runs while the failure unwinds needs memory.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "ovra_math/parser.hpp"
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

using ovra_ast::Json;
using ovra_ast::Node;
using ovra_ast::NodeKind;

// A JSON value `depth` levels deep, arrays and objects in turn, with members beside the way down.
Json deep_json(int depth) {
    Json v = "leaf";
    for (int i = 0; i < depth; ++i) {
        Json outer = i % 2 ? Json::array() : Json::object();
        if (i % 2) {
            outer.push_back(Json::array({1, Json::object({{"k", "v"}})}));
            outer.push_back(std::move(v));
            outer.push_back("x");
        } else {
            outer["a"] = Json::array({1, 2});
            outer["m"] = std::move(v);
            outer["z"] = Json::object({{"k", Json::array()}});
        }
        v = std::move(outer);
    }
    return v;
}

// A document tree `depth` levels deep: components, block quotes and links in turn, each with a
// text and a formula beside the way down, and JSON values of their own in the attributes.
ovra_ast::Root deep_root(int depth) {
    ovra_ast::Root root;
    root.frontmatter = deep_json(depth);
    Node n = Node::text("leaf", {});
    for (int i = 0; i < depth; ++i) {
        std::vector<Node> kids;
        kids.push_back(Node::text("t", {}));
        kids.push_back(std::move(n));
        kids.push_back(Node(ovra_ast::MathNode{"x", ovra_math::parse("\\frac{a}{b_1}"), {}}));
        switch (i % 3) {
            case 0: {
                ovra_ast::ComponentNode c;
                c.name = "C";
                c.children = std::move(kids);
                c.attributes.push_back(ovra_ast::AttributeNode{
                    "data", ovra_ast::AttributeValue::object(deep_json(i % 50)), {}});
                n = Node(std::move(c));
                break;
            }
            case 1: n = Node::block(NodeKind::Blockquote, std::move(kids), {}); break;
            default: {
                ovra_ast::LinkNode link;
                link.children = std::move(kids);
                n = Node(std::move(link));
            }
        }
    }
    root.children.push_back(std::move(n));
    return root;
}

// Destroying a tree of any depth frees all of it and allocates nothing, also when no memory is
// left at all: it may happen while a failure unwinds.
TEST(OutOfMemory, TakingATreeApartNeedsNoMemory) {
    for (int depth : {3, 64, 65, 300, 20000}) {
        const long live = failing_allocator::allocations - failing_allocator::releases;
        std::optional<ovra_ast::Root> root = deep_root(depth);
        {
            failing_allocator::Failing failing(0, true);
            root.reset();
        }
        EXPECT_EQ(failing_allocator::allocations - failing_allocator::releases, live)
            << "depth " << depth;
    }
}

}  // namespace

#endif

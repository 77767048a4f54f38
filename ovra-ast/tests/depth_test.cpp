// Deep trees: building, writing, printing and destroying never recurse; reading stops at its
// documented bound with a clear text instead of exhausting the stack.
#include <gtest/gtest.h>

#include "ovra_ast/dict.hpp"
#include "small_stack.hpp"
#include "timing.hpp"

using namespace ovra_ast;

namespace {

constexpr int kDeep = 100000;

Node nested_blockquotes(int depth) {
    Node n = Node::text("leaf", {});
    for (int i = 0; i < depth; ++i) {
        std::vector<Node> kids;
        kids.push_back(std::move(n));
        n = Node::block(i % 2 ? NodeKind::Blockquote : NodeKind::ListItem, std::move(kids), {});
    }
    return n;
}

MathExpr nested_math(int depth) {
    MathExpr e = MathExpr::Ident{"x"};
    for (int i = 0; i < depth; ++i) {
        switch (i % 4) {
            case 0: e = MathExpr::Overline{box(std::move(e))}; break;
            case 1: {
                MathExpr::Row row;
                row.children.push_back(std::move(e));
                e = std::move(row);
                break;
            }
            case 2: {
                MathExpr::Cases c;
                c.rows.push_back(CaseRow{MathExpr::Ident{"y"}, std::move(e)});
                e = std::move(c);
                break;
            }
            default:
                e = MathExpr::Frac{box(std::move(e)), box(MathExpr::Number{"1"}), FracStyle::Auto};
        }
    }
    return e;
}

TEST(Depth, DocumentTreeNestedDeep) {
    Root root;
    root.children.push_back(nested_blockquotes(kDeep));
    Json written = write_root(root);
    EXPECT_GT(json_depth(written), static_cast<std::size_t>(2 * kDeep));
    EXPECT_FALSE(to_compact_json(written).empty());
    auto back = read_root(written);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error(), kRecursionLimitError);
    // the single node writes the same way
    EXPECT_EQ(read_node(write_node(root.children[0])).error(), kRecursionLimitError);
}

TEST(Depth, MathTreeNestedDeep) {
    MathExpr e = nested_math(kDeep);
    Json written = write_math(e);
    EXPECT_GE(json_depth(written), static_cast<std::size_t>(kDeep));
    auto back = read_math(written);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error(), kRecursionLimitError);

    Root root;
    root.children.push_back(Node(MathDisplayNode{"x", std::move(e), std::nullopt, {}}));
    Json doc = write_root(root);
    EXPECT_EQ(read_root(doc).error(), kRecursionLimitError);
}

TEST(Depth, DeepMathInsideDeepDocumentIsDestroyed) {
    Node n = Node(MathNode{"x", nested_math(kDeep), {}});
    for (int i = 0; i < kDeep; ++i) {
        ComponentNode c;
        c.name = "Box";
        c.children.push_back(std::move(n));
        n = Node(std::move(c));
    }
    // destroyed at scope end; a recursive teardown would overflow the stack here
}

// Exactly at the bound the tree still reads; one level more and it does not.
TEST(Depth, BoundIsExact) {
    // JSON levels: root object 1, its children array 2, node 3, children 4, ...
    // A chain of L nodes ends with an empty children array at level 2L + 2.
    const int max_levels = static_cast<int>((kMaxReadDepth - 2) / 2);
    for (int levels : {max_levels, max_levels + 1}) {
        Root root;
        Node chain = Node::block(NodeKind::Paragraph, {}, {});
        for (int i = 1; i < levels; ++i) {
            std::vector<Node> kids;
            kids.push_back(std::move(chain));
            chain = Node::block(NodeKind::Blockquote, std::move(kids), {});
        }
        root.children.push_back(std::move(chain));
        auto back = read_root(write_root(root));
        if (levels == max_levels) {
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(write_root(*back), write_root(root));
        } else {
            ASSERT_FALSE(back);
            EXPECT_EQ(back.error(), kRecursionLimitError);
        }
    }
    for (int levels : {static_cast<int>(kMaxReadDepth), static_cast<int>(kMaxReadDepth) + 1}) {
        MathExpr e = MathExpr::Ident{"x"};
        for (int i = 1; i < levels; ++i) e = MathExpr::Sqrt{nullptr, box(std::move(e))};
        auto back = read_math(write_math(e));
        EXPECT_EQ(back.has_value(), levels == static_cast<int>(kMaxReadDepth)) << levels;
    }
}

// On a thread whose stack runs low before the bound, reading fails there with the text of the
// bound; a shallow tree still reads.
TEST(Depth, SmallStackFailsAsTheBound) {
    auto chain = [](int levels) {
        Root root;
        Node n = Node::block(NodeKind::Paragraph, {}, {});
        for (int i = 1; i < levels; ++i) {
            std::vector<Node> kids;
            kids.push_back(std::move(n));
            n = Node::block(NodeKind::Blockquote, std::move(kids), {});
        }
        root.children.push_back(std::move(n));
        return write_root(root);
    };
    const Json deep = chain(static_cast<int>((kMaxReadDepth - 2) / 2));
    const Json shallow = chain(20);
    ASSERT_TRUE(read_root(deep));
    small_stack::run(small_stack::kSanitizerFactor * 128 * 1024, [&] {
        const auto back = read_root(deep);
        ASSERT_FALSE(back);
        EXPECT_EQ(back.error(), kRecursionLimitError);
        EXPECT_TRUE(read_root(shallow));
    });
}

// The costliest levels per stack frame (components holding components, fractions in numerators)
// still read at the bound.
TEST(Depth, WorstCaseChainsAtTheBound) {
    const int levels = static_cast<int>((kMaxReadDepth - 2) / 2);
    Root root;
    Node chain = Node::text("x", {});
    for (int i = 1; i < levels; ++i) {
        ComponentNode c;
        c.name = "C";
        c.attributes.push_back(AttributeNode{"a", AttributeValue::string("v"), {}});
        c.children.push_back(std::move(chain));
        chain = Node(std::move(c));
    }
    root.children.push_back(std::move(chain));
    auto doc = read_root(write_root(root));
    EXPECT_TRUE(doc) << doc.error();

    MathExpr e = MathExpr::Ident{"x"};
    for (int i = 1; i < static_cast<int>(kMaxReadDepth); ++i)
        e = MathExpr::Frac{box(std::move(e)), box(MathExpr::Number{"2"}), FracStyle::Display};
    auto math = read_math(write_math(e));
    EXPECT_TRUE(math) << math.error();
}

// JSON values taken over unchanged are not part of the tree's nesting.
TEST(Depth, DeepFrontmatterAndAttributeValues) {
    Json deep = Json::array();
    Json* cur = &deep;
    for (int i = 0; i < kDeep; ++i) {
        cur->push_back(Json::array());
        cur = &(*cur)[0];
    }
    Root root;
    root.frontmatter = copy_json(deep);
    ComponentNode c;
    c.name = "A";
    c.attributes.push_back(AttributeNode{"a", AttributeValue::array(copy_json(deep)), {}});
    c.attributes.push_back(
        AttributeNode{"o", AttributeValue::object(Json::object({{"k", copy_json(deep)}})), {}});
    root.children.push_back(Node(std::move(c)));
    Json written = write_root(root);
    auto back = read_root(written);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(json_depth(*back->frontmatter), static_cast<std::size_t>(kDeep + 1));
    EXPECT_EQ(to_compact_json(write_root(*back)), to_compact_json(written));
}

// Writing, reading and destroying grow linearly with the tree, wide or deep.
TEST(DepthTiming, TimeGrowsLinearly) {
    auto run = [](int n) {
        return timing::seconds([n] {
            Root root;
            for (int i = 0; i < n; ++i) {
                std::vector<Node> kids;
                kids.push_back(Node::text("t", {}));
                root.children.push_back(Node::block(NodeKind::Paragraph, std::move(kids), {}));
            }
            root.children.push_back(nested_blockquotes(n));
            Json j = write_root(root);
            root.children.pop_back();
            auto back = read_root(write_root(root));
            ASSERT_TRUE(back);
            MathExpr e = nested_math(n);
            Json m = write_math(e);
            (void)to_compact_json(m);
        });
    };
    run(1000);  // warm up
    EXPECT_TRUE(timing::scales_linearly(10000, run));
}

}  // namespace

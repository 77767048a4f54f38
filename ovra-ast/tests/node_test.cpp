// Node's accessors and ownership: every kind's record reads and writes the same way whether the
// node keeps it inline or on the heap, moved-from nodes stay usable, and teardown handles trees
// of every shape.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ovra_ast/ast.hpp"
#include "ovra_ast/fields.hpp"

using namespace ovra_ast;

namespace {

Position pos(std::uint64_t a) { return Position{{1, a + 1, a}, {1, a + 2, a + 1}}; }

Node text_child(const char* s) { return Node::text(s, pos(9)); }

// One node of every record type, each with a position and, where it has one, one child.
std::vector<Node> one_of_each() {
    std::vector<Node> out;
    out.emplace_back(TextNode{"t", pos(0)});
    out.emplace_back(CodeInlineNode{"c", "js", pos(1)});
    CodeBlockNode cb;
    cb.value = "code";
    cb.caption = "cap";
    cb.position = pos(2);
    out.emplace_back(std::move(cb));
    StandardBlockNode sb;
    sb.id = "h";
    sb.children.push_back(text_child("x"));
    sb.position = pos(3);
    out.emplace_back(NodeKind::Heading, std::move(sb));
    LinkNode link{"/u", "title", {}, pos(4)};
    link.children.push_back(text_child("x"));
    out.emplace_back(std::move(link));
    ImageNode img{"/i.png", std::nullopt, "alt", {}, pos(5)};
    img.children.push_back(text_child("x"));
    out.emplace_back(std::move(img));
    FootnoteNode fn{"1", {}, pos(6)};
    fn.children.push_back(text_child("x"));
    out.emplace_back(NodeKind::FootnoteDefinition, std::move(fn));
    out.emplace_back(MathNode{"x", MathExpr::Ident{"x"}, pos(7)});
    out.emplace_back(MathDisplayNode{"y", MathExpr::Ident{"y"}, "eq", pos(8)});
    out.emplace_back(CitationNode{{CitationKey{"k", std::nullopt, "p. 1"}}, pos(9)});
    out.emplace_back(CrossRefNode{"sec", pos(10)});
    ComponentNode comp;
    comp.name = "Box";
    comp.attributes.push_back(AttributeNode{"a", AttributeValue::string("v"), {}});
    comp.children.push_back(text_child("x"));
    comp.position = pos(11);
    out.emplace_back(std::move(comp));
    out.emplace_back(VariableNode{"a.b", pos(12)});
    out.emplace_back(ErrorNode{"bad", "raw", pos(13)});
    return out;
}

// The first text field of the record, through the typed accessor for its type.
template <class R>
std::string first_text(const R& r) {
    if constexpr (requires { r.value; })
        return r.value;
    else if constexpr (requires { r.url; })
        return r.url;
    else if constexpr (requires { r.raw; })
        return r.raw;
    else if constexpr (requires { r.label; })
        return r.label;
    else if constexpr (requires { r.keys; })
        return r.keys.at(0).id;
    else if constexpr (requires { r.target; })
        return r.target;
    else if constexpr (requires { r.name; })
        return r.name;
    else if constexpr (requires { r.path; })
        return r.path;
    else if constexpr (requires { r.message; })
        return r.message;
    else
        return *r.id;
}

}  // namespace

TEST(Node, AccessorsAgreeForEveryRecord) {
    const std::vector<std::string> texts = {"t", "c", "code", "h",   "/u",  "/i.png", "1",
                                            "x", "y", "k",    "sec", "Box", "a.b",    "bad"};
    std::vector<Node> nodes = one_of_each();
    ASSERT_EQ(nodes.size(), texts.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        const Node& cn = n;
        SCOPED_TRACE(std::string(n.kind_name()));
        EXPECT_EQ(cn.position(), pos(i));
        EXPECT_EQ(n.children() != nullptr, kind_has_children(n.kind));
        if (const auto* kids = cn.children()) {
            ASSERT_EQ(kids->size(), 1u);
            EXPECT_EQ((*kids)[0].as<TextNode>().value, "x");
        }
        // visit hands out the record, and the typed accessors the same object
        n.visit([&](auto& r) {
            using R = std::remove_cvref_t<decltype(r)>;
            EXPECT_TRUE(cn.holds<R>());
            EXPECT_EQ(n.get_if<R>(), &r);
            EXPECT_EQ(cn.get_if<R>(), &r);
            EXPECT_EQ(&cn.as<R>(), &r);
            EXPECT_EQ(&r.position, &n.position());
            EXPECT_EQ(first_text(r), texts[i]);
            EXPECT_EQ(cn.get_if<CrossRefNode>() != nullptr, (std::is_same_v<R, CrossRefNode>));
        });
        // writes through one accessor show through the others, also after the node moved
        n.position().start.offset = 100 + i;
        Node moved = std::move(n);
        EXPECT_EQ(moved.position().start.offset, 100 + i);
        EXPECT_EQ(moved.kind, cn.kind);
    }
    // LinkNode is one of the records held apart from the node: the node stays small
    EXPECT_LE(sizeof(Node), 128u);
    EXPECT_THROW((void)nodes[0].as<LinkNode>(), std::bad_variant_access);
}

// A node that was moved from reads as an empty record of its kind and can be refilled or reused.
TEST(Node, MovedFromNodesStayUsable) {
    std::vector<Node> nodes = one_of_each();
    for (Node& n : nodes) {
        SCOPED_TRACE(std::string(n.kind_name()));
        Node taken = std::move(n);
        const Node& cn = n;
        EXPECT_EQ(cn.kind, taken.kind);
        if (const auto* kids = cn.children()) {
            EXPECT_TRUE(kids->empty());
        }
        (void)cn.position();
        n.visit([](auto& r) { r.position = pos(42); });
        EXPECT_EQ(cn.position(), pos(42));
        if (auto* kids = n.children()) {
            kids->push_back(text_child("again"));
            EXPECT_EQ(cn.children()->size(), 1u);
        }
        // assignment over a node with a subtree, and back
        n = std::move(taken);
        EXPECT_NE(n.position(), pos(42));
        taken = std::move(n);
    }
    Node link(LinkNode{"/u", std::nullopt, {}, {}});
    Node other = std::move(link);
    link.as<LinkNode>().url = "/v";
    EXPECT_EQ(std::as_const(link).as<LinkNode>().url, "/v");
    EXPECT_EQ(other.as<LinkNode>().url, "/u");
}

// Teardown takes trees apart partly on the stack and partly through a worklist; every shape
// around the switch between the two, through inline and boxed records, is freed exactly once
// (the sanitizer build checks that).
TEST(Node, TeardownOfEveryShape) {
    using Make = std::function<Node(std::vector<Node>)>;
    const std::vector<Make> parents = {
        [](std::vector<Node> kids) {
            return Node::block(NodeKind::Blockquote, std::move(kids), {});
        },
        [](std::vector<Node> kids) {
            return Node(LinkNode{"/u", std::nullopt, std::move(kids), {}});
        },
        [](std::vector<Node> kids) {
            ComponentNode c;
            c.children = std::move(kids);
            return Node(std::move(c));
        },
        [](std::vector<Node> kids) {
            return Node(NodeKind::FootnoteDefinition, FootnoteNode{"1", std::move(kids), {}});
        },
    };
    for (int depth : {0, 1, 2, 63, 64, 65, 66, 130, 1000}) {
        for (int siblings : {0, 1, 3}) {
            Node n = text_child("leaf");
            for (int level = 0; level < depth; ++level) {
                std::vector<Node> kids;
                for (int s = 0; s < siblings; ++s) {
                    kids.push_back(text_child("s"));
                    std::vector<Node> one;
                    one.push_back(text_child("t"));
                    kids.push_back(parents[(level + s) % parents.size()](std::move(one)));
                }
                kids.push_back(std::move(n));
                n = parents[level % parents.size()](std::move(kids));
            }
            // a moved-from parent among the siblings, then everything dies at scope end
            std::vector<Node> top;
            top.push_back(std::move(n));
            Node husk = std::move(top.back());
            top.push_back(Node::block(NodeKind::Paragraph, {}, {}));
        }
    }
}

// Every kind of the kind table, from its record's default values: the node has a children list
// exactly when its kind has children, and a chain of such nodes far deeper than the stack could
// take apart by recursion tears down.
TEST(Node, EveryKindOfTheTable) {
    constexpr int kChain = 100000;
    std::size_t with_children = 0;
    for (std::size_t i = 0; i < kNodeKindCount; ++i) {
        const auto k = static_cast<NodeKind>(i);
        SCOPED_TRACE(std::string(node_kind_name(k)));
        fields::with_record_type(k, [&](auto type) {
            using R = typename decltype(type)::type;
            Node n(k, R{});
            EXPECT_EQ(n.kind, k);
            EXPECT_TRUE(n.holds<R>());
            ASSERT_EQ(n.children() != nullptr, kind_has_children(k));
            if (!kind_has_children(k)) return;
            ++with_children;
            for (int level = 0; level < kChain; ++level) {
                Node up(k, R{});
                up.children()->push_back(std::move(n));
                n = std::move(up);
            }
        });
    }
    EXPECT_EQ(with_children, 21u);
}

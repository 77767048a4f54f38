// GitHub references: the scanner of one text and the rewrite of text nodes around its links.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entered_kinds.hpp"
#include "ovra_github/github.hpp"
#include "timing.hpp"

using namespace ovra_ast;
using ovra_github::find_references;
using ovra_github::GithubReferences;
using ovra_github::Reference;
using ovra_github::ReferenceKind;
using ovra_github::transform_nodes;

namespace {

constexpr auto I = ReferenceKind::Issue;
constexpr auto M = ReferenceKind::Mention;
constexpr auto C = ReferenceKind::Commit;

Position pos(std::uint64_t line, std::uint64_t column, std::uint64_t offset, std::uint64_t len) {
    return Position{Point{line, column, offset}, Point{line, column + len, offset + len}};
}

template <class... Kids>
std::vector<Node> list(Kids&&... kids) {
    std::vector<Node> v;
    (v.push_back(std::forward<Kids>(kids)), ...);
    return v;
}

Node text(std::string s, Position p = pos(1, 1, 0, 0)) { return Node::text(std::move(s), p); }
Node block(NodeKind k, std::vector<Node> kids) {
    return Node::block(k, std::move(kids), pos(1, 1, 0, 0));
}

// A compact rendering of a node list: text as its value, links as [label](url), other nodes by
// kind with their children in braces.
std::string render(const std::vector<Node>& nodes) {
    std::string out;
    for (const Node& n : nodes) {
        if (!out.empty()) out += "|";
        if (auto* t = n.get_if<TextNode>()) {
            out += t->value;
        } else if (auto* l = n.get_if<LinkNode>()) {
            out += "[" + render(l->children) + "](" + l->url + ")";
        } else {
            out += std::string(n.kind_name());
            if (auto* kids = n.children()) out += "{" + render(*kids) + "}";
        }
    }
    return out;
}

std::string linked(std::string value, const std::string& repo = "o/r") {
    auto nodes = list(text(std::move(value)));
    transform_nodes(nodes, repo, "https://github.com");
    return render(nodes);
}

}  // namespace

namespace ovra_github {
void PrintTo(const Reference& r, std::ostream* os) {
    *os << "{" << r.value << ", " << r.start << ", " << r.end << ", " << int(r.kind) << "}";
}
}  // namespace ovra_github

TEST(GithubScanner, Cases) {
    struct Case {
        std::string text;
        std::vector<Reference> refs;
    };
    const std::string hash40 = "0123456789abcdef0123456789abcdef01234567";
    const std::vector<Case> cases = {
        {"See #12.", {{"12", 4, 7, I}}},
        {"See #12abc", {{"12", 4, 7, I}}},
        {"#1", {{"1", 0, 2, I}}},
        {"issue#12", {}},
        {"a#1", {}},
        {"9#1", {}},
        {"See ##12", {}},
        {"See #12#34", {{"12", 4, 7, I}}},
        {"_#12", {{"12", 1, 4, I}}},
        {"(#12)", {{"12", 1, 4, I}}},
        {"# 12", {}},
        {"\xC3\xA9#5", {{"5", 2, 4, I}}},  // a non-ASCII byte is no letter
        {"Thanks @dev-team_!", {{"dev-team_", 7, 17, M}}},
        {"@name", {{"name", 0, 5, M}}},
        {"(@name)", {}},
        {"a@b", {}},
        {"x\t@a \n@b\f@c\r@d", {{"a", 2, 4, M}, {"b", 6, 8, M}, {"c", 9, 11, M}, {"d", 12, 14, M}}},
        {"x\v@a", {}},  // vertical tab does not admit a mention
        {"@ x", {}},
        {"@@x", {}},
        {"a1b2c3d", {{"a1b2c3d", 0, 7, C}}},
        {"a1b2c3", {}},
        {"12345678", {}},
        {"a1b2c3dg", {}},
        {hash40, {{hash40, 0, 40, C}}},
        {hash40 + "a", {}},
        {"x " + hash40 + ".", {{hash40, 2, 42, C}}},
        {"defaced", {{"defaced", 0, 7, C}}},
        {"x1b2c3d4e", {}},
        {"ABCDEF1", {{"ABCDEF1", 0, 7, C}}},
        {"abcdef1-x", {{"abcdef1", 0, 7, C}}},  // a non-letter after the run is fine
        {"abcdef12345", {{"abcdef12345", 0, 11, C}}},
        // After a failed run the scan resumes past the byte that stopped it.
        {"abc#12", {}},
        {"abcdefg#12 #3", {{"3", 11, 13, I}}},
        {"abcdef1#12 #3", {{"abcdef1", 0, 7, C}, {"3", 11, 13, I}}},
        {"#12 @me deadbeef", {{"12", 0, 3, I}, {"me", 4, 7, M}, {"deadbeef", 8, 16, C}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(find_references(c.text), c.refs) << c.text;
}

// A numeric character reference stands for one character as written: no reference begins
// inside it, and the text after it is scanned as usual.
TEST(GithubScanner, CharacterReferences) {
    struct Case {
        std::string text;
        std::vector<Reference> refs;
    };
    const std::vector<Case> cases = {
        {"See &#35;12", {}},
        {"&#35;", {}},
        {"&#1234567; #8", {{"8", 11, 13, I}}},
        {"&#x23;12 &#X23;1 &#xABCDEF; &#Xabcdef;", {}},
        {"&#x1F600;abcdef1", {{"abcdef1", 9, 16, C}}},
        {"&#35; #12", {{"12", 6, 9, I}}},
        {"&#35;@me &#35; @me", {{"me", 15, 18, M}}},
        // Not character references: the "#" is read as always.
        {"&#12", {{"12", 1, 4, I}}},                // no ';'
        {"&#12345678;", {{"12345678", 1, 10, I}}},  // more digits than a reference holds
        {"&#x;", {}},
        {"& #12;", {{"12", 2, 5, I}}},
        {"a&#35;", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(find_references(c.text), c.refs) << c.text;
}

TEST(GithubRewrite, LinksAndPieces) {
    const std::string hash40 = "0123456789abcdef0123456789abcdef01234567";
    EXPECT_EQ(linked("See #12."), "See |[#12](https://github.com/o/r/issues/12)|.");
    EXPECT_EQ(linked("See #12abc"), "See |[#12](https://github.com/o/r/issues/12)|abc");
    EXPECT_EQ(linked("Thanks @dev-team_!"), "Thanks |[@dev-team_](https://github.com/dev-team_)|!");
    EXPECT_EQ(linked("a1b2c3d"), "[a1b2c3d](https://github.com/o/r/commit/a1b2c3d)");
    EXPECT_EQ(linked("fix " + hash40),
              "fix |[0123456](https://github.com/o/r/commit/" + hash40 + ")");
    EXPECT_EQ(linked("#1#2 @a"),
              "[#1](https://github.com/o/r/issues/1)|#2 |[@a](https://github.com/a)");
    EXPECT_EQ(linked("nothing here"), "nothing here");
    EXPECT_EQ(linked("#7", ""), "[#7](https://github.com//issues/7)");
    EXPECT_EQ(linked("See &#35;12"), "See &#35;12");
    EXPECT_EQ(linked("&#x23;1 &#35;2 #3"), "&#x23;1 &#35;2 |[#3](https://github.com/o/r/issues/3)");
}

// The pieces keep the offsets of the text value's bytes; their lines and columns count the line
// feeds of the value before them, so the point just after a line feed is column 1 of the next
// line. The text node's own end is not used.
TEST(GithubRewrite, PiecePositions) {
    struct Piece {
        std::string value;  // the text, or the link's label
        Point start, end;
    };
    struct Case {
        std::string text;
        Point start;
        std::vector<Piece> pieces;
    };
    const std::vector<Case> cases = {
        {"a #12 b",
         {3, 5, 40},
         {{"a ", {3, 5, 40}, {3, 7, 42}},
          {"#12", {3, 7, 42}, {3, 10, 45}},
          {" b", {3, 10, 45}, {3, 12, 47}}}},
        {"a\n#12 b",
         {3, 5, 40},
         {{"a\n", {3, 5, 40}, {4, 1, 42}},
          {"#12", {4, 1, 42}, {4, 4, 45}},
          {" b", {4, 4, 45}, {4, 6, 47}}}},
        // An HTML block's line: the last piece ends at the start of the next line.
        {"see #1 here\n",
         {2, 1, 6},
         {{"see ", {2, 1, 6}, {2, 5, 10}},
          {"#1", {2, 5, 10}, {2, 7, 12}},
          {" here\n", {2, 7, 12}, {3, 1, 18}}}},
        // Line feeds before, between and after references, blank lines among them.
        {"x\n\ny @a\nz #2\n",
         {1, 4, 3},
         {{"x\n\ny ", {1, 4, 3}, {3, 3, 8}},
          {"@a", {3, 3, 8}, {3, 5, 10}},
          {"\nz ", {3, 5, 10}, {4, 3, 13}},
          {"#2", {4, 3, 13}, {4, 5, 15}},
          {"\n", {4, 5, 15}, {5, 1, 16}}}},
        {"\n#5", {2, 9, 10}, {{"\n", {2, 9, 10}, {3, 1, 11}}, {"#5", {3, 1, 11}, {3, 3, 13}}}},
        {"deadbeef\n",
         {1, 1, 0},
         {{"deadbee", {1, 1, 0}, {1, 9, 8}}, {"\n", {1, 9, 8}, {2, 1, 9}}}},
        // A carriage return is an ordinary byte.
        {"a\r#1", {1, 1, 0}, {{"a\r", {1, 1, 0}, {1, 3, 2}}, {"#1", {1, 3, 2}, {1, 5, 4}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The node's own end is deliberately off: nothing may be taken from it.
        auto nodes = list(text(c.text, Position{c.start, Point{99, 99, 999}}));
        transform_nodes(nodes, "o/r", "B");
        ASSERT_EQ(nodes.size(), c.pieces.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Piece& want = c.pieces[i];
            const Position expected{want.start, want.end};
            EXPECT_EQ(nodes[i].position(), expected) << "piece " << i;
            if (const auto* link = nodes[i].get_if<LinkNode>()) {
                EXPECT_FALSE(link->title);
                ASSERT_EQ(link->children.size(), 1u);
                EXPECT_EQ(link->children[0].as<TextNode>().value, want.value);
                EXPECT_EQ(link->children[0].position(), expected) << "label of piece " << i;
            } else {
                EXPECT_EQ(nodes[i].as<TextNode>().value, want.value) << "piece " << i;
            }
        }
    }
}

TEST(GithubRewrite, WhichKindsAreEntered) {
    std::vector<Node> nodes;
    for (NodeKind k : {NodeKind::Paragraph, NodeKind::Heading, NodeKind::Html, NodeKind::TableCell,
                       NodeKind::DefinitionDescription, NodeKind::Emphasis})
        nodes.push_back(block(k, list(text("#1"))));
    nodes.push_back(
        Node(NodeKind::FootnoteDefinition, FootnoteNode{"f", list(text("#1")), pos(1, 1, 0, 0)}));
    ComponentNode comp;
    comp.name = "C";
    comp.children = list(text("#1"));
    nodes.push_back(Node(std::move(comp)));
    // Never linked inside these.
    LinkNode link;
    link.url = "u";
    link.children = list(text("#1"));
    nodes.push_back(Node(std::move(link)));
    ImageNode image;
    image.children = list(text("#1"));
    nodes.push_back(Node(std::move(image)));
    nodes.push_back(
        Node(NodeKind::FootnoteReference, FootnoteNode{"f", list(text("#1")), pos(1, 1, 0, 0)}));
    nodes.push_back(Node(CodeInlineNode{"#1", {}, pos(1, 1, 0, 0)}));
    nodes.push_back(Node(CodeBlockNode{"#1", {}, {}, {}, {}, {}, {}, {}, pos(1, 1, 0, 0)}));

    transform_nodes(nodes, "o/r", "B");
    const std::string l = "[#1](B/o/r/issues/1)";
    EXPECT_EQ(render(nodes),
              "paragraph{" + l + "}|heading{" + l + "}|html{" + l + "}|table_cell{" + l +
                  "}|definition_description{" + l + "}|emphasis{" + l + "}|footnote_definition{" +
                  l + "}|component{" + l +
                  "}|[#1](u)|image{#1}|footnote_reference{#1}|code_inline|code_block");
}

TEST(GithubRewrite, EachTextNodeIsScannedByItself) {
    // "@name" at the start of a text value that follows emphasis is a mention.
    auto nodes =
        list(block(NodeKind::Paragraph,
                   list(text("x"), block(NodeKind::Emphasis, list(text("y"))), text("@name z"))));
    transform_nodes(nodes, "o/r", "B");
    EXPECT_EQ(render(nodes), "paragraph{x|emphasis{y}|[@name](B/name)| z}");
}

TEST(GithubTransform, RepositoryFromSettingOrFrontmatter) {
    GithubReferences by_default;
    EXPECT_EQ(by_default.name(), "github-references");
    EXPECT_EQ(by_default.repo(), "");
    EXPECT_EQ(by_default.base_url(), "https://github.com");
    EXPECT_EQ(GithubReferences("me/x").repo(), "me/x");
    EXPECT_EQ(GithubReferences("me/x").base_url(), "https://github.com");

    auto run = [](const GithubReferences& t, std::optional<Json> frontmatter) {
        Root root;
        root.frontmatter = std::move(frontmatter);
        root.children = list(block(NodeKind::Paragraph, list(text("#3 @u"))));
        t.transform(root, "#3 @u");
        return render(root.children);
    };
    const std::string unchanged = "paragraph{#3 @u}";
    EXPECT_EQ(run(GithubReferences("a/b"), std::nullopt),
              "paragraph{[#3](https://github.com/a/b/issues/3)| |[@u](https://github.com/u)}");
    // The setting wins over the frontmatter.
    EXPECT_EQ(run(GithubReferences("a/b"), Json{{"github", "c/d"}}),
              "paragraph{[#3](https://github.com/a/b/issues/3)| |[@u](https://github.com/u)}");
    // An empty setting looks at the frontmatter.
    const GithubReferences without_repo[] = {GithubReferences(), GithubReferences("")};
    for (const GithubReferences& t : without_repo) {
        EXPECT_EQ(run(t, Json{{"github", "c/d"}, {"other", 1}}),
                  "paragraph{[#3](https://github.com/c/d/issues/3)| |[@u](https://github.com/u)}");
        EXPECT_EQ(run(t, Json{{"github", ""}}),
                  "paragraph{[#3](https://github.com//issues/3)| |[@u](https://github.com/u)}");
        EXPECT_EQ(run(t, std::nullopt), unchanged);
        EXPECT_EQ(run(t, Json{{"github", 42}}), unchanged);
        EXPECT_EQ(run(t, Json{{"gitlab", "c/d"}}), unchanged);
        EXPECT_EQ(run(t, Json::array({"github"})), unchanged);
        EXPECT_EQ(run(t, Json("github")), unchanged);
    }
}

TEST(GithubRewrite, DeepNestingIsSafe) {
    constexpr int kDepth = 100000;
    Node deep = text("bottom #9");
    for (int i = 0; i < kDepth; ++i)
        deep = block((i % 2) ? NodeKind::Blockquote : NodeKind::ListItem,
                     list(std::move(deep), text("@x")));
    auto nodes = list(std::move(deep));
    transform_nodes(nodes, "o/r", "B");
    const Node* n = &nodes[0];
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(n->children()->back().kind, NodeKind::Link);
        n = &n->children()->at(0);
    }
    EXPECT_EQ(n->as<TextNode>().value, "bottom ");
}

TEST(GithubRewriteTiming, LongListsScaleLinearly) {
    // Many text nodes in one list: rebuilding the list per linked node would be quadratic.
    auto run = [](int n) {
        std::vector<Node> kids;
        for (int i = 0; i < n; ++i) {
            kids.push_back(text("see #" + std::to_string(i) + " now"));
            kids.push_back(Node(CodeInlineNode{"x", {}, pos(1, 1, 0, 0)}));
        }
        auto nodes = list(block(NodeKind::Paragraph, std::move(kids)));
        const double took = timing::seconds([&] { transform_nodes(nodes, "o/r", "B"); });
        EXPECT_EQ(nodes[0].children()->size(), static_cast<std::size_t>(4 * n));
        return took;
    };
    EXPECT_TRUE(timing::scales_linearly(5000, run));
}

TEST(GithubTransform, ThroughThePipelineWithFrontmatter) {
    auto run = [](const std::string& doc) {
        ovra_transform::Pipeline p;
        p.add(std::make_unique<GithubReferences>());
        return render(p.run(doc).children);
    };
    EXPECT_EQ(run("---\ngithub: owner/repo\n---\nSee #12 and `#13`.\n"),
              "paragraph{See |[#12](https://github.com/owner/repo/issues/12)| and |code_inline|.}");
    EXPECT_EQ(run("---\ngithub: 42\n---\nSee #12.\n"), "paragraph{See #12.}");
    EXPECT_EQ(run("See #12.\n"), "paragraph{See #12.}");
}

// Which kinds' children the GitHub transform enters, against its column of the hand-written table:
// "#12" in a text below the kind becomes a link where it is reached.
TEST(GithubRewrite, EnteredKinds) {
    for (const entered_kinds::Row& row : entered_kinds::kTable) {
        SCOPED_TRACE(std::string(node_kind_name(row.kind)));
        auto nodes = list(entered_kinds::node_holding(row.kind, list(text("#12"))));
        transform_nodes(nodes, "o/r", "https://github.com");
        EXPECT_EQ(nodes[0].children()->at(0).kind == NodeKind::Link,
                  row.entered[entered_kinds::Github] == 1);
    }
}

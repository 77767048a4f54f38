// The parse driver: root, frontmatter hand-over, segments to nodes; deep nesting, growth on hostile
// documents, and the budget for error raw texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "markdown.hpp"
#include "test_document_support.hpp"
#include "timing.hpp"

using ovra_ast::Json;
using ovra_ast::Node;
using ovra_ast::NodeKind;
using ovra_test::children;
using ovra_test::tree;

namespace {

std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    s.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) s.append(unit);
    return s;
}

TEST(Driver, Root) {
    EXPECT_EQ(tree(""), Json::parse(R"({"type": "root", "frontmatter": null, "children": [],
                                         "position": "1:1:0-1:1:0"})"));
    EXPECT_EQ(tree("a\n").at("position"), "1:1:0-2:1:2");
    // A two-byte character shifts what follows on its line by two columns.
    EXPECT_EQ(children("\xC3\xA9 <X/>\n")[0]["children"][1]["position"], "1:4:3-1:8:7");
}

TEST(Driver, FrontmatterAndBodyStart) {
    EXPECT_EQ(tree("---\ntitle: A\n---\nText"), Json::parse(R"({
        "type": "root", "frontmatter": {"title": "A"}, "position": "1:1:0-4:5:21",
        "children": [{"type": "paragraph", "position": "4:1:17-4:5:21",
                      "children": [{"type": "text", "value": "Text", "position": "4:1:17-4:5:21"}]}]})"));
    // Unreadable YAML is dropped without a trace, and the body still starts after the block.
    EXPECT_EQ(tree("---\na: [\n---\nx"), Json::parse(R"({
        "type": "root", "frontmatter": null, "position": "1:1:0-4:2:14",
        "children": [{"type": "paragraph", "position": "4:1:13-4:2:14",
                      "children": [{"type": "text", "value": "x", "position": "4:1:13-4:2:14"}]}]})"));
    // Without a closing line the "---" stays in the body (as a thematic break here).
    EXPECT_EQ(children("---\n")[0]["type"], "thematic_break");
}

TEST(Driver, SegmentsToNodes) {
    EXPECT_EQ(children("$$\nx\n$$"), Json::parse(R"([
        {"type": "math_display", "raw": "x\n", "tree": "$math", "position": "1:1:0-3:3:7"}])"));
    EXPECT_EQ(children("  $$ {#eq:a}\r\nx\r\n$$\r\n"), Json::parse(R"([
        {"type": "math_display", "raw": "x\r\n", "tree": "$math", "label": "eq:a",
         "position": "1:3:2-3:3:19"}])"));
    // A component whose closing tag directly follows: no children, no rawContent key.
    EXPECT_EQ(children("<Note>\n</Note>"), Json::parse(R"([
        {"type": "component", "name": "Note", "isInline": false, "attributes": [], "children": [],
         "position": "1:1:0-2:8:14"}])"));
    // Nested bodies keep absolute positions; rawContent is the body as written.
    EXPECT_EQ(children("<A k={1}>\n<B/>\nx\n</A>\n"), Json::parse(R"([
        {"type": "component", "name": "A", "isInline": false, "rawContent": "<B/>\nx\n",
         "attributes": [{"name": "k", "value": 1, "position": "1:4:3-1:9:8"}],
         "position": "1:1:0-4:5:21",
         "children": [
           {"type": "component", "name": "B", "isInline": false, "attributes": [], "children": [],
            "position": "2:1:10-2:5:14"},
           {"type": "paragraph", "position": "3:1:15-4:1:17",
            "children": [{"type": "text", "value": "x", "position": "3:1:15-3:2:16"}]}]}])"));
    EXPECT_EQ(children("x\n</A>\n<B a=1>\n"), Json::parse(R"([
        {"type": "paragraph", "position": "1:1:0-2:1:2",
         "children": [{"type": "text", "value": "x", "position": "1:1:0-1:2:1"}]},
        {"type": "error", "message": "Unexpected closing tag </A>", "rawContent": "</A>",
         "position": "2:1:2-2:5:6"},
        {"type": "error", "message": "Invalid attribute value after '=' for 'a'",
         "rawContent": "a=1>\n", "position": "3:4:10-4:1:15"}])"));
    // An unclosed block tag swallows the rest of its body, and only of its body.
    EXPECT_EQ(children("<A>\n<B>\ntext\n</A>\nafter"), Json::parse(R"([
        {"type": "component", "name": "A", "isInline": false, "attributes": [],
         "rawContent": "<B>\ntext\n", "position": "1:1:0-4:5:17",
         "children": [{"type": "error", "message": "Unclosed tag <B>", "rawContent": "<B>\ntext\n",
                       "position": "2:1:4-4:1:13"}]},
        {"type": "paragraph", "position": "5:1:18-5:6:23",
         "children": [{"type": "text", "value": "after", "position": "5:1:18-5:6:23"}]}])"));
}

// A fence opened on a list item's line keeps its tags as code and leaves the fence state as it
// was for the rest of the document.
TEST(Driver, FenceOnAListItemLine) {
    const Json nodes = children("- ```\n  <Card/>\n  ```\n\n<Note>\nhello\n</Note>\n");
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]["type"], "list");
    EXPECT_EQ(nodes[0]["children"][0]["children"][0]["type"], "code_block");
    EXPECT_EQ(nodes[0]["children"][0]["children"][0]["value"], "<Card/>\n");
    EXPECT_EQ(nodes[1]["type"], "component");
    EXPECT_EQ(nodes[1]["name"], "Note");
    EXPECT_EQ(nodes[1]["rawContent"], "hello\n");
}

// The blocks of `nodes` in pre-order, as "kind" or "kind:detail": a code block's value, a
// component's name, a display formula's raw text, an error's message; text and inline math left
// out.
void outline(const Json& nodes, std::vector<std::string>& out) {
    for (const Json& n : nodes) {
        const std::string type = n.at("type").get<std::string>();
        if (type == "code_block")
            out.push_back(type + ":" + n.at("value").get<std::string>());
        else if (type == "component")
            out.push_back(type + ":" + n.at("name").get<std::string>());
        else if (type == "math_display")
            out.push_back(type + ":" + n.at("raw").get<std::string>());
        else if (type != "text" && type != "math_inline" && type != "error")
            out.push_back(type);
        else if (type == "error")
            out.push_back(type + ":" + n.at("message").get<std::string>());
        if (n.contains("children")) outline(n.at("children"), out);
    }
}

// Tag and "$$" lines stay in a fenced code block exactly as long as CommonMark keeps the block
// open: after task markers, lazy lines and thematic breaks of marker characters, after a cut in
// the item that holds it, and up to the line that ends that item.
TEST(Driver, FencesAsCommonMarkReadsThem) {
    struct Case {
        const char* input;
        std::vector<std::string> blocks;
    };
    const std::vector<Case> cases = {
        {"- [ ] ```html\n  <Widget/>\n  ```\n", {"list", "list_item", "code_block:<Widget/>\n"}},
        {"- a\nb\n  ```\nplain\n  ```\n<Y/>\n",
         {"list", "list_item", "code_block:", "paragraph", "code_block:<Y/>\n"}},
        {"* * *\n  ```\n<X/>\n  ```\n", {"thematic_break", "code_block:<X/>\n"}},
        {"- a\n\n- b\nlazy\n  ```python\n  x = 1\n$$\nz\n$$\n",
         {"list", "list_item", "paragraph", "list_item", "paragraph", "code_block:x = 1\n",
          "math_display:z\n"}},
        // An HTML block holds the fence line as HTML, so the tag after it is a component.
        {"<div>\n```\n<X/>\n```\n", {"html", "component:X", "code_block:"}},
        // A tag line or a display formula cut out of an item leaves the item open: a fence after
        // it stays in the item, holds its tags, and ends where the item ends.
        {"1.  a\n    <X/>\n    ```\n    <Y/>\n    ```\n",
         {"list", "list_item", "component:X", "code_block:```\n<Y/>\n```\n"}},
        {"1.  a\n    $$\n    x\n    $$\n    ```\n    <Y/>\n    ```\n",
         {"list", "list_item", "math_display:    x\n", "code_block:```\n<Y/>\n```\n"}},
        {"- a\n  <X/>\n  ```\n<Y/>\n",
         {"list", "list_item", "component:X", "code_block:", "component:Y"}},
        {"- a\n  $$\n  x\n  $$\n  ```\n<Y/>\n",
         {"list", "list_item", "math_display:  x\n", "code_block:", "component:Y"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> blocks;
        outline(children(c.input), blocks);
        EXPECT_EQ(blocks, c.blocks) << c.input;
    }
}

// Depth of the chain of first children of kind `kind` starting at `nodes`.
std::size_t chain_depth(const std::vector<Node>& nodes, NodeKind kind) {
    std::size_t depth = 0;
    const std::vector<Node>* level = &nodes;
    while (!level->empty() && (*level)[0].kind == kind) {
        ++depth;
        level = (*level)[0].children();
    }
    return depth;
}

// 100,000 levels must neither exhaust the stack nor take quadratic time or memory.
TEST(Driver, DeepNesting) {
    constexpr std::size_t n = 100'000;
    {
        // Closed block components: split into blocks down to the bound, then read as Markdown.
        const auto root = ovra_parser::parse(repeat("<A>\n", n) + repeat("</A>\n", n));
        EXPECT_EQ(chain_depth(root.children, NodeKind::Component), ovra_parser::kMaxComponentDepth);
    }
    {
        // Unclosed: one error node for the whole document.
        const std::string doc = repeat("<A>\n", n);
        const auto root = ovra_parser::parse(doc);
        ASSERT_EQ(root.children.size(), 1u);
        EXPECT_EQ(root.children[0].as<ovra_ast::ErrorNode>().rawContent, doc);
    }
    {
        const auto root = ovra_parser::parse(repeat("> ", n) + "a\n");
        EXPECT_GT(chain_depth(root.children, NodeKind::Blockquote), 0u);
    }
    {
        const auto root = ovra_parser::parse(repeat("- ", n) + "a\n");
        EXPECT_GT(chain_depth(root.children, NodeKind::List), 0u);
    }
    {
        const auto root = ovra_parser::parse(repeat(">", n) + " a\n");
        EXPECT_GT(chain_depth(root.children, NodeKind::Blockquote), 0u);
    }
    {
        // Inline components: nested through the inline stack up to its bound.
        const auto root =
            ovra_parser::parse("a " + repeat("<X>", n) + "b" + repeat("</X>", n) + "\n");
        ASSERT_FALSE(root.children.empty());
        EXPECT_EQ(root.children[0].kind, NodeKind::Paragraph);
    }
}

// Seconds for one parse of `doc`.
double parse_seconds(const std::string& doc) {
    return timing::seconds([&] { const auto root = ovra_parser::parse(doc); });
}

struct Growth {
    const char* name;
    std::function<std::string(std::size_t)> make;  // a document of about n units
};

// Ten times the input: about ten times the time when linear, a hundred when quadratic.
void expect_linear(const Growth& g, std::size_t n) {
    EXPECT_TRUE(timing::scales_linearly(n, [&](std::size_t m) { return parse_seconds(g.make(m)); }))
        << g.name;
}

TEST(DriverTiming, HostileDocumentsParseInLinearTime) {
    const std::vector<Growth> inputs = {
        {"opening tag lines, never closed", [](std::size_t n) { return repeat("<A>\n", n); }},
        {"math openings with labels, never closed",
         [](std::size_t n) { return repeat("$$ {#a}\n", n); }},
        {"math openings and text", [](std::size_t n) { return repeat("$$ {#a}\nx\n", n); }},
        {"nested block components",
         [](std::size_t n) { return repeat("<Box>\n", n) + "x\n" + repeat("</Box>\n", n); }},
        {"nested block components with text between",
         [](std::size_t n) { return repeat("<Box>\ntext\n\n", n) + repeat("</Box>\n\n", n); }},
        {"unclosed inline components", [](std::size_t n) { return repeat("<X>a ", n) + "\n"; }},
        {"nested inline components",
         [](std::size_t n) { return "a " + repeat("<X>", n) + "b" + repeat("</X>", n) + "\n"; }},
        {"inline components in one HTML line",
         [](std::size_t n) {
             std::string s = "<div>";
             for (std::size_t i = 0; i < n; ++i) s += "<A" + std::to_string(i % 1000) + ">";
             return s + "\n";
         }},
        // Inline tags whose containers change before their closing tags: each fails, and the
        // region is walked a second time.
        {"inline tags failing at the end of their emphasis",
         [](std::size_t n) { return repeat("*a <X>b* ", n) + "\n"; }},
        {"inline closing tags after a container opened inside",
         [](std::size_t n) { return repeat("<X>*b</X>* ", n) + "\n"; }},
        {"misnested inline tags", [](std::size_t n) { return repeat("<X><Y>a</X> ", n) + "\n"; }},
        {"an unclosed inline tag in every list item",
         [](std::size_t n) { return repeat("- a <X>\n", n); }},
        {"an inline tag inside deep emphasis",
         [](std::size_t n) { return repeat("*a ", n) + "<X>" + repeat(" a*", n) + "</X>\n"; }},
        {"stray closing tags", [](std::size_t n) { return repeat("</A>\n", n); }},
        {"one-line components", [](std::size_t n) { return repeat("<B>x</B>\n", n); }},
        // Task markers that the library hands to a block inside the item, which the mapping
        // carries up to the item.
        {"task markers in the items' first blocks",
         [](std::size_t n) {
             return repeat("- [x] > q\n- [ ] T\n  ---\n- [X] [^1]: a\n- [x] T\n  : d\n", n / 4);
         }},
        {"a task marker under nested block quotes",
         [](std::size_t n) { return "- [x] " + repeat("> ", n) + "q\n"; }},
        {"task markers held back past nested lists",
         [](std::size_t n) { return repeat("- [ ] *\n\n  > q\n", n); }},
        {"text runs with citation brackets",
         [](std::size_t n) { return repeat("[a @b ", n) + "\n"; }},
        // One CommonMark text event per byte.
        {"citation openings on one line", [](std::size_t n) { return repeat("[@", n) + "\n"; }},
        {"closing brackets on one line", [](std::size_t n) { return repeat("]]", n) + "\n"; }},
        // Formulas that the library cuts into many text events, read again as one text.
        {"formulas with underscores between",
         [](std::size_t n) { return repeat("$a_", n) + "\n"; }},
        {"one formula cut many times",
         [](std::size_t n) { return "$" + repeat("a_{1}", n) + "$\n"; }},
        {"cut text with an unclosed dollar",
         [](std::size_t n) { return "$" + repeat("a_{b} ", n) + "\n"; }},
        {"variables cut at the underscore",
         [](std::size_t n) { return repeat("{$_x} ", n) + "\n"; }},
        {"formulas over line breaks", [](std::size_t n) { return repeat("$a_{1}\n", n) + "$\n"; }},
        {"escaped backslashes before brackets",
         [](std::size_t n) { return repeat("\\\\[", n) + "\n"; }},
        // Error raw texts that run to the end: bounded by the budget, and past it the faulty tags
        // are read over only the text their outcome needs.
        {"tag errors to the end, one per line",
         [](std::size_t n) { return repeat("<A a='\n", n); }},
        {"tag errors on one HTML line",
         [](std::size_t n) { return "<div>" + repeat("<A a=1>", n) + "\n"; }},
        {"faulty values sharing one far brace",
         [](std::size_t n) { return repeat("<A a={x\n", n) + "}\n"; }},
        {"block opener before faulty tag lines",
         [](std::size_t n) { return "<A>\n" + repeat("<A a='\n", n) + "</A>\n"; }},
        {"fences on list item lines",
         [](std::size_t n) { return repeat("- ```\n  <X/>\n  ```\n", n); }},
        {"unclosed fences in nested items, each ended by the next",
         [](std::size_t n) { return repeat("1. - ~~~sh\n     $$\n<X/>\n", n); }},
        {"fences after task markers",
         [](std::size_t n) { return repeat("- [ ] ```html\n  <Widget/>\n  ```\n", n); }},
        {"fences after lazy lines in items",
         [](std::size_t n) { return repeat("- a\nb\n  ```\nplain\n  ```\n<Y/>\n", n); }},
        {"fences after thematic breaks of marker characters",
         [](std::size_t n) { return repeat("* * *\n  ```\n<X/>\n  ```\n", n); }},
        {"fences ended with their item by display math",
         [](std::size_t n) {
             return repeat("- a\n\n- b\nlazy\n  ```python\n  x = 1\n$$\nz\n$$\n", n);
         }},
        {"tag lines held in one long fence",
         [](std::size_t n) { return "~~~~\n" + repeat("<X/>\n", n); }},
    };
#ifdef OVRA_SANITIZE
    constexpr std::size_t n = 3'000;  // sanitizers slow everything down tenfold
#else
    constexpr std::size_t n = 10'000;
#endif
    for (const Growth& g : inputs) expect_linear(g, n);
}

TEST(ErrorBudget, Admit) {
    auto b = ovra_parser::ErrorBudget::with_limit(10);
    EXPECT_EQ(b.admit("123456"), 6u);
    EXPECT_EQ(b.admit("abcd"), 4u);  // exactly at the limit: still whole
    EXPECT_FALSE(b.lines_only());
    EXPECT_EQ(b.admit("xy\nz"), 2u);  // past it: up to the end of the first line
    EXPECT_TRUE(b.lines_only());
    EXPECT_EQ(b.admit("p\nq"), 1u);   // also when it would have fitted
    EXPECT_EQ(b.admit("pqrst"), 5u);  // a raw text on one line is not shortened
    EXPECT_FALSE(b.spent());
    EXPECT_EQ(b.admit("0123456789"), 0u);  // past twice the limit: nothing
    EXPECT_EQ(b.admit("z"), 0u);           // and nothing from then on
    EXPECT_TRUE(b.spent());
    EXPECT_EQ(b.used(), 18u);
    // The real budget: the larger of 64 MiB and sixteen times the input.
    EXPECT_EQ(ovra_parser::ErrorBudget(1000).limit(), 64ull << 20);
    EXPECT_EQ(ovra_parser::ErrorBudget(10'000'000).limit(), 160'000'000ull);
}

// Every line holds a tag error whose raw text runs to the end of the document.
TEST(ErrorBudget, ManyErrorsToTheEnd) {
    // Few errors: every raw text runs to the end, as the rule says.
    {
        const std::string doc = repeat("<A a='\n", 3);
        const Json kids = children(doc);
        ASSERT_EQ(kids.size(), 3u);
        EXPECT_EQ(kids[0]["rawContent"], doc);
        EXPECT_EQ(kids[0]["message"], "Invalid attribute name character '<'");
        EXPECT_EQ(kids[1]["rawContent"], doc.substr(7));
        EXPECT_EQ(kids[2]["message"], "Unclosed string attribute");
        EXPECT_EQ(kids[2]["rawContent"], "a='\n");
    }
    // 12,000 lines would need about 500 MB of raw text; the budget keeps it below 2 x 64 MiB.
    const std::size_t lines = 12'000;
    const std::string doc = repeat("<A a='\n", lines);
    const auto root = ovra_parser::parse(doc);
    ASSERT_EQ(root.children.size(), lines);
    std::uint64_t total = 0;
    std::size_t whole = 0;
    for (const Node& n : root.children) {
        const auto& e = n.as<ovra_ast::ErrorNode>();
        total += e.rawContent.size();
        const std::uint64_t start = e.position.start.offset;
        EXPECT_EQ(e.position.end.offset, start + e.rawContent.size());
        if (start + e.rawContent.size() == doc.size()) {
            ++whole;
        } else {
            // Cut at the end of its line.
            EXPECT_EQ(e.rawContent, e.message == "Unclosed string attribute" ? "a='" : "<A a='");
            EXPECT_EQ(e.position.end.line, e.position.start.line);
        }
    }
    EXPECT_GT(whole, 100u);  // the first errors, within the budget, are whole
    EXPECT_LE(total, 2 * (64ull << 20));
}

TEST(ErrorBudget, ManyErrorsOnOneHtmlLine) {
    const std::size_t tags = 12'000;
    const std::string doc = "<div>" + repeat("<A a=1>", tags) + "\n";
    const auto root = ovra_parser::parse(doc);
    ASSERT_EQ(root.children.size(), 1u);
    const auto& html = root.children[0].as<ovra_ast::StandardBlockNode>();
    ASSERT_EQ(html.children.size(), tags);
    std::uint64_t total = 0;
    for (const Node& n : html.children) total += n.as<ovra_ast::ErrorNode>().rawContent.size();
    EXPECT_EQ(html.children[0].as<ovra_ast::ErrorNode>().rawContent, doc.substr(8));
    EXPECT_LE(total, 2 * (64ull << 20));
    EXPECT_EQ(html.children.back().as<ovra_ast::ErrorNode>().rawContent, "");
}

// Once the budget is spent, each further faulty tag on a long line must cost only its own bytes.
// The budget fills at the same size for both inputs, so past it work must grow like the input:
// four times the tags, about four times the time (sixteen if each error still crossed the line).
TEST(ErrorBudgetTiming, SpentBudgetStaysLinear) {
    EXPECT_TRUE(timing::scales_linearly(
        std::size_t{75'000},
        [](std::size_t tags) { return parse_seconds("<div>" + repeat("<A a=1>", tags) + "\n"); },
        {.factor = 8, .times = 4}));
}

}  // namespace

// The public API: string views stay valid for the life of the result, also after a move.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ovra_commonmark/parser.hpp"
#include "pod_vector.hpp"

namespace {

using namespace ovra_commonmark;

TEST(Api, DecodedTextsOutliveTheParserAndSurviveMoves) {
    std::string md = "[a &amp; b](</u&#32;x> \"t\\\"\")\n\n```js&#33;\ncode\n```\n\n`x\ny`\n";
    Events moved;
    {
        Events evs = parse(md);
        moved = std::move(evs);
    }
    std::vector<std::string> texts;
    for (const auto& e : moved) {
        if (e.kind == EventKind::Start && e.tag == Tag::Link) {
            EXPECT_EQ(e.dest_url(), "/u x");
            EXPECT_EQ(e.title, "t\"");
        }
        if (e.kind == EventKind::Start && e.tag == Tag::CodeBlock) {
            EXPECT_EQ(e.info(), "js!");
        }
        if (e.kind == EventKind::Code) {
            EXPECT_EQ(e.text, "x y");
        }
        if (e.kind == EventKind::Text) texts.emplace_back(e.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a ", "&", " b", "code\n"}));
}

std::string dump(const Events& evs) {
    std::string out;
    for (const auto& e : evs) {
        out += std::to_string(static_cast<int>(e.kind)) + ":" + std::to_string(e.start) + "-" +
               std::to_string(e.end) + ":";
        out += e.text;
        out += "|";
    }
    return out;
}

TEST(Api, ResultsStayIntactWhileOthersAreMadeAndDropped) {
    std::string a_text = "# A &amp; a\n\n" + std::string(20000, 'a') + " *b*\n";
    std::string b_text = "- [x] b\n- `c`\n";
    auto a = std::make_unique<Events>(parse(a_text));
    const std::string a_dump = dump(*a);
    Events b = parse(b_text);
    const std::string b_dump = dump(b);
    EXPECT_EQ(dump(*a), a_dump);
    a.reset();  // its storage may now serve later parses
    for (int i = 0; i < 3; ++i) {
        Events c = parse(a_text);
        EXPECT_EQ(dump(c), a_dump);
        EXPECT_EQ(dump(b), b_dump);
    }
}

TEST(Api, EmptyAndBlankInputGiveNoEvents) {
    for (std::string_view in : {"", "\n", "   \n\t\n", "\r\n\r\n"}) {
        EXPECT_EQ(parse(in).size(), 0u) << in;
    }
}

TEST(Api, InvalidUtf8AndNulAreAccepted) {
    std::string in("a\xff\xfe *b\x80* \0 c\n", 14);
    Events evs = parse(in);
    ASSERT_GT(evs.size(), 0u);
    std::string joined;
    for (const auto& e : evs)
        if (e.kind == EventKind::Text) joined += e.text;
    EXPECT_NE(joined.find('\0'), std::string::npos);
}

}  // namespace

namespace {

// Each piece of inline syntax placed at every offset within a long run of plain bytes: the
// plain runs are skipped many bytes at a time (through a map of the next 64 bytes, so the
// offsets reach past two of its windows), and no syntax byte may be skipped with them.
TEST(Api, InlineSyntaxIsFoundAtEveryOffsetInAPlainRun) {
    struct Case {
        const char* syntax;
        EventKind kind;
        Tag tag;
        std::string_view text;   // how the event's text starts, for non-container events
        std::size_t offset = 0;  // of the event's start within the syntax
    };
    const Case cases[] = {
        {"*e*", EventKind::Start, Tag::Emphasis, {}},
        {"__s__", EventKind::Start, Tag::Strong, {}},
        {"~~d~~", EventKind::Start, Tag::Strikethrough, {}},
        {"`c`", EventKind::Code, Tag::Paragraph, "c"},
        {"[l](/u)", EventKind::Start, Tag::Link, {}},
        {"![i](/i)", EventKind::Start, Tag::Image, {}},
        {"<b>", EventKind::InlineHtml, Tag::Paragraph, "<b>"},
        {"&amp;", EventKind::Text, Tag::Paragraph, "&"},
        {"\\*", EventKind::Text, Tag::Paragraph, "* y", 1},
    };
    for (const Case& c : cases) {
        for (std::size_t k = 0; k < 140; ++k) {
            SCOPED_TRACE(std::string(c.syntax) + " at " + std::to_string(k));
            const std::string md =
                std::string(k, 'x') + " " + c.syntax + " " + std::string(40, 'y') + "\n";
            const Events evs = parse(md);
            std::size_t found = 0;
            for (const auto& e : evs) {
                if (e.kind != c.kind || e.start != k + 1 + c.offset) continue;
                if (e.kind == EventKind::Start)
                    found += e.tag == c.tag;
                else
                    found += e.text.substr(0, c.text.size()) == c.text;
            }
            EXPECT_EQ(found, 1u);
        }
    }
}

}  // namespace

namespace {

// The growable array behind the event and node arrays: values survive growth and moves, and an
// append of one of its own elements is safe when that append makes it grow.
// The fenced code blocks found without the inline pass are those of the events: same starts, and
// each reaches over the text that the events put in it, through lists, task markers, lazy lines,
// quotes, definitions, footnotes and HTML blocks.
TEST(Api, FencedCodeBlocksAreThoseOfTheEvents) {
    const std::vector<std::string> docs = {
        "```\ncode\n```\nafter\n",
        "- [ ] ```html\n  <Widget/>\n  ```\n",
        "- a\nb\n  ```\nplain\n  ```\n<Y/>\n",
        "* * *\n  ```\n<X/>\n  ```\n",
        "- a\n\n- b\nlazy\n  ```python\n  x = 1\n$$\nz\n$$\n",
        "> ~~~\n> a\nb\n~~~~\nc\n~~~\n",
        "Term\n: ```\n  x\n[^1]: ~~~\n    y\n\n    z\n",
        "<div>\n```\nx\n```\n",
        "    ```\nindented\n```` a`b\n````\nunclosed\n",
        "1. ```\r\n   x\r\n   ```\r\n",
    };
    std::vector<FencedBlock> blocks;
    for (const std::string& doc : docs) {
        fenced_code_blocks(doc, blocks);
        std::vector<std::size_t> starts;
        std::size_t k = 0;  // the block that the events are in, plus one
        bool in_fenced = false;
        for (const Event& e : parse(doc)) {
            if (e.kind == EventKind::Start && e.tag == Tag::CodeBlock &&
                e.code_block_kind == CodeBlockKind::Fenced) {
                starts.push_back(e.start);
                in_fenced = true;
                ++k;
            } else if (e.kind == EventKind::End && e.tag == Tag::CodeBlock) {
                in_fenced = false;
            } else if (in_fenced && e.kind == EventKind::Text) {
                ASSERT_LE(k, blocks.size()) << doc;
                EXPECT_GE(e.start, blocks[k - 1].start) << doc;
                EXPECT_LE(e.end, blocks[k - 1].end) << doc;
            }
        }
        std::vector<std::size_t> found;
        for (const FencedBlock& b : blocks) found.push_back(b.start);
        EXPECT_EQ(found, starts) << doc;
        for (std::size_t i = 1; i < blocks.size(); ++i)
            EXPECT_LE(blocks[i - 1].end, blocks[i].start) << doc;
    }
}

TEST(PodVector, GrowsMovesAndAppendsItsOwnElements) {
    detail::PodVector<std::uint64_t> v;
    for (std::uint64_t i = 0; i < 1000; ++i) {
        if (v.size() == v.capacity() && !v.empty()) {
            v.push_back(v[0]);  // grows while the argument lives in the old block
            EXPECT_EQ(v.back(), 0u);
        } else {
            v.push_back(i * 7);
        }
    }
    std::uint64_t sum = 0;
    for (std::uint64_t x : v) sum += x;
    detail::PodVector<std::uint64_t> w = std::move(v);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(w.size(), 1000u);
    std::uint64_t sum2 = 0;
    for (std::uint64_t x : w) sum2 += x;
    EXPECT_EQ(sum, sum2);
    auto& self = w;
    w = std::move(self);
    EXPECT_EQ(w.size(), 1000u);
    w.clear();
    EXPECT_TRUE(w.empty());
    EXPECT_GE(w.capacity(), 1000u);
}

}  // namespace

// Lines that a caller cuts out read as it will cut them: an HTML block does not start at one,
// what it cuts out is passed over, and inside a fenced code block it is an ordinary line.
TEST(Api, CutLinesReadAsTheirCallerCutsThem) {
    struct Case {
        const char* name;
        std::string doc;
        std::vector<CutLine> cuts;
        std::vector<std::pair<std::size_t, std::size_t>> blocks;
        std::size_t fresh;
    };
    const std::vector<Case> cases = {
        {"a cut tag line starts no HTML block", "<X/>\n```\nx\n```\n", {{0, 5}}, {{5, 14}}, 5},
        {"what a cut takes out is passed over", "$$\n```\n$$\n```\nx\n", {{0, 10}}, {{10, 16}}, 10},
        {"a fence holds a cut line as code", "```\n<X>\n```\n</X>\n", {{4, 18}}, {{0, 11}}, 12},
        {"a cut line in an item keeps the item open",
         "- a\n\n  <X/>\n  ```\n<Y/>\n",
         {{5, 12}},
         {{14, 18}},
         18},
        {"a paragraph takes a cut line", "- a\n<X/>\nb\n  ```\n", {{4, 9}}, {{13, 17}}, 0},
        {"the last item of a list starts afresh", "a\n\n- b\n- c\n", {}, {}, 7},
    };
    std::vector<FencedBlock> blocks;
    for (const Case& c : cases) {
        std::size_t fresh = 99;
        fenced_code_blocks(c.doc, c.cuts, blocks, &fresh);
        std::vector<std::pair<std::size_t, std::size_t>> found;
        for (const FencedBlock& b : blocks) found.emplace_back(b.start, b.end);
        EXPECT_EQ(found, c.blocks) << c.name;
        EXPECT_EQ(fresh, c.fresh) << c.name;
    }
}

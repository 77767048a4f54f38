// Deep nesting must not exhaust the stack, and no input shape may make parsing quadratic.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ovra_commonmark/parser.hpp"
#include "timing.hpp"

namespace {

using ovra_commonmark::EventKind;
using ovra_commonmark::Events;
using ovra_commonmark::Tag;

// Reserves the final size so the appends never reallocate; n of zero gives an empty string, and
// repeat("> ", 3) gives "> > > ".
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Only Start events are counted, so each container of that tag counts once however many events it
// holds.
std::size_t count_starts(const Events& evs, Tag tag) {
    std::size_t n = 0;
    for (const auto& e : evs)
        if (e.kind == EventKind::Start && e.tag == tag) ++n;
    return n;
}

// Starts and ends pair up and every range lies within the input; returns the deepest nesting.
std::size_t well_formed_depth(const Events& evs, std::size_t input_len) {
    // Each Start pushes its tag and each End must pop the same tag; depth is the largest stack
    // size seen, which is why "> - " per level must reach 3*kDeep (BlockQuote, List and Item each
    // open once per level).
    std::vector<Tag> stack;
    std::size_t depth = 0;
    for (const auto& e : evs) {
        EXPECT_LE(e.start, e.end);
        EXPECT_LE(e.end, input_len);
        if (e.kind == EventKind::Start) {
            stack.push_back(e.tag);
            depth = std::max(depth, stack.size());
        }
        if (e.kind == EventKind::End) {
            // Stops at the first mismatched End: one failure is reported instead of one for every
            // later event, and the depth reached so far is returned.
            if (stack.empty() || stack.back() != e.tag) {
                ADD_FAILURE() << "unbalanced end event";
                return depth;
            }
            stack.pop_back();
        }
    }
    // A Start with no matching End leaves its tag here.
    EXPECT_TRUE(stack.empty());
    return depth;
}

// One hundred thousand levels; the list cases expect twice this depth because each "- " or "1. "
// opens both a List and an Item.
constexpr std::size_t kDeep = 100000;

// The input is built only when its case runs, so only one of these large strings is alive at a
// time.
struct DeepCase {
    const char* name;
    std::function<std::string()> input;
    Tag tag;                // a container that must occur
    std::size_t min_depth;  // nesting the events must reach
};

TEST(DeepNesting, HundredThousandLevels) {
    // min_depth is the least nesting each shape must keep: the emphasis case's kDeep stars on each
    // side expect kDeep/2 Strong levels, while the bracket, link and footnote cases only need a
    // few levels to show that the events stay balanced.
    const DeepCase cases[] = {
        {"block quotes", [] { return repeat(">", kDeep) + " a\n"; }, Tag::BlockQuote, kDeep},
        {"block quotes with spaces", [] { return repeat("> ", kDeep) + "a\n"; }, Tag::BlockQuote,
         kDeep},
        {"bullet lists", [] { return repeat("- ", kDeep) + "a\n"; }, Tag::List, 2 * kDeep},
        {"ordered lists", [] { return repeat("1. ", kDeep) + "a\n"; }, Tag::List, 2 * kDeep},
        {"lists then blank lines", [] { return repeat("* ", kDeep) + "a\n" + repeat("\n", kDeep); },
         Tag::Item, 2 * kDeep},
        {"quotes and lists", [] { return repeat("> - ", kDeep) + "a\n"; }, Tag::BlockQuote,
         3 * kDeep},
        {"emphasis", [] { return repeat("*", kDeep) + "a" + repeat("*", kDeep) + "\n"; },
         Tag::Strong, kDeep / 2},
        {"underscore emphasis", [] { return repeat("_a ", kDeep) + "b" + repeat(" a_", kDeep); },
         Tag::Emphasis, kDeep},
        {"strikethrough in emphasis",
         [] { return repeat("*~~", kDeep / 2) + "a" + repeat("~~*", kDeep / 2); },
         Tag::Strikethrough, 2},
        {"brackets", [] { return repeat("[", kDeep) + "a" + repeat("]", kDeep) + "\n"; },
         Tag::Paragraph, 1},
        {"links", [] { return repeat("[", kDeep) + "a" + repeat("](u)", kDeep) + "\n"; }, Tag::Link,
         2},
        {"images", [] { return repeat("![", kDeep) + "a" + repeat("](u)", kDeep) + "\n"; },
         Tag::Image, kDeep},
        {"footnote definitions", [] { return repeat("[^a]: ", kDeep) + "x\n"; },
         Tag::FootnoteDefinition, 2},
        {"definitions", [] { return "T\n" + repeat(": ", kDeep) + "d\n"; },
         Tag::DefinitionListDefinition, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = c.input();
        Events evs = ovra_commonmark::parse(in);
        // Each case must produce its container at least once and reach the stated depth, with
        // every Start closed by the matching End.
        EXPECT_GE(count_starts(evs, c.tag), 1u);
        EXPECT_GE(well_formed_depth(evs, in.size()), c.min_depth);
    }
}

// The time of one parse of `in`. The events are released after the clock stops.
double seconds_to_parse(const std::string& in) {
    return timing::seconds([&] { return ovra_commonmark::parse(in); });
}

// make(n) builds an input of roughly n bytes; cases with longer repeating units divide n by the
// unit's length, so "c|d\n" repeated n/4 times stays near n bytes.
struct Pathological {
    const char* name;
    std::function<std::string(std::size_t)> make;
};

TEST(ParseTiming, PathologicalInputsScaleLinearly) {
#if defined(OVRA_SANITIZE) || defined(OVRA_FUZZING)
    // Sanitizer and fuzzing builds run at a different speed, so a timing comparison there would
    // say nothing about the parser.
    GTEST_SKIP() << "timings mean nothing under sanitizers";
#endif
    const Pathological cases[] = {
        {"nested quotes", [](std::size_t n) { return repeat(">", n) + " a\n"; }},
        {"nested lists then blank lines",
         [](std::size_t n) { return repeat("- ", n / 2) + "a\n" + repeat("\n", n / 2); }},
        {"deep quote, lazy lines",
         [](std::size_t n) { return repeat("> ", 1000) + "a\n" + repeat("b\n", n / 2); }},
        {"deep list, continued lines",
         [](std::size_t n) {
             // 500 nested items, then n/1000 lines of 1000 spaces plus "b\n" (1002 bytes each), so
             // the input stays near n bytes while every line has to pass through the deep list.
             return repeat("- ", 500) + "a\n" + repeat(repeat(" ", 1000) + "b\n", n / 1000);
         }},
        {"unclosed emphasis", [](std::size_t n) { return repeat("*a ", n); }},
        {"alternating delimiters", [](std::size_t n) { return repeat("*a_", n); }},
        {"openers and closers mod 3", [](std::size_t n) { return repeat("a**b*", n); }},
        {"unclosed strikethrough", [](std::size_t n) { return repeat("~~a ", n); }},
        {"nested emphasis", [](std::size_t n) { return repeat("*", n) + "a" + repeat("*", n); }},
        {"unclosed brackets", [](std::size_t n) { return repeat("[", n) + "a"; }},
        {"unmatched closers", [](std::size_t n) { return repeat("]", n) + "a"; }},
        {"nested links", [](std::size_t n) { return repeat("[", n) + "a" + repeat("](b)", n); }},
        {"nested images", [](std::size_t n) { return repeat("![", n) + "a" + repeat("](b)", n); }},
        {"unclosed inline links", [](std::size_t n) { return repeat("[a](b ", n); }},
        {"unclosed link titles", [](std::size_t n) { return repeat("[a](b \"", n); }},
        {"unresolved references", [](std::size_t n) { return repeat("[a][", n); }},
        {"many resolved references", [](std::size_t n) { return "[a]: /u\n" + repeat("[a] ", n); }},
        {"backtick runs of growing length",
         [](std::size_t n) {
             // Runs of lengths 1, 2, 3 and so on, each separated by "a"; no two runs have the same
             // length, so no run finds a closing run and every backtick stays literal text.
             std::string s;
             for (std::size_t i = 1; s.size() < n; ++i) s += std::string(i, '`') + "a";
             return s;
         }},
        {"unmatched backticks", [](std::size_t n) { return repeat("a`", n); }},
        {"many run lengths, then many paragraphs",
         [](std::size_t n) {
             // The first half holds many distinct run lengths; the second half is n/8 paragraphs
             // of four bytes, each holding one unmatched backtick.
             std::string s;
             for (std::size_t i = 1; s.size() < n / 2; ++i) s += std::string(i, '`') + "a";
             return s + "\n\n" + repeat("`a\n\n", n / 8);
         }},
        {"less-than signs", [](std::size_t n) { return repeat("<", n); }},
        {"unclosed tags", [](std::size_t n) { return repeat("<a ", n); }},
        {"unclosed comments", [](std::size_t n) { return repeat("a <!-- ", n); }},
        {"unclosed processing instructions", [](std::size_t n) { return repeat("a <? ", n); }},
        {"unclosed declarations", [](std::size_t n) { return repeat("a <!A ", n); }},
        {"unclosed CDATA", [](std::size_t n) { return repeat("a <![CDATA[ ", n); }},
        {"CDATA openers before one bracket that ends none",
         [](std::size_t n) { return repeat("a <![CDATA[ ", n) + "]x"; }},
        {"items begun blank in loose lists in quotes",
         [](std::size_t n) { return repeat("- x\n  > -\n  >\n  > -\n\n  y\n", n / 24); }},
        {"unclosed comments in nested tight items",
         [](std::size_t n) {
             // each item's text is searched to the end of the item, which holds the deeper ones
             std::string s;
             // The indent grows by two per item, so each item nests inside the one before it; line
             // i is 2i+9 bytes long, so the total grows with the square of the item count and only
             // about the square root of n items fit.
             for (std::size_t i = 0; s.size() < n; ++i) s += std::string(2 * i, ' ') + "- x <!--\n";
             return s;
         }},
        {"unclosed declarations in nested tight items",
         [](std::size_t n) {
             std::string s;
             for (std::size_t i = 0; s.size() < n; ++i)
                 s += std::string(2 * i, ' ') + "- x <!X <? <![CDATA[\n";
             return s;
         }},
        {"autolink prefixes", [](std::size_t n) { return repeat("<a:", n); }},
        {"table rows", [](std::size_t n) { return "a|b\n-|-\n" + repeat("c|d\n", n / 4); }},
        {"wide table",
         [](std::size_t n) {
             // A header of n pipes over a delimiter row of n columns, then 100 one-cell rows; the
             // work per row must not grow with the header's width times the row count.
             return repeat("|", n) + "\n" + repeat("|-", n) + "\n" + repeat("a\n", 100);
         }},
        {"definitions", [](std::size_t n) { return "T\n" + repeat(": d\n", n / 4); }},
        {"wide header over many short rows",
         [](std::size_t n) {
             // n/8 columns over n/4 one-cell rows of two bytes each: filling every row out to the
             // header's width would cost columns times rows.
             return repeat("a|", n / 8) + "\n" + repeat("-|", n / 8) + "\n" + repeat("x\n", n / 4);
         }},
        {"footnote references", [](std::size_t n) { return "[^a]: x\n" + repeat("[^a] ", n); }},
        {"thematic-break lookalikes", [](std::size_t n) { return repeat("- ", n) + "x\n"; }},
        {"entities", [](std::size_t n) { return repeat("&amp;", n); }},
        {"setext paragraph", [](std::size_t n) { return repeat("a\n", n) + "---\n"; }},
        {"link reference definitions", [](std::size_t n) { return repeat("[a]: /u\n", n / 8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is timed at sizes starting from 100,000 bytes, and the time must grow in
        // proportion to the size.
        EXPECT_TRUE(timing::scales_linearly(
            std::size_t{100'000}, [&](std::size_t n) { return seconds_to_parse(c.make(n)); }));
    }
}

TEST(Limits, LinkLabelBudgetCountsNonAsciiBytes) {
    auto links = [](std::size_t n) {
        // 499 pairs make a 998-byte label that still resolves; 500 pairs make 1000 bytes, and that
        // label no longer does, so the limit falls between the two and counts bytes, not
        // characters.
        std::string label = repeat("\xc3\xa9", n);  // two bytes each
        Events evs = ovra_commonmark::parse("[" + label + "]: /u\n\n[" + label + "]\n");
        return count_starts(evs, Tag::Link);
    };
    EXPECT_EQ(links(499), 1u);
    EXPECT_EQ(links(500), 0u);
    // plain ASCII labels have no limit
    std::string ascii = repeat("a", 5000);
    EXPECT_EQ(
        count_starts(ovra_commonmark::parse("[" + ascii + "]: /u\n\n[" + ascii + "]\n"), Tag::Link),
        1u);
}

TEST(Limits, ReferenceExpansionIsBudgeted) {
    // each use of the definition spends 50,000 of a 100,000 budget
    std::string in = "[a]: /" + repeat("x", 49999) + "\n\n" + repeat("[a] ", 10) + "\n";
    EXPECT_EQ(count_starts(ovra_commonmark::parse(in), Tag::Link), 2u);
    // inline links are not budgeted
    std::string inl = repeat("[a](/" + repeat("x", 1000) + ") ", 200);
    EXPECT_EQ(count_starts(ovra_commonmark::parse(inl), Tag::Link), 200u);
}

TEST(Limits, FilledTableCellsAreCapped) {
    // 2^10 columns, 2^10 one-cell rows: filling every row would make 2^20 cells
    std::string in = repeat("a|", 1024) + "\n" + repeat("-|", 1024) + "\n" + repeat("x\n", 1024);
    Events evs = ovra_commonmark::parse(in);
    // The bound allows 2^18 filled cells, a quarter of the full 2^20, plus a small allowance of
    // twice the column count plus one.
    EXPECT_LE(count_starts(evs, Tag::TableCell), (std::size_t{1} << 18) + 2 * 1024 + 1);
    // Even with the cap in force, the events must still nest more than two containers deep.
    EXPECT_GT(well_formed_depth(evs, in.size()), 2u);
}

}  // namespace

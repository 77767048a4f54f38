// Code-block meta text, quoted values and highlight lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown.hpp"

using ovra_parser::markdown::CodeMeta;
using ovra_parser::markdown::parse_highlight_list;
using ovra_parser::markdown::parse_quoted_value;
using ovra_parser::markdown::read_code_meta;

namespace {

using Lines = std::vector<std::uint32_t>;

// The six results as one line: absent fields are left out.
std::string describe(const CodeMeta& m) {
    // Fields are appended in a fixed order (meta, title, caption, hl, sln, diff), whatever order
    // the meta text wrote them in. So "caption='c'title='t'" reads back as "title=[t] caption=[c]
    // ".
    std::string s;
    // The brackets make leading and doubled blanks visible, so " foo" shows as "meta=[ foo] ". An
    // empty meta text shows as "meta=[] ", which differs from an absent meta, which prints
    // nothing.
    if (m.meta) s += "meta=[" + *m.meta + "] ";
    if (m.title) s += "title=[" + *m.title + "] ";
    if (m.caption) s += "caption=[" + *m.caption + "] ";
    // Every line number gets its own trailing comma, so {1,3-5} reads "hl=1,3,4,5, ".
    if (m.highlight) {
        s += "hl=";
        for (auto v : *m.highlight) s += std::to_string(v) + ",";
        s += " ";
    }
    // Both flags are optional booleans. When absent they add nothing; when present they print 1 or
    // 0 by their value.
    if (m.show_line_numbers) s += std::string("sln=") + (*m.show_line_numbers ? "1 " : "0 ");
    if (m.diff) s += std::string("diff=") + (*m.diff ? "1 " : "0 ");
    return s;
}

TEST(CodeMeta, Options) {
    struct Case {
        std::string meta;
        std::string expected;
    };
    // The cases pin the rules of read_code_meta. A highlight list is sorted and merged, so "{5, 1,
    // 3,3}" gives 1,3,5. It accepts a plus sign, leading zeros, zero and blanks around "-" and
    // ",". A reversed range, a letter, an empty list or a value past 4294967295 leaves the braces
    // as meta words. A later brace list or title replaces an earlier one. An unclosed quote stays
    // as plain words. A tab splits words like a space. When a word is taken out, the rest are
    // joined by one space.
    const std::vector<Case> cases = {
        {"title='A b'", "title=[A b] "},
        {"title=\"A b\"", "title=[A b] "},
        {"foo  bar", "meta=[foo  bar] "},
        {" foo", "meta=[ foo] "},
        {"", "meta=[] "},
        {"   ", "meta=[   ] "},
        {"foo title='x'   bar", "meta=[foo bar] title=[x] "},
        {"{1,3-5} showLineNumbers", "hl=1,3,4,5, sln=1 "},
        {"{5, 1, 3,3}", "hl=1,3,5, "},
        {"{+2, 07}", "hl=2,7, "},
        {"{0}", "hl=0, "},
        {"{5-3}", "meta=[{5-3}] "},
        {"{1,x}", "meta=[{1,x}] "},
        {"{4294967296}", "meta=[{4294967296}] "},
        {"{4294967295}", "hl=4294967295, "},
        {"{1, 2} {9}", "hl=9, "},
        {"{}", "meta=[{}] "},
        {"{ , }", "meta=[{ , }] "},
        {"{1-2-3}", "meta=[{1-2-3}] "},
        {"{-1}", "meta=[{-1}] "},
        {"{1 - 3 , 2}", "hl=1,2,3, "},
        {"title='a' title='b'", "title=[b] "},
        {"caption='c'title='t'", "title=[t] caption=[c] "},
        {"title='open", "meta=[title='open] "},
        {"title='open x {2}", "meta=[title='open x] hl=2, "},
        {"showLineNumbers=true", "meta=[showLineNumbers=true] "},
        {"diff showLineNumbers", "sln=1 diff=1 "},
        {"diff\tx", "meta=[x] diff=1 "},
        {"diffx", "meta=[diffx] "},
        {"title='it\\'s'", "title=[it's] "},
        {"title='a\\\\b'", "title=[a\\b] "},
        {"title='a\\nb'", "title=[a\\nb] "},
        {"title='a\\\xC3\xA9'", "title=[a\\\xC3\xA9] "},
        {"title=\"say 'hi'\" {2}", "title=[say 'hi'] hl=2, "},
        {"{1,3}title='x'", "title=[x] hl=1,3, "},
        {"a\xC2\xA0title='x'", "meta=[a\xC2\xA0title='x'] "},  // one word: no ASCII blank in it
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(read_code_meta(c.meta)), c.expected) << "meta text: [" << c.meta << "]";
    // No meta text at all gives no fields. An empty meta text gives an empty meta field.
    EXPECT_EQ(describe(read_code_meta(std::nullopt)), "");
}

TEST(CodeMeta, WordsSplitOnlyAtAsciiBlanks) {
    // Unicode white space ends the gap before a word, but inside a word only tab, LF, FF, CR and
    // space end it.
    EXPECT_EQ(describe(read_code_meta("diff a\xC2\xA0"
                                      "b")),
              "meta=[a\xC2\xA0"
              "b] diff=1 ");
}

TEST(CodeMeta, QuotedValues) {
    // used counts the bytes taken, both quotes included: "'ab'" is 4, so a caller resumes at "
    // rest".
    auto q = parse_quoted_value("'ab' rest");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->value, "ab");
    EXPECT_EQ(q->used, 4u);
    EXPECT_FALSE(parse_quoted_value("'"));
    // The value must start at the first byte; a quote further in is not looked for.
    EXPECT_FALSE(parse_quoted_value("x'a'"));
    EXPECT_FALSE(parse_quoted_value("'abc"));
    EXPECT_FALSE(parse_quoted_value("'abc\\"));   // a final backslash is copied, no closing quote
    EXPECT_FALSE(parse_quoted_value("'abc\\'"));  // the quote is escaped
    // Inside double quotes a single quote is plain text, and a backslash escapes the double quote.
    q = parse_quoted_value("\"a'b\\\"c\"");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->value, "a'b\"c");
    // An empty quoted value is still found, using just its two quotes.
    q = parse_quoted_value("''");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->value, "");
    EXPECT_EQ(q->used, 2u);
}

TEST(CodeMeta, HighlightRangesAreBounded) {
    // The ranges and single numbers are merged: 3 already lies in 1-5, so it appears once.
    EXPECT_EQ(parse_highlight_list("1-5,3"), (Lines{1, 2, 3, 4, 5}));
    // A range of billions of lines is refused rather than expanded.
    EXPECT_FALSE(parse_highlight_list("0-4294967295"));
    // Each range alone holds at most 60001 lines, below the 100000 accepted next. So the refusal
    // comes from their total, 120001, not from either range.
    EXPECT_FALSE(parse_highlight_list("1-60000,100000-160000"));
    const auto full = parse_highlight_list("1-100000");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), 100000u);
}

}  // namespace

// Markdown regions as whole trees: the event mapping, the re-reading of citation runs and the
// language hints, and inline components in HTML chunks. Expected trees use the compact form of
// test_document_support.hpp (positions as "line:column:offset-line:column:offset").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown.hpp"
#include "test_document_support.hpp"

namespace {

// One whole-tree case: the input is parsed as a full document, and the root's children are
// compared with the JSON text.
struct TreeCase {
    // Only printed on a mismatch, ahead of the actual tree; it takes no part in the comparison.
    const char* name;
    const char* input;
    // Written as raw strings that open with a newline and indentation, which are plain JSON white
    // space and do not change the parsed value.
    const char* expected;  // the root's children
};

// Runs every case even after a failure, since EXPECT_EQ does not stop the loop. Each mismatch
// prints the case name and the actual tree dumped with an indent of 1.
void check(const std::vector<TreeCase>& cases) {
    for (const TreeCase& c : cases) {
        // The expected text is parsed for each case, so its positions compare as the compact
        // "l:c:o-l:c:o" strings.
        const ovra_test::Json expected = ovra_test::Json::parse(c.expected);
        // The whole input is parsed, so offsets count from the input's first byte and lines from
        // its first line.
        const ovra_test::Json actual = ovra_test::children(c.input);
        EXPECT_EQ(actual, expected) << c.name << "\nactual:\n" << actual.dump(1);
    }
}

// A block node ends where the next line starts, trailing newline included: "# Title\n" spans
// 1:1:0-2:1:8, while its text "Title" starts after the marker at 1:3:2. Text keeps the source as
// written: the escape "\\*b " and the entity "&amp;" stay undecoded. Soft and hard breaks both
// become a "\n" text, and the hard break's covers the two trailing blanks, 2:2:3-3:1:6. A code
// span's value drops the padding blanks ("a`b"), but its position covers the backticks. Only task
// items carry "checked".
const std::vector<TreeCase> kMarkdownCases = {
    {"blank region", "\n  \n",
     R"J(
         [])J"},
    {"headings", "# Title\n###### x\n",
     R"J(
         [
           {
             "type": "heading",
             "depth": 1,
             "position": "1:1:0-2:1:8",
             "children": [{"type": "text", "value": "Title", "position": "1:3:2-1:8:7"}]},
           {
             "type": "heading",
             "depth": 6,
             "position": "2:1:8-3:1:17",
             "children": [{"type": "text", "value": "x", "position": "2:8:15-2:9:16"}]}])J"},
    {"bullet and ordered lists", "- a\n\n3. b\n",
     R"J(
         [
           {
             "type": "list",
             "ordered": false,
             "position": "1:1:0-3:1:5",
             "children": [
               {
                 "type": "list_item",
                 "position": "1:1:0-3:1:5",
                 "children": [{"type": "text", "value": "a", "position": "1:3:2-1:4:3"}]}]},
           {
             "type": "list",
             "ordered": true,
             "position": "3:1:5-4:1:10",
             "children": [
               {
                 "type": "list_item",
                 "position": "3:1:5-4:1:10",
                 "children": [{"type": "text", "value": "b", "position": "3:4:8-3:5:9"}]}]}])J"},
    {"task list items", "- [x] done\n- [ ] open\n",
     R"J(
         [
           {
             "type": "list",
             "ordered": false,
             "position": "1:1:0-3:1:22",
             "children": [
               {
                 "type": "list_item",
                 "checked": true,
                 "position": "1:1:0-2:1:11",
                 "children": [{"type": "text", "value": "done", "position": "1:7:6-1:11:10"}]},
               {
                 "type": "list_item",
                 "checked": false,
                 "position": "2:1:11-3:1:22",
                 "children": [{"type": "text", "value": "open", "position": "2:7:17-2:11:21"}]}]}])J"},
    {"loose list items hold paragraphs", "- a\n\n- b\n",
     R"J(
         [
           {
             "type": "list",
             "ordered": false,
             "position": "1:1:0-4:1:9",
             "children": [
               {
                 "type": "list_item",
                 "position": "1:1:0-3:1:5",
                 "children": [
                   {
                     "type": "paragraph",
                     "position": "1:3:2-2:1:4",
                     "children": [{"type": "text", "value": "a", "position": "1:3:2-1:4:3"}]}]},
               {
                 "type": "list_item",
                 "position": "3:1:5-4:1:9",
                 "children": [
                   {
                     "type": "paragraph",
                     "position": "3:3:7-4:1:9",
                     "children": [{"type": "text", "value": "b", "position": "3:3:7-3:4:8"}]}]}]}])J"},
    {"thematic break", "***\n",
     R"J(
         [{"type": "thematic_break", "position": "1:1:0-2:1:4", "children": []}])J"},
    {"soft and hard breaks", "a\nb  \nc",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-3:2:7",
             "children": [
               {"type": "text", "value": "a", "position": "1:1:0-1:2:1"},
               {"type": "text", "value": "\n", "position": "1:2:1-2:1:2"},
               {"type": "text", "value": "b", "position": "2:1:2-2:2:3"},
               {"type": "text", "value": "\n", "position": "2:2:3-3:1:6"},
               {"type": "text", "value": "c", "position": "3:1:6-3:2:7"}]}])J"},
    {"source text kept as written", "a\\*b &amp; c",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:13:12",
             "children": [
               {"type": "text", "value": "a", "position": "1:1:0-1:2:1"},
               {"type": "text", "value": "\\*b ", "position": "1:2:1-1:6:5"},
               {"type": "text", "value": "&amp;", "position": "1:6:5-1:11:10"},
               {"type": "text", "value": " c", "position": "1:11:10-1:13:12"}]}])J"},
    {"code span", "x `` a`b `` y",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:14:13",
             "children": [
               {"type": "text", "value": "x ", "position": "1:1:0-1:3:2"},
               {"type": "code_inline", "value": "a`b", "position": "1:3:2-1:12:11"},
               {"type": "text", "value": " y", "position": "1:12:11-1:14:13"}]}])J"},
    {"link with title and image", "[text](u 't') ![an *x*](i.png)",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:31:30",
             "children": [
               {
                 "type": "link",
                 "url": "u",
                 "title": "t",
                 "position": "1:1:0-1:14:13",
                 "children": [{"type": "text", "value": "text", "position": "1:2:1-1:6:5"}]},
               {"type": "text", "value": " ", "position": "1:14:13-1:15:14"},
               {
                 "type": "image",
                 "url": "i.png",
                 "position": "1:15:14-1:31:30",
                 "children": [
                   {"type": "text", "value": "an ", "position": "1:17:16-1:20:19"},
                   {
                     "type": "emphasis",
                     "position": "1:20:19-1:23:22",
                     "children": [{"type": "text", "value": "x", "position": "1:21:20-1:22:21"}]}]}]}])J"},
    {"footnotes", "x[^1]\n\n[^1]: note\n",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-2:1:6",
             "children": [
               {"type": "text", "value": "x", "position": "1:1:0-1:2:1"},
               {"type": "footnote_reference", "label": "1", "position": "1:2:1-1:6:5", "children": []}]},
           {
             "type": "footnote_definition",
             "label": "1",
             "position": "3:1:7-4:1:18",
             "children": [
               {
                 "type": "paragraph",
                 "position": "3:7:13-4:1:18",
                 "children": [{"type": "text", "value": "note", "position": "3:7:13-3:11:17"}]}]}])J"},
    {"table", "| a | b |\n|:--|--:|\n| 1 | 2 |\n",
     R"J(
         [
           {
             "type": "table",
             "position": "1:1:0-4:1:30",
             "children": [
               {
                 "type": "table_row",
                 "position": "1:1:0-2:1:10",
                 "children": [
                   {
                     "type": "table_cell",
                     "position": "1:2:1-1:5:4",
                     "children": [{"type": "text", "value": "a", "position": "1:3:2-1:4:3"}]},
                   {
                     "type": "table_cell",
                     "position": "1:6:5-1:9:8",
                     "children": [{"type": "text", "value": "b", "position": "1:7:6-1:8:7"}]}]},
               {
                 "type": "table_row",
                 "position": "3:1:20-4:1:30",
                 "children": [
                   {
                     "type": "table_cell",
                     "position": "3:2:21-3:5:24",
                     "children": [{"type": "text", "value": "1", "position": "3:3:22-3:4:23"}]},
                   {
                     "type": "table_cell",
                     "position": "3:6:25-3:9:28",
                     "children": [{"type": "text", "value": "2", "position": "3:7:26-3:8:27"}]}]}]}])J"},
    {"definition list", "Term\n: Definition\n",
     R"J(
         [
           {
             "type": "definition_list",
             "position": "1:1:0-3:1:18",
             "children": [
               {
                 "type": "definition_term",
                 "position": "1:1:0-2:1:5",
                 "children": [{"type": "text", "value": "Term", "position": "1:1:0-1:5:4"}]},
               {
                 "type": "definition_description",
                 "position": "2:1:5-3:1:18",
                 "children": [{"type": "text", "value": "Definition", "position": "2:3:7-2:13:17"}]}]}])J"},
    {"code blocks", "```js title='x'\nlet a;\n```\n\n    indented\n\n~~~\nplain\n~~~\n",
     R"J(
         [
           {
             "type": "code_block",
             "value": "let a;\n",
             "title": "x",
             "lang": "js",
             "position": "1:1:0-3:4:26"},
           {"type": "code_block", "value": "indented\n", "position": "5:5:32-6:1:41"},
           {"type": "code_block", "value": "plain\n", "position": "7:1:42-9:4:55"}])J"},
    {"strikethrough and strong", "~~a~~ **b**",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:12:11",
             "children": [
               {
                 "type": "strikethrough",
                 "position": "1:1:0-1:6:5",
                 "children": [{"type": "text", "value": "a", "position": "1:3:2-1:4:3"}]},
               {"type": "text", "value": " ", "position": "1:6:5-1:7:6"},
               {
                 "type": "strong",
                 "position": "1:7:6-1:12:11",
                 "children": [{"type": "text", "value": "b", "position": "1:9:8-1:10:9"}]}]}])J"},
    {"block quote", "> q\n> r\n",
     R"J(
         [
           {
             "type": "blockquote",
             "position": "1:1:0-3:1:8",
             "children": [
               {
                 "type": "paragraph",
                 "position": "1:3:2-3:1:8",
                 "children": [
                   {"type": "text", "value": "q", "position": "1:3:2-1:4:3"},
                   {"type": "text", "value": "\n", "position": "1:4:3-2:1:4"},
                   {"type": "text", "value": "r", "position": "2:3:6-2:4:7"}]}]}])J"},
    {"citation in a paragraph", "See [@doe, p. 5].",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:18:17",
             "children": [
               {"type": "text", "value": "See ", "position": "1:1:0-1:5:4"},
               {"type": "citation", "keys": [{"id": "doe", "locator": "p. 5"}], "position": "1:5:4-1:17:16"},
               {"type": "text", "value": ".", "position": "1:17:16-1:18:17"}]}])J"},
    {"citation without a leading at", "[see @doe]",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:11:10",
             "children": [{"type": "citation", "keys": [{"id": "doe", "prefix": "see"}], "position": "1:1:0-1:11:10"}]}])J"},
    {"bracket closes before the at", "[a] and @b",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:11:10",
             "children": [
               {"type": "text", "value": "[", "position": "1:1:0-1:2:1"},
               {"type": "text", "value": "a", "position": "1:2:1-1:3:2"},
               {"type": "text", "value": "]", "position": "1:3:2-1:4:3"},
               {"type": "text", "value": " and @b", "position": "1:4:3-1:11:10"}]}])J"},
    {"run read again from its whole source", "> see [@doe,\n> p. 5]\n",
     R"J(
         [
           {
             "type": "blockquote",
             "position": "1:1:0-3:1:21",
             "children": [
               {
                 "type": "paragraph",
                 "position": "1:3:2-3:1:21",
                 "children": [{"type": "text", "value": "see [@doe,\n> p. 5]", "position": "1:3:2-2:8:20"}]}]}])J"},
    {"runs in list items and table cells", "- see [@doe]\n\n| h |\n|---|\n| [x @k] |\n",
     R"J(
         [
           {
             "type": "list",
             "ordered": false,
             "position": "1:1:0-3:1:14",
             "children": [
               {
                 "type": "list_item",
                 "position": "1:1:0-3:1:14",
                 "children": [
                   {"type": "text", "value": "see ", "position": "1:3:2-1:7:6"},
                   {"type": "citation", "keys": [{"id": "doe"}], "position": "1:7:6-1:13:12"}]}]},
           {
             "type": "table",
             "position": "3:1:14-6:1:37",
             "children": [
               {
                 "type": "table_row",
                 "position": "3:1:14-4:1:20",
                 "children": [
                   {
                     "type": "table_cell",
                     "position": "3:2:15-3:5:18",
                     "children": [{"type": "text", "value": "h", "position": "3:3:16-3:4:17"}]}]},
               {
                 "type": "table_row",
                 "position": "5:1:26-6:1:37",
                 "children": [
                   {
                     "type": "table_cell",
                     "position": "5:2:27-5:10:35",
                     "children": [
                       {
                         "type": "citation",
                         "keys": [{"id": "k", "prefix": "x"}],
                         "position": "5:3:28-5:9:34"}]}]}]}])J"},
    {"runs in footnotes and definitions are not read again",
     "[^n]: [x @k]\n\nT\n: [y @k]\n\nz[^n]\n",
     R"J(
         [
           {
             "type": "footnote_definition",
             "label": "n",
             "position": "1:1:0-3:1:14",
             "children": [
               {
                 "type": "paragraph",
                 "position": "1:7:6-2:1:13",
                 "children": [
                   {"type": "text", "value": "[", "position": "1:7:6-1:8:7"},
                   {"type": "text", "value": "x @k", "position": "1:8:7-1:12:11"},
                   {"type": "text", "value": "]", "position": "1:12:11-1:13:12"}]}]},
           {
             "type": "definition_list",
             "position": "3:1:14-7:1:32",
             "children": [
               {
                 "type": "definition_term",
                 "position": "3:1:14-4:1:16",
                 "children": [{"type": "text", "value": "T", "position": "3:1:14-3:2:15"}]},
               {
                 "type": "definition_description",
                 "position": "4:1:16-6:1:26",
                 "children": [
                   {"type": "text", "value": "[", "position": "4:3:18-4:4:19"},
                   {"type": "text", "value": "y @k", "position": "4:4:19-4:8:23"},
                   {"type": "text", "value": "]", "position": "4:8:23-4:9:24"}]}]},
           {
             "type": "paragraph",
             "position": "6:1:26-7:1:32",
             "children": [
               {"type": "text", "value": "z", "position": "6:1:26-6:2:27"},
               {"type": "footnote_reference", "label": "n", "position": "6:2:27-6:6:31", "children": []}]}])J"},
    {"language hints", "`print()`{python} runs `x`{py}",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:31:30",
             "children": [
               {"type": "code_inline", "value": "print()", "lang": "python", "position": "1:1:0-1:10:9"},
               {"type": "text", "value": " runs ", "position": "1:10:9-1:24:23"},
               {"type": "code_inline", "value": "x", "lang": "py", "position": "1:24:23-1:27:26"}]}])J"},
    {"hints that are not taken", "`x`{1py} `x`{a+b} `x`{} `x` {py}",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:33:32",
             "children": [
               {"type": "code_inline", "value": "x", "position": "1:1:0-1:4:3"},
               {"type": "text", "value": "{1py} ", "position": "1:4:3-1:10:9"},
               {"type": "code_inline", "value": "x", "position": "1:10:9-1:13:12"},
               {"type": "text", "value": "{a+b} ", "position": "1:13:12-1:19:18"},
               {"type": "code_inline", "value": "x", "position": "1:19:18-1:22:21"},
               {"type": "text", "value": "{} ", "position": "1:22:21-1:25:24"},
               {"type": "code_inline", "value": "x", "position": "1:25:24-1:28:27"},
               {"type": "text", "value": " {py}", "position": "1:28:27-1:33:32"}]}])J"},
    {"hint inside emphasis", "*`x`{rs} y*",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:12:11",
             "children": [
               {
                 "type": "emphasis",
                 "position": "1:1:0-1:12:11",
                 "children": [
                   {"type": "code_inline", "value": "x", "lang": "rs", "position": "1:2:1-1:5:4"},
                   {"type": "text", "value": " y", "position": "1:5:4-1:11:10"}]}]}])J"},
    {"cross-reference split by brackets", "see [a] {@fig:1} and [b]",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:25:24",
             "children": [
               {"type": "text", "value": "see ", "position": "1:1:0-1:5:4"},
               {"type": "text", "value": "[", "position": "1:5:4-1:6:5"},
               {"type": "text", "value": "a", "position": "1:6:5-1:7:6"},
               {"type": "text", "value": "]", "position": "1:7:6-1:8:7"},
               {"type": "text", "value": " ", "position": "1:8:7-1:9:8"},
               {"type": "cross_ref", "target": "fig:1", "position": "1:9:8-1:17:16"},
               {"type": "text", "value": " and ", "position": "1:17:16-1:22:21"},
               {"type": "text", "value": "[", "position": "1:22:21-1:23:22"},
               {"type": "text", "value": "b", "position": "1:23:22-1:24:23"},
               {"type": "text", "value": "]", "position": "1:24:23-1:25:24"}]}])J"},
};

// A capitalised tag name makes a component, and a lowercase one makes an html node holding the tag
// text. A self-closing tag in running text is inline. A pair gives isInline false, with rawContent
// the source between the tags and the children parsed from it. A stray closing tag or an unclosed
// opening tag becomes an error covering just that tag, and the text after it stays a sibling. A
// bad attribute value gives an error from the attribute to the tag's end, "b=1>" at 5-9. Quoted
// JSON or an underscore in the name is no tag at all: the text stays, split at "<".
const std::vector<TreeCase> kInlineComponentCases = {
    {"self-closing in running text is inline", "a <X/> b",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:9:8",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": true,
                 "attributes": [],
                 "position": "1:3:2-1:7:6",
                 "children": []},
               {"type": "text", "value": " b", "position": "1:7:6-1:9:8"}]}])J"},
    {"closing through the inline stack", "a <X k='v'>b</X> c",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:19:18",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [{"name": "k", "value": "v", "position": "1:6:5-1:11:10"}],
                 "rawContent": "b",
                 "position": "1:3:2-1:17:16",
                 "children": [{"type": "text", "value": "b", "position": "1:12:11-1:13:12"}]},
               {"type": "text", "value": " c", "position": "1:17:16-1:19:18"}]}])J"},
    {"stray closing tag", "a </X> b",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:9:8",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "error",
                 "message": "Unexpected closing tag </X>",
                 "rawContent": "</X>",
                 "position": "1:3:2-1:7:6"},
               {"type": "text", "value": " b", "position": "1:7:6-1:9:8"}]}])J"},
    {"unclosed inline tag stays in its paragraph", "a <X>b",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:7:6",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "error",
                 "message": "Unclosed tag <X>",
                 "rawContent": "<X>",
                 "position": "1:3:2-1:6:5"},
               {"type": "text", "value": "b", "position": "1:6:5-1:7:6"}]}])J"},
    {"tag error in running text", "a <X b=1> c",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:12:11",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "error",
                 "message": "Invalid attribute value after '=' for 'b'",
                 "rawContent": "b=1>",
                 "position": "1:6:5-1:10:9"},
               {"type": "text", "value": " c", "position": "1:10:9-1:12:11"}]}])J"},
    {"lowercase tags are html", "a <span>b</span>",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:17:16",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "html",
                 "position": "1:3:2-1:9:8",
                 "children": [{"type": "text", "value": "<span>", "position": "1:3:2-1:9:8"}]},
               {"type": "text", "value": "b", "position": "1:9:8-1:10:9"},
               {
                 "type": "html",
                 "position": "1:10:9-1:17:16",
                 "children": [{"type": "text", "value": "</span>", "position": "1:10:9-1:17:16"}]}]}])J"},
    {"html block lines", "<div>\nhello\n</div>\n",
     R"J(
         [
           {
             "type": "html",
             "position": "1:1:0-4:1:19",
             "children": [
               {"type": "text", "value": "<div>\n", "position": "1:1:0-2:1:6"},
               {"type": "text", "value": "hello\n", "position": "2:1:6-3:1:12"},
               {"type": "text", "value": "</div>\n", "position": "3:1:12-4:1:19"}]}])J"},
    {"component in an html block line", "<div><A/><B/></div>\n",
     R"J(
         [
           {
             "type": "html",
             "position": "1:1:0-2:1:20",
             "children": [
               {
                 "type": "component",
                 "name": "A",
                 "isInline": false,
                 "attributes": [],
                 "position": "1:6:5-1:20:19",
                 "children": []}]}])J"},
    {"closed component in an html block line", "<div><X>*one*</X></div>\n",
     R"J(
         [
           {
             "type": "html",
             "position": "1:1:0-2:1:24",
             "children": [
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "*one*",
                 "position": "1:6:5-1:18:17",
                 "children": [{"type": "text", "value": "*one*", "position": "1:9:8-1:14:13"}]}]}])J"},
    {"component inside a comment", "a <!-- <X/> --> b",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:18:17",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": true,
                 "attributes": [],
                 "position": "1:8:7-1:16:15",
                 "children": []},
               {"type": "text", "value": " b", "position": "1:16:15-1:18:17"}]}])J"},
    {"closing tag with a blank", "a <X>b</X > c",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:14:13",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "b",
                 "position": "1:3:2-1:12:11",
                 "children": [{"type": "text", "value": "b", "position": "1:6:5-1:7:6"}]},
               {"type": "text", "value": " c", "position": "1:12:11-1:14:13"}]}])J"},
    {"variable and number attributes", "a <X v={$user.name} n={42}/> b",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:31:30",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": true,
                 "attributes": [
                   {
                     "name": "v",
                     "value": {"path": "user.name", "position": "1:8:7-1:20:19"},
                     "position": "1:6:5-1:20:19"},
                   {"name": "n", "value": 42, "position": "1:21:20-1:27:26"}],
                 "position": "1:3:2-1:29:28",
                 "children": []},
               {"type": "text", "value": " b", "position": "1:29:28-1:31:30"}]}])J"},
    {"json array attribute", "a <X d={{[1,2]}}/> b",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:21:20",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": true,
                 "attributes": [{"name": "d", "value": [1, 2], "position": "1:6:5-1:17:16"}],
                 "position": "1:3:2-1:19:18",
                 "children": []},
               {"type": "text", "value": " b", "position": "1:19:18-1:21:20"}]}])J"},
    {"json with quotes is no html", "a <X d={{\"k\":1}}/> b",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:21:20",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {"type": "text", "value": "<", "position": "1:3:2-1:4:3"},
               {"type": "text", "value": "X d={{\"k\":1}}/> b", "position": "1:4:3-1:21:20"}]}])J"},
    {"underscore names are no html", "a <My_Card/> b",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:15:14",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {"type": "text", "value": "<", "position": "1:3:2-1:4:3"},
               {"type": "text", "value": "My_Card/> b", "position": "1:4:3-1:15:14"}]}])J"},
    {"emphasis inside an inline component keeps its text", "p <X>*a*</X>",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:13:12",
             "children": [
               {"type": "text", "value": "p ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "*a*",
                 "position": "1:3:2-1:13:12",
                 "children": [
                   {
                     "type": "emphasis",
                     "position": "1:6:5-1:9:8",
                     "children": [
                       {"type": "text", "value": "a", "position": "1:7:6-1:8:7"}]}]}]}])J"},
    {"unclosed inline tag leaves the following blocks alone", "a <X>b\n\n# H\n",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-2:1:7",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "error",
                 "message": "Unclosed tag <X>",
                 "rawContent": "<X>",
                 "position": "1:3:2-1:6:5"},
               {"type": "text", "value": "b", "position": "1:6:5-1:7:6"}]},
           {
             "type": "heading",
             "depth": 1,
             "position": "3:1:8-4:1:12",
             "children": [
               {"type": "text", "value": "H", "position": "3:3:10-3:4:11"}]}])J"},
    {"block tag line inside an html block", "<div>\n<X>\n</div>\n\ntext </X>\n",
     R"J(
         [
           {
             "type": "html",
             "position": "1:1:0-2:1:6",
             "children": [{"type": "text", "value": "<div>\n", "position": "1:1:0-2:1:6"}]},
           {
             "type": "error",
             "message": "Unclosed tag <X>",
             "rawContent": "<X>\n</div>\n\ntext </X>\n",
             "position": "2:1:6-6:1:28"}])J"},
    {"tag in an html block and closing tag in text: the error stays in the html node",
     "<div>\n<p><X>\n</div>\n\ntext </X>\n",
     R"J(
         [
           {
             "type": "html",
             "position": "1:1:0-4:1:20",
             "children": [
               {"type": "text", "value": "<div>\n", "position": "1:1:0-2:1:6"},
               {
                 "type": "error",
                 "message": "Unclosed tag <X>",
                 "rawContent": "<X>",
                 "position": "2:4:9-2:7:12"},
               {"type": "text", "value": "</div>\n", "position": "3:1:13-4:1:20"}]},
           {
             "type": "paragraph",
             "position": "5:1:21-6:1:31",
             "children": [
               {"type": "text", "value": "text ", "position": "5:1:21-5:6:26"},
               {
                 "type": "error",
                 "message": "Unexpected closing tag </X>",
                 "rawContent": "</X>",
                 "position": "5:6:26-5:10:30"}]}])J"},
    {"failed tag after a tag error in the same html line", "<div><Y k=1/><X>\n\nafter </X>\n",
     R"J(
         [
           {
             "type": "html",
             "position": "1:1:0-2:1:17",
             "children": [
               {
                 "type": "error",
                 "message": "Invalid attribute value after '=' for 'k'",
                 "rawContent": "k=1/><X>\n",
                 "position": "1:9:8-2:1:17"},
               {
                 "type": "error",
                 "message": "Unclosed tag <X>",
                 "rawContent": "<X>",
                 "position": "1:14:13-1:17:16"}]},
           {
             "type": "paragraph",
             "position": "3:1:18-4:1:29",
             "children": [
               {"type": "text", "value": "after ", "position": "3:1:18-3:7:24"},
               {
                 "type": "error",
                 "message": "Unexpected closing tag </X>",
                 "rawContent": "</X>",
                 "position": "3:7:24-3:11:28"}]}])J"},
};

// An inline component closes only where its closing tag meets the containers that its opening tag
// met; a tag that fails is open for nothing, and every node stands where it would without it.
const std::vector<TreeCase> kInlineTagContainerCases = {
    {"unclosed tag in a paragraph: the blocks after it keep their text",
     "Returns Promise<T> now.\n\n## API\n\nText.\n",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-2:1:24",
             "children": [
               {"type": "text", "value": "Returns Promise", "position": "1:1:0-1:16:15"},
               {
                 "type": "error",
                 "message": "Unclosed tag <T>",
                 "rawContent": "<T>",
                 "position": "1:16:15-1:19:18"},
               {"type": "text", "value": " now.", "position": "1:19:18-1:24:23"}]},
           {
             "type": "heading",
             "depth": 2,
             "position": "3:1:25-4:1:32",
             "children": [
               {"type": "text", "value": "API", "position": "3:4:28-3:7:31"}]},
           {
             "type": "paragraph",
             "position": "5:1:33-6:1:39",
             "children": [
               {"type": "text", "value": "Text.", "position": "5:1:33-5:6:38"}]}])J"},
    {"unclosed tag in a tight list item", "- returns Promise<T>\n- second\n\n## API\n",
     R"J(
         [
           {
             "type": "list",
             "ordered": false,
             "position": "1:1:0-4:1:31",
             "children": [
               {
                 "type": "list_item",
                 "position": "1:1:0-2:1:21",
                 "children": [
                   {"type": "text", "value": "returns Promise", "position": "1:3:2-1:18:17"},
                   {
                     "type": "error",
                     "message": "Unclosed tag <T>",
                     "rawContent": "<T>",
                     "position": "1:18:17-1:21:20"}]},
               {
                 "type": "list_item",
                 "position": "2:1:21-4:1:31",
                 "children": [
                   {"type": "text", "value": "second", "position": "2:3:23-2:9:29"}]}]},
           {
             "type": "heading",
             "depth": 2,
             "position": "4:1:31-5:1:38",
             "children": [
               {"type": "text", "value": "API", "position": "4:4:34-4:7:37"}]}])J"},
    {"link and strong inside a component keep their text",
     "a <X>see [link](u) and **bold** here</X> b\n",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-2:1:43",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "see [link](u) and **bold** here",
                 "position": "1:3:2-1:41:40",
                 "children": [
                   {"type": "text", "value": "see ", "position": "1:6:5-1:10:9"},
                   {
                     "type": "link",
                     "url": "u",
                     "position": "1:10:9-1:19:18",
                     "children": [
                       {"type": "text", "value": "link", "position": "1:11:10-1:15:14"}]},
                   {"type": "text", "value": " and ", "position": "1:19:18-1:24:23"},
                   {
                     "type": "strong",
                     "position": "1:24:23-1:32:31",
                     "children": [
                       {"type": "text", "value": "bold", "position": "1:26:25-1:30:29"}]},
                   {"type": "text", "value": " here", "position": "1:32:31-1:37:36"}]},
               {"type": "text", "value": " b", "position": "1:41:40-1:43:42"}]}])J"},
    {"component across html blocks of a block quote",
     "> <Listing k=\"a\">\n>\n> text\n>\n> </Listing>\n",
     R"J(
         [
           {
             "type": "blockquote",
             "position": "1:1:0-6:1:42",
             "children": [
               {"type": "html", "position": "1:3:2-2:1:18", "children": []},
               {
                 "type": "html",
                 "position": "5:3:31-6:1:42",
                 "children": [
                   {
                     "type": "component",
                     "name": "Listing",
                     "isInline": false,
                     "attributes": [{"name": "k", "position": "1:12:11-1:17:16", "value": "a"}],
                     "rawContent": "\n>\n> text\n>\n> ",
                     "position": "1:3:2-6:1:42",
                     "children": [
                       {
                         "type": "paragraph",
                         "position": "3:3:22-4:1:27",
                         "children": [
                           {"type": "text", "value": "text", "position": "3:3:22-3:7:26"}]}]}]}]}])J"},
    {"misnested closing tag: the discarded tag's content stays", "z <X>a <Y>b</X>",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:16:15",
             "children": [
               {"type": "text", "value": "z ", "position": "1:1:0-1:3:2"},
               {
                 "type": "error",
                 "message": "Unclosed tag <X>",
                 "rawContent": "<X>",
                 "position": "1:3:2-1:6:5"},
               {"type": "text", "value": "a ", "position": "1:6:5-1:8:7"},
               {"type": "text", "value": "b", "position": "1:11:10-1:12:11"},
               {
                 "type": "error",
                 "message": "Misnested tags: expected </Y>, found </X>",
                 "rawContent": "</X>",
                 "position": "1:12:11-1:16:15"}]}])J"},
    {"closing tag in the next paragraph", "Some <Note>text\n\nMore text</Note> end\n",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-2:1:16",
             "children": [
               {"type": "text", "value": "Some ", "position": "1:1:0-1:6:5"},
               {
                 "type": "error",
                 "message": "Unclosed tag <Note>",
                 "rawContent": "<Note>",
                 "position": "1:6:5-1:12:11"},
               {"type": "text", "value": "text", "position": "1:12:11-1:16:15"}]},
           {
             "type": "paragraph",
             "position": "3:1:17-4:1:38",
             "children": [
               {"type": "text", "value": "More text", "position": "3:1:17-3:10:26"},
               {
                 "type": "error",
                 "message": "Unexpected closing tag </Note>",
                 "rawContent": "</Note>",
                 "position": "3:10:26-3:17:33"},
               {"type": "text", "value": " end", "position": "3:17:33-3:21:37"}]}])J"},
    {"closing tag inside an emphasis that opened after the tag", "a <X>*b</X>* c",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:15:14",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "error",
                 "message": "Unclosed tag <X>",
                 "rawContent": "<X>",
                 "position": "1:3:2-1:6:5"},
               {
                 "type": "emphasis",
                 "position": "1:6:5-1:13:12",
                 "children": [
                   {"type": "text", "value": "b", "position": "1:7:6-1:8:7"},
                   {
                     "type": "error",
                     "message": "Unexpected closing tag </X>",
                     "rawContent": "</X>",
                     "position": "1:8:7-1:12:11"}]},
               {"type": "text", "value": " c", "position": "1:13:12-1:15:14"}]}])J"},
    {"closing tag that meets the tag's containers after one that does not", "a <X>*b</X>* c</X>",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:19:18",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "*b</X>* c",
                 "position": "1:3:2-1:19:18",
                 "children": [
                   {
                     "type": "emphasis",
                     "position": "1:6:5-1:13:12",
                     "children": [
                       {"type": "text", "value": "b", "position": "1:7:6-1:8:7"},
                       {
                         "type": "error",
                         "message": "Unexpected closing tag </X>",
                         "rawContent": "</X>",
                         "position": "1:8:7-1:12:11"}]},
                   {"type": "text", "value": " c", "position": "1:13:12-1:15:14"}]}]}])J"},
    {"emphasis that opens and ends between the tags joins the component", "a <X>*b* c</X> d",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:17:16",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "*b* c",
                 "position": "1:3:2-1:15:14",
                 "children": [
                   {
                     "type": "emphasis",
                     "position": "1:6:5-1:9:8",
                     "children": [
                       {"type": "text", "value": "b", "position": "1:7:6-1:8:7"}]},
                   {"type": "text", "value": " c", "position": "1:9:8-1:11:10"}]},
               {"type": "text", "value": " d", "position": "1:15:14-1:17:16"}]}])J"},
    {"tag that fails inside a component that closes", "a <X>b *c <Y>d* e</X>",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:22:21",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "b *c <Y>d* e",
                 "position": "1:3:2-1:22:21",
                 "children": [
                   {"type": "text", "value": "b ", "position": "1:6:5-1:8:7"},
                   {
                     "type": "emphasis",
                     "position": "1:8:7-1:16:15",
                     "children": [
                       {"type": "text", "value": "c ", "position": "1:9:8-1:11:10"},
                       {
                         "type": "error",
                         "message": "Unclosed tag <Y>",
                         "rawContent": "<Y>",
                         "position": "1:11:10-1:14:13"},
                       {"type": "text", "value": "d", "position": "1:14:13-1:15:14"}]},
                   {"type": "text", "value": " e", "position": "1:16:15-1:18:17"}]}]}])J"},
    {"component that closes inside an emphasis whose other tag fails", "*a <X>b</X> <Y>c*",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-1:18:17",
             "children": [
               {
                 "type": "emphasis",
                 "position": "1:1:0-1:18:17",
                 "children": [
                   {"type": "text", "value": "a ", "position": "1:2:1-1:4:3"},
                   {
                     "type": "component",
                     "name": "X",
                     "isInline": false,
                     "attributes": [],
                     "rawContent": "b",
                     "position": "1:4:3-1:12:11",
                     "children": [
                       {"type": "text", "value": "b", "position": "1:7:6-1:8:7"}]},
                   {"type": "text", "value": " ", "position": "1:12:11-1:13:12"},
                   {
                     "type": "error",
                     "message": "Unclosed tag <Y>",
                     "rawContent": "<Y>",
                     "position": "1:13:12-1:16:15"},
                   {"type": "text", "value": "c", "position": "1:16:15-1:17:16"}]}]}])J"},
    {"table cells are containers", "| a <X> | b </X> |\n|---|---|\n",
     R"J(
         [
           {
             "type": "table",
             "position": "1:1:0-3:1:29",
             "children": [
               {
                 "type": "table_row",
                 "position": "1:1:0-2:1:19",
                 "children": [
                   {
                     "type": "table_cell",
                     "position": "1:2:1-1:9:8",
                     "children": [
                       {"type": "text", "value": "a ", "position": "1:3:2-1:5:4"},
                       {
                         "type": "error",
                         "message": "Unclosed tag <X>",
                         "rawContent": "<X>",
                         "position": "1:5:4-1:8:7"}]},
                   {
                     "type": "table_cell",
                     "position": "1:10:9-1:18:17",
                     "children": [
                       {"type": "text", "value": "b ", "position": "1:11:10-1:13:12"},
                       {
                         "type": "error",
                         "message": "Unexpected closing tag </X>",
                         "rawContent": "</X>",
                         "position": "1:13:12-1:17:16"}]}]}]}])J"},
    {"html block that opens between the tags keeps its own nodes",
     "<p><X>\n\n<p><Y/>\n\n<p>z\n</X> t\n",
     R"J(
         [
           {"type": "html", "position": "1:1:0-2:1:7", "children": []},
           {
             "type": "html",
             "position": "5:1:17-7:1:29",
             "children": [
               {"type": "text", "value": "<p>z\n", "position": "5:1:17-6:1:22"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "\n\n<p><Y/>\n\n<p>z\n",
                 "position": "1:4:3-7:1:29",
                 "children": [
                   {
                     "type": "html",
                     "position": "3:1:8-4:1:16",
                     "children": [
                       {
                         "type": "component",
                         "name": "Y",
                         "isInline": false,
                         "attributes": [],
                         "position": "3:4:11-3:8:15",
                         "children": []}]}]}]}])J"},
    {"nodes found before an opening tag in its chunk stand before its component",
     "<div><Y k=1/><X>\n</X> more\n",
     R"J(
         [
           {
             "type": "html",
             "position": "1:1:0-3:1:27",
             "children": [
               {
                 "type": "error",
                 "message": "Invalid attribute value after '=' for 'k'",
                 "rawContent": "k=1/><X>\n",
                 "position": "1:9:8-2:1:17"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "\n",
                 "position": "1:14:13-3:1:27",
                 "children": []}]}])J"},
    {"a failed tag before an opening tag in the same chunk", "<p><Y><X>\n</X> more\n",
     R"J(
         [
           {
             "type": "html",
             "position": "1:1:0-3:1:20",
             "children": [
               {
                 "type": "error",
                 "message": "Unclosed tag <Y>",
                 "rawContent": "<Y>",
                 "position": "1:4:3-1:7:6"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "\n",
                 "position": "1:7:6-3:1:20",
                 "children": []}]}])J"},
};

// "[@doe, p. 5]" becomes one citation with key doe and locator "p. 5", spanning the brackets,
// 4-16. "[see @doe]" puts "see" in the prefix, and "[a] and @b" stays text. A run that crosses a
// quote's "> " continuation is read again from its whole source, so it becomes one text that keeps
// the marker. A hint such as "{python}" directly after a code span sets lang and leaves no text,
// so " runs " spans 9-23. "{1py}", "{a+b}", "{}" and a hint after a blank stay text.
TEST(Markdown, EventMappingAndPasses) { check(kMarkdownCases); }

// Each line of an html block becomes its own text child, newline included. A tag alone on a line
// inside an html block ("<X>\n" after "<div>\n") gives an error whose rawContent runs to the end
// of the document, 2:1:6-6:1:28, and the html block keeps only its first line. When "<X>" shares
// its line with "<p>", the error stays inside the html node, and the later "</X>" in a paragraph
// is unexpected. After an attribute error in a line, a later "<X>" on it still gets its own
// unclosed error.
TEST(Markdown, InlineComponentsInHtmlChunks) { check(kInlineComponentCases); }

// A closing tag in the next paragraph, in another table cell, or inside an emphasis that opened
// after the tag gives an unexpected-closing error, and its tag is reported unclosed. In "a
// <X>*b</X>* c</X>" only the second "</X>" meets X's containers, so it closes X, and rawContent
// keeps the failed first one. In a block quote the component goes into the html node holding its
// closing tag and spans 1:3:2-6:1:42; its rawContent keeps the "> " markers, and the first html
// node is left empty. With misnested tags, X is reported unclosed and Y's text "b" stays a
// sibling.
TEST(Markdown, InlineTagsMeetTheirContainers) { check(kInlineTagContainerCases); }

TEST(Markdown, RegionOffsetsAreAbsolute) {
    // A region that starts after the frontmatter and a component.
    const ovra_test::Json kids = ovra_test::children("---\na: 1\n---\n<X/>\n*b* `c`{js}\n");
    // The paragraph is the second of exactly two root children.
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[1], ovra_test::Json::parse(R"J(
        {"type": "paragraph", "position": "5:1:18-6:1:30", "children": [
          {"type": "emphasis", "position": "5:1:18-5:4:21",
           "children": [{"type": "text", "value": "b", "position": "5:2:19-5:3:20"}]},
          {"type": "text", "value": " ", "position": "5:4:21-5:5:22"},
          {"type": "code_inline", "value": "c", "lang": "js", "position": "5:5:22-5:8:25"}]})J"));
}

// Past the bound on open inline components, a further opening tag stays plain HTML, and so does the
// closing tag that pairs with it: every other closing tag still meets its own tag.
TEST(Markdown, InlineNestingBound) {
    // Each document opens bound components and then one more tag, so that tag is the first past
    // the bound.
    const std::size_t bound = ovra_parser::markdown::kMaxInlineDepth;
    // With "X" the refused tag shares the open components' name, so its "</X>" must pair with it
    // rather than close the innermost component. With "Y" the names differ.
    for (const char* inner : {"X", "Y"}) {
        std::string doc = "a ";
        // For bound 2 and inner "X" the document is "a <X><X><X>b</X></X></X>".
        for (std::size_t i = 0; i < bound; ++i) doc += "<X>";
        doc += std::string("<") + inner + ">b</" + inner + ">";
        for (std::size_t i = 0; i < bound; ++i) doc += "</X>";
        const ovra_test::Json para = ovra_test::children(doc).at(0);
        // The paragraph holds the text "a " and the outermost component, and nothing after it, so
        // every outer "</X>" closed a component.
        ASSERT_EQ(para.at("children").size(), 2u) << inner;
        std::size_t depth = 0;
        // Follows each component's first child downward; the loop ends at the first node that is
        // not a component.
        const ovra_test::Json* node = &para["children"][1];
        const ovra_test::Json* innermost = nullptr;
        while (node->at("type") == "component") {
            ++depth;
            innermost = node;
            node = &node->at("children").at(0);
        }
        // Exactly bound components nest, so the tag past the bound did not become one.
        EXPECT_EQ(depth, bound) << inner;
        ASSERT_NE(innermost, nullptr);
        const ovra_test::Json& kids = innermost->at("children");
        // The innermost component holds three nodes: html for the refused opening tag, the text
        // "b", and html for its closing tag.
        ASSERT_EQ(kids.size(), 3u) << inner;
        EXPECT_EQ(kids[0].at("type"), "html");
        // The html node's single text child holds the tag as written.
        EXPECT_EQ(kids[0].at("children").at(0).at("value"), std::string("<") + inner + ">");
        EXPECT_EQ(kids[1].at("value"), "b");
        EXPECT_EQ(kids[2].at("type"), "html");
        EXPECT_EQ(kids[2].at("children").at(0).at("value"), std::string("</") + inner + ">");
    }
}

}  // namespace

namespace {

// Input such as "[@[@[@" makes one text event per byte. Where the run is read again as a whole, it
// must come out as that one reading; where it is not (footnote definitions, definition lists,
// components closed by a tag), every event keeps its own node, as any other text does there.
const std::vector<TreeCase> kSplitRunCases = {
    {"paragraph: one reading", "x [@[@a\n",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-2:1:8",
             "children": [{"type": "text", "value": "x [@[@a", "position": "1:1:0-1:8:7"}]}])J"},
    {"footnote definition: one node per event", "[^1]: x [@[@a\n",
     R"J(
         [
           {
             "type": "footnote_definition",
             "label": "1",
             "position": "1:1:0-2:1:14",
             "children": [
               {
                 "type": "paragraph",
                 "position": "1:7:6-2:1:14",
                 "children": [
                   {"type": "text", "value": "x ", "position": "1:7:6-1:9:8"},
                   {"type": "text", "value": "[", "position": "1:9:8-1:10:9"},
                   {"type": "text", "value": "@", "position": "1:10:9-1:11:10"},
                   {"type": "text", "value": "[", "position": "1:11:10-1:12:11"},
                   {"type": "text", "value": "@a", "position": "1:12:11-1:14:13"}]}]}])J"},
    {"component closed by a tag: one node per event", "a <X>b [@[@c</X>\n",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-2:1:17",
             "children": [
               {"type": "text", "value": "a ", "position": "1:1:0-1:3:2"},
               {
                 "type": "component",
                 "name": "X",
                 "isInline": false,
                 "attributes": [],
                 "rawContent": "b [@[@c",
                 "position": "1:3:2-1:17:16",
                 "children": [
                   {"type": "text", "value": "b ", "position": "1:6:5-1:8:7"},
                   {"type": "text", "value": "[", "position": "1:8:7-1:9:8"},
                   {"type": "text", "value": "@", "position": "1:9:8-1:10:9"},
                   {"type": "text", "value": "[", "position": "1:10:9-1:11:10"},
                   {"type": "text", "value": "@c", "position": "1:11:10-1:13:12"}]}]}])J"},
    {"unclosed component: the text before it is read again", "a [@[@b <X>c\n",
     R"J(
         [
           {
             "type": "paragraph",
             "position": "1:1:0-2:1:13",
             "children": [
               {"type": "text", "value": "a [@[@b ", "position": "1:1:0-1:9:8"},
               {
                 "type": "error",
                 "message": "Unclosed tag <X>",
                 "rawContent": "<X>",
                 "position": "1:9:8-1:12:11"},
               {"type": "text", "value": "c", "position": "1:12:11-1:13:12"}]}])J"},
};

}  // namespace

// In a paragraph the per-byte pieces of "[@[@a" are read again as one run, and since they hold no
// citation they come out as one text, "x [@[@a", spanning 0-7. In a footnote definition or a
// component closed by a tag, every piece keeps its own node and position. A component left
// unclosed does not stop the reading: "a [@[@b " before it is merged into one node.
TEST(Markdown, SplitTextRuns) { check(kSplitRunCases); }

namespace {

// Kinds one a line, indented by depth, with a list item's box and a text's value: enough to see
// which item holds a marker and that no text is made for it.
void outline(const ovra_test::Json& nodes, int depth, std::string& out) {
    // Prints one line per node: two blanks of indent per depth, then the type, the box of a node
    // that has "checked", and the value of a text. Children follow one level deeper, so an item
    // with "checked" true at depth 1 prints "  list_item [x]".
    for (const ovra_test::Json& n : nodes) {
        out += std::string(2 * depth, ' ') + n.at("type").get<std::string>();
        // A node without "checked" prints no box, so an item whose marker went elsewhere shows
        // bare.
        if (n.contains("checked")) out += n.at("checked").get<bool>() ? " [x]" : " [ ]";
        // dump() writes the value as a quoted JSON string, so "Title" prints as "\"Title\"", and a
        // marker left behind as text would show up plainly.
        if (n.at("type") == "text") out += " " + n.at("value").dump();
        out += "\n";
        if (n.contains("children")) outline(n.at("children"), depth + 1, out);
    }
}

// The input is a whole document, and expected is the outline of the root's children, one
// newline-ended line per node.
struct OutlineCase {
    const char* name;
    const char* input;
    const char* expected;
};

// The library hands the marker of an item to the item's first block, whatever that block is, or
// holds it back past a nested list to the next block: it belongs to the innermost item open.
TEST(Markdown, TaskMarkersHandedToABlockCheckTheirItem) {
    // In each case the box lands on the item the marker belongs to. A capital "[X]" also counts as
    // checked and prints "[x]". A marker held back past an empty nested item ("*") goes to the
    // outer item, and the nested item gets no box. No case leaves a text for the marker.
    const std::vector<OutlineCase> cases = {
        {"setext heading", "- [x] Title\n  ---\n",
         "list\n"
         "  list_item [x]\n"
         "    heading\n"
         "      text \"Title\"\n"},
        {"setext heading of level 1, ordered, capital X", "1. [X] a\n   ===\n",
         "list\n"
         "  list_item [x]\n"
         "    heading\n"
         "      text \"a\"\n"},
        {"block quote", "- [x] > q\n",
         "list\n"
         "  list_item [x]\n"
         "    blockquote\n"
         "      paragraph\n"
         "        text \"q\"\n"},
        {"block quotes nested, unchecked", "- [ ] > > q\n",
         "list\n"
         "  list_item [ ]\n"
         "    blockquote\n"
         "      blockquote\n"
         "        paragraph\n"
         "          text \"q\"\n"},
        {"footnote definition", "- [x] [^1]: note\n",
         "list\n"
         "  list_item [x]\n"
         "    footnote_definition\n"
         "      paragraph\n"
         "        text \"note\"\n"},
        {"footnote definition in a block quote", "- [x] > [^1]: a\n",
         "list\n"
         "  list_item [x]\n"
         "    blockquote\n"
         "      footnote_definition\n"
         "        paragraph\n"
         "          text \"a\"\n"},
        {"definition term", "- [x] Term\n  : def\n",
         "list\n"
         "  list_item [x]\n"
         "    definition_list\n"
         "      definition_term\n"
         "        text \"Term\"\n"
         "      definition_description\n"
         "        text \"def\"\n"},
        {"definition term, and an item in its description", "- [x] T\n  : - [ ] a\n",
         "list\n"
         "  list_item [x]\n"
         "    definition_list\n"
         "      definition_term\n"
         "        text \"T\"\n"
         "      definition_description\n"
         "        list\n"
         "          list_item [ ]\n"
         "            text \"a\"\n"},
        {"item in a block quote in an item", "> - [x] > q\n",
         "blockquote\n"
         "  list\n"
         "    list_item [x]\n"
         "      blockquote\n"
         "        paragraph\n"
         "          text \"q\"\n"},
        {"item in a footnote definition", "[^1]: - [x] a\n",
         "footnote_definition\n"
         "  list\n"
         "    list_item [x]\n"
         "      text \"a\"\n"},
        // The library reports only the inner marker here; the outer "[x]" reaches no event.
        {"marker of an item in a block quote goes to that item", "- [x] > - [ ] b\n",
         "list\n"
         "  list_item\n"
         "    blockquote\n"
         "      list\n"
         "        list_item [ ]\n"
         "          text \"b\"\n"},
        {"held back to a setext heading", "- [ ] *\n\n  Title\n  ---\n",
         "list\n"
         "  list_item [ ]\n"
         "    list\n"
         "      list_item\n"
         "    heading\n"
         "      text \"Title\"\n"},
        {"held back to a block quote", "- [ ] *\n  > q\n",
         "list\n"
         "  list_item [ ]\n"
         "    list\n"
         "      list_item\n"
         "    blockquote\n"
         "      paragraph\n"
         "        text \"q\"\n"},
        {"held back to a definition term", "- [x] *\n\n  T\n  : d\n",
         "list\n"
         "  list_item [x]\n"
         "    list\n"
         "      list_item\n"
         "    definition_list\n"
         "      definition_term\n"
         "        text \"T\"\n"
         "      definition_description\n"
         "        text \"d\"\n"},
        // The nested item's marker is handed to "y", straight inside the outer item, which keeps
        // its own.
        {"held back into an item that has its own", "- [x] \n  - [ ] 1.\n  y",
         "list\n"
         "  list_item [x]\n"
         "    list\n"
         "      list_item\n"
         "        list\n"
         "          list_item\n"
         "    text \"y\"\n"},
    };
    // Outlining starts at depth 0, so root children have no indent; the case name labels a
    // failure.
    for (const OutlineCase& c : cases) {
        std::string actual;
        outline(ovra_test::children(c.input), 0, actual);
        EXPECT_EQ(actual, c.expected) << c.name;
    }
}

}  // namespace

namespace {

// Offsets of a compact position "l:c:o-l:c:o".
std::pair<std::uint64_t, std::uint64_t> span_of(const ovra_test::Json& node) {
    // Only the offsets are used; the line and column in each half are ignored.
    const std::string p = node.at("position").get<std::string>();
    // No number in a compact position is negative, so the first dash always separates start from
    // end.
    const std::size_t dash = p.find('-');
    const auto offset = [](const std::string& point) {
        // Takes the digits after the last colon: "5:1:18" gives 18.
        return std::stoull(point.substr(point.rfind(':') + 1));
    };
    return {offset(p.substr(0, dash)), offset(p.substr(dash + 1))};
}

// Every child inside its parent's span, siblings starting in order; the first fault found.
std::string first_order_fault(const ovra_test::Json& nodes, std::uint64_t lo, std::uint64_t hi,
                              const std::string& path) {
    // prev starts at the parent's start, so a first child may begin exactly where its parent does.
    std::uint64_t prev = lo;
    for (const ovra_test::Json& n : nodes) {
        const std::string here = path + "/" + n.at("type").get<std::string>();
        const auto [s, e] = span_of(n);
        // Both bounds are inclusive: a child may end exactly at its parent's end.
        if (s < lo || e > hi) return here + " outside its parent";
        // Only starts are compared, so siblings with equal starts pass, and so does a sibling that
        // begins inside the previous one.
        if (s < prev) return here + " starts before its previous sibling";
        prev = s;
        if (n.contains("children")) {
            // Recurses with the child's own span as the bounds and extends the path, so a fault
            // reads like "/list/list_item/paragraph starts before its previous sibling".
            std::string inner = first_order_fault(n.at("children"), s, e, here);
            // The first fault found deeper ends the whole search, so only one is reported per
            // input.
            if (!inner.empty()) return inner;
        }
    }
    // An empty string means every node lies inside its parent.
    return {};
}

}  // namespace

// The library's ranges do not always nest: after a tab that a container marker only half uses, a
// nested block's range starts before its parent's; a container can end before its last block; a
// hard break's range can start before its paragraph. The tree nests all the same.
TEST(Markdown, NodesLieInsideTheirParents) {
    // Each input mixes a container marker with a tab that it only half uses, or a blank or
    // indented line between nested blocks. Each is parsed as a whole document.
    const std::vector<const char*> inputs = {
        "   >\t0)",
        "1) >\t-",
        " > >\t-",
        "[^f]:2. >\t-",
        "-\n\t-\n\t*",
        "-\n\t- \n\t*",
        "[f]:()\n    \nR",
        "- \xd0\xb0\n\t:\n\t7.",
        "1. \n   [^4]:-\n\n       -\n\n   x",
    };
    for (const char* input : inputs) {
        const ovra_test::Json nodes = ovra_test::children(input);
        // The root's bounds run from 0 to the input's byte length, so a top-level node may end at
        // the end of the input but not past it. A failure prints the input as a quoted JSON
        // string, then the tree.
        EXPECT_EQ(first_order_fault(nodes, 0, std::string_view(input).size(), ""), "")
            << ovra_test::Json(input).dump() << "\n"
            << nodes.dump(1);
    }
}

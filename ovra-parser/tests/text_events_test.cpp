// How the text events of the CommonMark library become nodes where the library splits running text
// at bytes that mean nothing to it: formulas and variables cut into pieces, escaped backslashes,
// text events with an empty range, and task-list markers inside loose items. Trees are written one
// node a line, indented by depth: "kind start-end" and the node's value, raw text, path or
// checked state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_document_support.hpp"

namespace {

using ovra_test::Json;

void describe(const Json& nodes, int depth, std::string& out) {
    for (const Json& n : nodes) {
        const std::string pos = n.at("position").get<std::string>();
        // "l:c:o-l:c:o" -> "o-o"
        const std::size_t dash = pos.find('-');
        const std::string start =
            pos.substr(pos.rfind(':', dash) + 1, dash - pos.rfind(':', dash) - 1);
        const std::string end = pos.substr(pos.rfind(':') + 1);
        out +=
            std::string(2 * depth, ' ') + n.at("type").get<std::string>() + " " + start + "-" + end;
        for (const char* key : {"value", "raw", "path", "message"})
            if (n.contains(key)) out += " " + n.at(key).dump();
        if (n.contains("checked")) out += n.at("checked").get<bool>() ? " [x]" : " [ ]";
        out += "\n";
        if (n.contains("children")) describe(n.at("children"), depth + 1, out);
    }
}

std::string outline(const std::string& input) {
    std::string out;
    describe(ovra_test::children(input), 0, out);
    return out;
}

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(outline(c.input), c.expected) << c.name;
}

TEST(SplitText, FormulasAndVariablesCutByTheLibraryAreReadWhole) {
    check({
        {"underscore before a brace", "Let $a_{n+1}$ be.",
         "paragraph 0-17\n"
         "  text 0-4 \"Let \"\n"
         "  math_inline 4-13 \"a_{n+1}\"\n"
         "  text 13-17 \" be.\"\n"},
        {"two scripts", "$\\sum_{i=1}^{n} i$",
         "paragraph 0-18\n"
         "  math_inline 0-18 \"\\\\sum_{i=1}^{n} i\"\n"},
        {"a less-than sign", "$0 < x$",
         "paragraph 0-7\n"
         "  math_inline 0-7 \"0 < x\"\n"},
        {"brackets that form no link", "$[a, b]$",
         "paragraph 0-8\n"
         "  math_inline 0-8 \"[a, b]\"\n"},
        {"a Markdown escape", "$A \\& B$",
         "paragraph 0-8\n"
         "  math_inline 0-8 \"A \\\\& B\"\n"},
        {"a variable", "{$_x}",
         "paragraph 0-5\n"
         "  variable 0-5 \"_x\"\n"},
        {"a malformed variable is an error in its place", "{$a_ b}",
         "paragraph 0-7\n"
         "  error 0-7 \"Invalid variable path: a_ b\"\n"},
        // Read one event at a time, "{1}$,$b$" would hold the formula ",", and the formula a_{1}
        // would be lost with b.
        {"a piece that pairs its dollars differently", "$a_{1}$,$b$",
         "paragraph 0-11\n"
         "  math_inline 0-7 \"a_{1}\"\n"
         "  text 7-8 \",\"\n"
         "  math_inline 8-11 \"b\"\n"},
        {"over a line break", "$a_{1} +\nb$ c",
         "paragraph 0-13\n"
         "  math_inline 0-11 \"a_{1} +\\nb\"\n"
         "  text 11-13 \" c\"\n"},
        {"in a heading, a list item and a table cell",
         "# $a_1^*$\n\n- $x_{i}$\n\n| h |\n|---|\n| $[0, 1]$ |\n",
         "heading 0-10\n"
         "  math_inline 2-9 \"a_1^*\"\n"
         "list 11-22\n"
         "  list_item 11-22\n"
         "    math_inline 13-20 \"x_{i}\"\n"
         "table 22-47\n"
         "  table_row 22-28\n"
         "    table_cell 23-26\n"
         "      text 24-25 \"h\"\n"
         "  table_row 34-47\n"
         "    table_cell 35-45\n"
         "      math_inline 36-44 \"[0, 1]\"\n"},
        // Formulas are not citations: they are read whole in every list, these included.
        {"in a footnote and a definition", "x[^n]\n\n[^n]: $a_{1}$\n\nT\n: $[a]$\n",
         "paragraph 0-6\n"
         "  text 0-1 \"x\"\n"
         "  footnote_reference 1-5\n"
         "footnote_definition 7-22\n"
         "  paragraph 13-21\n"
         "    math_inline 13-20 \"a_{1}\"\n"
         "definition_list 22-32\n"
         "  definition_term 22-24\n"
         "    text 22-23 \"T\"\n"
         "  definition_description 24-32\n"
         "    math_inline 26-31 \"[a]\"\n"},
    });
}

TEST(SplitText, RunsWithoutSuchAFormulaKeepTheirNodes) {
    check({
        {"a formula inside one piece", "$x$ [c]",
         "paragraph 0-7\n"
         "  math_inline 0-3 \"x\"\n"
         "  text 3-4 \" \"\n"
         "  text 4-5 \"[\"\n"
         "  text 5-6 \"c\"\n"
         "  text 6-7 \"]\"\n"},
        {"a lone dollar", "$a_{1} costs [1]",
         "paragraph 0-16\n"
         "  text 0-2 \"$a\"\n"
         "  text 2-3 \"_\"\n"
         "  text 3-13 \"{1} costs \"\n"
         "  text 13-14 \"[\"\n"
         "  text 14-15 \"1\"\n"
         "  text 15-16 \"]\"\n"},
        {"a blank after the opening dollar", "$ a_{1}$",
         "paragraph 0-8\n"
         "  text 0-3 \"$ a\"\n"
         "  text 3-4 \"_\"\n"
         "  text 4-8 \"{1}$\"\n"},
    });
}

TEST(SplitText, TextsNeverOverlapOrLeaveTheInput) {
    check({
        // The escaped backslash belongs to the text before "[": it is not taken twice.
        {"escaped backslash before a bracket", "a\\\\[x] b",
         "paragraph 0-8\n"
         "  text 0-1 \"a\"\n"
         "  text 1-3 \"\\\\\"\n"
         "  text 3-4 \"[\"\n"
         "  text 4-5 \"x\"\n"
         "  text 5-6 \"]\"\n"
         "  text 6-8 \" b\"\n"},
        {"an escape still keeps its backslash", "\\[x]",
         "paragraph 0-4\n"
         "  text 0-3 \"\\\\[x\"\n"
         "  text 3-4 \"]\"\n"},
        // Indentation left over inside the item comes as a text event with an empty range.
        {"indentation before an HTML block", "1. Step\n\n    <details>\n    </details>\n",
         "list 0-38\n"
         "  list_item 0-38\n"
         "    paragraph 3-8\n"
         "      text 3-7 \"Step\"\n"
         "    html 13-38\n"
         "      text 13-13 \" \"\n"
         "      text 13-23 \"<details>\\n\"\n"
         "      text 26-38 \" </details>\\n\"\n"},
        {"expanded tab at the end of the input", "\r\n=\n:</div>\n\t+",
         "definition_list 2-14\n"
         "  definition_term 2-4\n"
         "    text 2-3 \"=\"\n"
         "  definition_description 4-14\n"
         "    html 5-14\n"
         "      text 5-12 \"</div>\\n\"\n"
         "      text 13-13 \"   \"\n"
         "      text 13-14 \"+\"\n"},
    });
}

TEST(TaskList, LooseItemsKeepTheirCheckboxes) {
    check({
        {"loose", "- [x] a\n\n- [ ] b\n",
         "list 0-17\n"
         "  list_item 0-9 [x]\n"
         "    paragraph 6-8\n"
         "      text 6-7 \"a\"\n"
         "  list_item 9-17 [ ]\n"
         "    paragraph 15-17\n"
         "      text 15-16 \"b\"\n"},
        {"loose by a second paragraph, nested tight list", "1. [x] a\n\n   b\n   - [ ] c\n",
         "list 0-26\n"
         "  list_item 0-26 [x]\n"
         "    paragraph 7-9\n"
         "      text 7-8 \"a\"\n"
         "    paragraph 13-15\n"
         "      text 13-14 \"b\"\n"
         "    list 18-26\n"
         "      list_item 18-26 [ ]\n"
         "        text 24-25 \"c\"\n"},
        {"in a block quote", "> - [x] a\n>\n> - [ ] b\n",
         "blockquote 0-22\n"
         "  list 2-22\n"
         "    list_item 2-12 [x]\n"
         "      paragraph 8-10\n"
         "        text 8-9 \"a\"\n"
         "    list_item 14-22 [ ]\n"
         "      paragraph 20-22\n"
         "        text 20-21 \"b\"\n"},
        // The library holds back the marker of an item whose text opened a nested list and
        // hands it to the next paragraph, which shows the box.
        {"late marker in the item's own paragraph", "- [ ] *\n\n  para\n",
         "list 0-16\n"
         "  list_item 0-16 [ ]\n"
         "    list 5-11\n"
         "      list_item 5-8\n"
         "    paragraph 11-16\n"
         "      text 11-15 \"para\"\n"},
        {"a late marker never replaces the item's own", "- [ ] *\n\n- [X] \n   ``a ` b``\n",
         "list 0-29\n"
         "  list_item 0-9\n"
         "    list 5-9\n"
         "      list_item 5-9\n"
         "  list_item 9-29 [x]\n"
         "    paragraph 19-29\n"
         "      code_inline 19-28 \"a ` b\"\n"},
        // Only the start of a paragraph holds a marker.
        {"brackets in a later paragraph stay text", "- a\n\n  [x] b\n",
         "list 0-13\n"
         "  list_item 0-13\n"
         "    paragraph 2-4\n"
         "      text 2-3 \"a\"\n"
         "    paragraph 7-13\n"
         "      text 7-8 \"[\"\n"
         "      text 8-9 \"x\"\n"
         "      text 9-10 \"]\"\n"
         "      text 10-12 \" b\"\n"},
    });
}

}  // namespace

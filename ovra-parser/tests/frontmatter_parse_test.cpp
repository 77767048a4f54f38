// The frontmatter block as the whole parser sees it: what lands in the root, where the body starts,
// and that an unreadable block leaves no trace in the tree.
#include <gtest/gtest.h>

#include <string>

#include "test_document_support.hpp"

namespace {

using ovra_ast::Json;

}  // namespace

// Each case runs the whole parser through ovra_test::tree and checks four things: the root's
// frontmatter field, the root position, that no top-level child is an error node, and how the
// first child's position begins.
TEST(FrontmatterInDocument, RootAndBodyStart) {
    struct Case {
        const char* name;
        std::string input;
        const char* frontmatter;  // compact JSON of the root's "frontmatter"
        const char* first_child;  // compact position of the first top-level node
        std::size_t children;
    };
    // Positions read line:column:offset-line:column:offset. In the first case the cut-off block
    // "---\ntitle: A\n---\n" is 4 + 9 + 4 = 17 bytes, so Text starts at 4:1:17 and ends just past
    // its four bytes at 4:5:21. When the block is not closed, the first node starts at 1:1:0
    // instead.
    const Case cases[] = {
        {"mapping", "---\ntitle: A\n---\nText", R"({"title":"A"})", "4:1:17-4:5:21", 1},
        {"CR LF line ends", "---\r\ntitle: A\r\n---\r\nText", R"({"title":"A"})", "4:1:20-4:5:24",
         1},
        {"opening line alone stays Markdown", "---\n", "null", "1:1:0-", 1},
        {"unclosed block stays Markdown", "---\na: 1\n", "null", "1:1:0-", 2},
        {"empty YAML text", "---\n---\nx", "null", "3:1:8-3:2:9", 1},
        {"invalid YAML is dropped silently", "---\na: [\n---\nx", "null", "4:1:13-4:2:14", 1},
        {"duplicate key is dropped silently", "---\na: 1\na: 2\n---\nx", "null", "5:1:18-5:2:19",
         1},
        {"alias bomb is dropped silently",
         "---\na: &a [x,x,x,x,x,x,x,x,x,x]\nb: &b [*a,*a,*a,*a,*a,*a,*a,*a,*a,*a]\n"
         "c: &c [*b,*b,*b,*b,*b,*b,*b,*b,*b,*b]\nd: &d [*c,*c,*c,*c,*c,*c,*c,*c,*c,*c]\n"
         "e: &e [*d,*d,*d,*d,*d,*d,*d,*d,*d,*d]\nf: &f [*e,*e,*e,*e,*e,*e,*e,*e,*e,*e]\n---\nx",
         "null", "9:1:", 1},
        {"scalar frontmatter", "---\nfalse\n---\nx", "false", "4:1:14-4:2:15", 1},
        {"frontmatter only", "---\non: 0x1f\nz: .inf\nn: ~\n---\n",
         R"({"n":null,"on":31,"z":".inf"})", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json root = ovra_test::tree(c.input);
        EXPECT_EQ(root.at("frontmatter").dump(), c.frontmatter);
        // The root's end comes from a separate parse written by ovra_ast::write_root and turned
        // into compact text, so only the start is pinned here and the two routes must agree on the
        // end.
        EXPECT_EQ(
            root.at("position").get<std::string>(),
            "1:1:0-" +
                ovra_test::point_text(
                    ovra_ast::write_root(ovra_parser::parse(c.input)).at("position").at("end")));
        const Json& children = root.at("children");
        ASSERT_EQ(children.size(), c.children) << children.dump();
        for (const Json& child : children) EXPECT_NE(child.at("type"), "error");
        if (c.children > 0) {
            // rfind with position 0 is a starts-with test, so a case may give only a prefix such
            // as "9:1:" or "1:1:0-" rather than a whole position.
            EXPECT_EQ(children[0].at("position").get<std::string>().rfind(c.first_child, 0), 0u)
                << children[0].at("position").get<std::string>();
        }
    }
}

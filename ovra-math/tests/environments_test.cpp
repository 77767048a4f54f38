// Matrices, arrays, cases, align and gather bodies, and unsupported environments.
#include "math_test_util.hpp"

namespace {

using namespace ovra_math::testing;

std::string id(const std::string& v) { return R"j({"type":"ident","value":")j" + v + "\"}"; }
// The expected form of an empty cell, an empty condition or an empty body: a row with no children.
const std::string kEmpty = R"j({"type":"row","children":[]})j";

// Builds the expected matrix node from `rows`, a JSON text holding an array of arrays. The
// delimiters default to plain, which is the value that matrix and smallmatrix expect.
std::string matrix(const std::string& rows, const std::string& delimiters = "plain") {
    return R"j({"type":"matrix","rows":)j" + rows + R"j(,"delimiters":")j" + delimiters + "\"}";
}

TEST(Environments, Matrices) {
    // Two rows of two identifiers, shared by the pmatrix entries with and without a trailing \\.
    const std::string abcd =
        "[[" + id("a") + "," + id("b") + "],[" + id("c") + "," + id("d") + "]]";
    expect_trees({
        {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", matrix(abcd, "paren")},
        {"\\begin{pmatrix} a & b \\\\ c & d \\\\ \\end{pmatrix}", matrix(abcd, "paren")},
        {"\\begin{bmatrix}a\\end{bmatrix}", matrix("[[" + id("a") + "]]", "bracket")},
        {"\\begin{Bmatrix}a\\end{Bmatrix}", matrix("[[" + id("a") + "]]", "brace")},
        {"\\begin{vmatrix}a\\end{vmatrix}", matrix("[[" + id("a") + "]]", "pipe")},
        {"\\begin{Vmatrix}a\\end{Vmatrix}", matrix("[[" + id("a") + "]]", "double_pipe")},
        {"\\begin{smallmatrix}a\\end{smallmatrix}", matrix("[[" + id("a") + "]]")},
        {"\\begin{matrix} a \\\\ \\\\ b \\end{matrix}",
         matrix("[[" + id("a") + "],[" + kEmpty + "],[" + id("b") + "]]")},
        {"\\begin{matrix} a & \\\\ & b & c \\end{matrix}",
         matrix("[[" + id("a") + "," + kEmpty + "],[" + kEmpty + "," + id("b") + "," + id("c") +
                "]]")},
        {"\\begin{matrix} & \\end{matrix}", matrix("[]")},
        {"\\begin{matrix} {} \\end{matrix}", matrix("[]")},
        {"\\begin{matrix}\\end{matrix}", matrix("[]")},
        {"\\begin{matrix} a b^2 \\end{matrix}",
         matrix(R"j([[{"type":"row","children":[{"type":"ident","value":"a"},
            {"type":"superscript","base":{"type":"ident","value":"b"},"script":{"type":"number","value":"2"}}]}]])j")},
        {"\\begin{matrix} a", matrix("[[" + id("a") + "]]")},
        {"\\begin {matrix} a \\end {matrix} b",
         R"j({"type":"row","children":[)j" + matrix("[[" + id("a") + "]]") + "," + id("b") + "]}"},
        // A foreign end or a stray "}" ends the body and is left for the enclosing row.
        {"\\begin{matrix} a \\end{pmatrix}",
         R"j({"type":"row","children":[)j" + matrix("[[" + id("a") + "]]") +
             R"j(,{"type":"error","raw":"\\end{pmatrix}","message":"unexpected end of input"}]})j"},
        {"\\begin{matrix} a } b \\end{matrix}",
         R"j({"type":"row","children":[)j" + matrix("[[" + id("a") + "]]") +
             R"j(,{"type":"error","raw":"}","message":"unexpected end of input"},)j" + id("b") +
             R"j(,{"type":"error","raw":"\\end{matrix}","message":"unexpected end of input"}]})j"},
        {"{\\begin{matrix} a }", matrix("[[" + id("a") + "]]")},
        // Nested environments of the same name: the inner one takes the first end.
        {"\\begin{matrix} \\begin{matrix} a \\end{matrix} & b \\end{matrix}",
         matrix("[[" + matrix("[[" + id("a") + "]]") + "," + id("b") + "]]")},
        {"\\begin{matrix} \\right & \\label \\end{matrix}",
         matrix(R"j([[{"type":"error","raw":"\\right","message":"\\right without matching \\left"},
                    {"type":"error","raw":"\\label","message":"unknown command: \\label"}]])j")},
    });
}

// The column spec is read only from a braced group right after the name, and spaces are allowed
// before it. l, c and r map to left, center and right, "|" adds nothing, and p{...} counts as one
// center column. Without a braced spec the columns list is empty and the text becomes the first
// cell. A row may hold fewer cells than there are columns.
TEST(Environments, Arrays) {
    const std::string one = "[[" + id("a") + "]]";
    expect_trees({
        {"\\begin{array}{l|cr} a \\end{array}",
         R"j({"type":"array","columns":["left","center","right"],"rows":)j" + one + "}"},
        {"\\begin{array}{p{2cm}} a \\end{array}",
         R"j({"type":"array","columns":["center"],"rows":)j" + one + "}"},
        {"\\begin{array} {rr} a \\end{array}",
         R"j({"type":"array","columns":["right","right"],"rows":)j" + one + "}"},
        {"\\begin{array} a \\end{array}", R"j({"type":"array","columns":[],"rows":)j" + one + "}"},
        {"\\begin{array}{cc} a & b \\\\ c \\end{array}",
         R"j({"type":"array","columns":["center","center"],"rows":[[)j" + id("a") + "," + id("b") +
             "],[" + id("c") + "]]}"},
    });
}

TEST(Environments, Cases) {
    expect_trees({
        {"\\begin{cases} x & y > 0 \\\\ 0 & \\text{else} \\end{cases}", R"j({"type":"cases","rows":[
            {"expr":{"type":"ident","value":"x"},"condition":{"type":"row","children":[{"type":"ident","value":"y"},
              {"type":"operator","symbol":">","kind":"relation"},{"type":"number","value":"0"}]}},
            {"expr":{"type":"number","value":"0"},"condition":{"type":"text","value":"else"}}]})j"},
        {"\\begin{cases} a & b & c \\end{cases}",
         R"j({"type":"cases","rows":[{"expr":{"type":"ident","value":"a"},
            "condition":{"type":"row","children":[{"type":"ident","value":"b"},{"type":"ident","value":"c"}]}}]})j"},
        {"\\begin{cases*} a \\\\ b & \\end{cases*}", R"j({"type":"cases","rows":[
            {"expr":{"type":"ident","value":"a"},"condition":null},
            {"expr":{"type":"ident","value":"b"},"condition":{"type":"row","children":[]}}]})j"},
        {"\\begin{cases} & \\end{cases}", R"j({"type":"cases","rows":[
            {"expr":{"type":"row","children":[]},"condition":{"type":"row","children":[]}}]})j"},
        {"\\begin{cases} \\\\ a \\\\ \\end{cases}", R"j({"type":"cases","rows":[
            {"expr":{"type":"row","children":[]},"condition":null},{"expr":{"type":"ident","value":"a"},"condition":null}]})j"},
        {"\\begin{cases}\\end{cases}", R"j({"type":"cases","rows":[]})j"},
    });
}

// The align, aligned and alignat forms give align nodes whose numbered flag is false only for the
// starred names. A \label takes its braced text, with spaces removed, as the row's label; an empty
// or missing group gives an empty label. The entries expect a \label to end its row, so what
// follows it starts a new row even without \\. A group right after \begin{alignat} is not read as
// an argument and lands in the first cell. Gather rows are single nodes: & is dropped, the cells
// merge into a row, and the label is discarded.
TEST(Environments, AlignAndGather) {
    expect_trees({
        {"\\begin{align} a &= b \\label{eq1} \\\\ c \\end{align}",
         R"j({"type":"align","numbered":true,"rows":[
            {"cells":[{"type":"ident","value":"a"},{"type":"row","children":[
                {"type":"operator","symbol":"=","kind":"relation"},{"type":"ident","value":"b"}]}],"label":"eq1"},
            {"cells":[{"type":"row","children":[]}]},
            {"cells":[{"type":"ident","value":"c"}]}]})j"},
        {"\\begin{align*} a \\\\ b \\\\ \\end{align*}",
         R"j({"type":"align","numbered":false,"rows":[
            {"cells":[{"type":"ident","value":"a"}]},{"cells":[{"type":"ident","value":"b"}]}]})j"},
        {"\\begin{aligned} a \\end{aligned}",
         R"j({"type":"align","numbered":true,"rows":[{"cells":[{"type":"ident","value":"a"}]}]})j"},
        {"\\begin{alignat*} a \\end{alignat*}",
         R"j({"type":"align","numbered":false,"rows":[{"cells":[{"type":"ident","value":"a"}]}]})j"},
        {"\\begin{align} a \\label {x} \\end{align}", R"j({"type":"align","numbered":true,"rows":[
            {"cells":[{"type":"ident","value":"a"}],"label":""},{"cells":[{"type":"ident","value":"x"}]}]})j"},
        {"\\begin{align} a \\label{} \\end{align}", R"j({"type":"align","numbered":true,"rows":[
            {"cells":[{"type":"ident","value":"a"}],"label":""}]})j"},
        {"\\begin{align} a \\label{eq:1 a} \\end{align}",
         R"j({"type":"align","numbered":true,"rows":[
            {"cells":[{"type":"ident","value":"a"}],"label":"eq:1a"}]})j"},
        {"\\begin{alignat}{2} a \\end{alignat}", R"j({"type":"align","numbered":true,"rows":[
            {"cells":[{"type":"row","children":[{"type":"number","value":"2"},{"type":"ident","value":"a"}]}]}]})j"},
        {"\\begin{align} & \\end{align}", R"j({"type":"align","numbered":true,"rows":[]})j"},
        {"\\begin{gather} a \\\\ b & c \\label{x} \\end{gather}",
         R"j({"type":"gather","numbered":true,"rows":[
            {"type":"ident","value":"a"},{"type":"row","children":[{"type":"ident","value":"b"},{"type":"ident","value":"c"}]}]})j"},
        {"\\begin{gather*} a \\end{gather*}",
         R"j({"type":"gather","numbered":false,"rows":[{"type":"ident","value":"a"}]})j"},
        {"\\begin{gathered} a \\end{gathered}",
         R"j({"type":"gather","numbered":true,"rows":[{"type":"ident","value":"a"}]})j"},
    });
}

// Unsupported and unknown environments become one error node whose raw text is the whole
// environment. Everything inside it, including &, \\, "}", spacing commands and a foreign \end, is
// taken in without being parsed. Names match exactly, so Matrix and matrix* are unknown. An
// unclosed environment gets \end{name} added to its raw text, and \begin without a braced name
// uses an empty name. An unknown environment ends at its first \end of the same name, so an outer
// \end is left as an error in the row.
TEST(Environments, Unsupported) {
    expect_trees({
        {"\\begin{CD} A \\end{CD}", R"j({"type":"error","raw":"\\begin{CD} A \\end{CD}",
            "message":"commutative diagrams (\\begin{CD}) are not supported"})j"},
        {"\\begin{foo}x",
         R"j({"type":"error","raw":"\\begin{foo}x\\end{foo}","message":"unknown environment: foo"})j"},
        {"\\begin{Matrix}a\\end{Matrix}", R"j({"type":"error","raw":"\\begin{Matrix}a\\end{Matrix}",
            "message":"unknown environment: Matrix"})j"},
        {"\\begin{matrix*}a\\end{matrix*}",
         R"j({"type":"error","raw":"\\begin{matrix*}a\\end{matrix*}",
            "message":"unknown environment: matrix*"})j"},
        {"\\begin x",
         R"j({"type":"error","raw":"\\begin{}x\\end{}","message":"unknown environment: "})j"},
        {"\\begin{foo} \\begin{foo} x \\end{foo} y \\end{foo}", R"j({"type":"row","children":[
            {"type":"error","raw":"\\begin{foo} \\begin{foo} x \\end{foo}","message":"unknown environment: foo"},
            {"type":"ident","value":"y"},{"type":"error","raw":"\\end{foo}","message":"unexpected end of input"}]})j"},
        {"\\begin{foo} a } & \\\\ \\, \\end{bar} \\end{foo}", R"j({"type":"error",
            "raw":"\\begin{foo} a } & \\\\ \\, \\end{bar} \\end{foo}","message":"unknown environment: foo"})j"},
    });
}

}  // namespace

// Commands with arguments, large operators, fences and their error nodes.
#include "math_test_util.hpp"

namespace {

using namespace ovra_math::testing;

// Short JSON texts for the leaves that recur in the tables below.
std::string id(const std::string& v) { return R"j({"type":"ident","value":")j" + v + "\"}"; }
std::string num(const std::string& v) { return R"j({"type":"number","value":")j" + v + "\"}"; }
// Takes the child JSON texts already joined by commas, as in id("a") + "," + id("b"), and wraps
// them in a row node; an empty argument yields a row with no children.
std::string row(const std::string& items) {
    return R"j({"type":"row","children":[)j" + items + "]}";
}
// The error node these tables expect wherever a command needs a braced argument and the next token
// is not "{", whether that token is a space, a letter, a digit or the end of input. Whatever was
// there is not consumed: it follows the command as a sibling in the surrounding row, as in "\hat
// x" or "\mathbb R".
const std::string kNoGroup =
    R"j({"type":"error","raw":"","message":"expected { but found something else"})j";

// Single commands map to leaves. Greek letters and \infty become identifiers, and operators carry
// a kind (relation, binary, punctuation or prefix) that the entries check. \lbrace and \} give the
// identifiers "{" and "}", not a group. Named functions such as \sin and \lim stay prefix
// operators beside their operand, so "\lim_{n}" is a plain subscript on the operator rather than a
// big_operator with limits. \limsup keeps a space inside its symbol.
TEST(Commands, SymbolsAndOperators) {
    expect_trees({
        {"\\alpha", id("α")},
        {"\\le", R"j({"type":"operator","symbol":"≤","kind":"relation"})j"},
        {"\\ldots", R"j({"type":"operator","symbol":"…","kind":"punctuation"})j"},
        {"\\infty", id("∞")},
        {"\\circ", R"j({"type":"operator","symbol":"∘","kind":"binary"})j"},
        {"\\lbrace\\}", row(id("{") + "," + id("}"))},
        {"\\sin x", row(R"j({"type":"operator","symbol":"sin","kind":"prefix"},)j" + id("x"))},
        {"\\lim_{n}",
         R"j({"type":"subscript","base":{"type":"operator","symbol":"lim","kind":"prefix"},
                          "script":{"type":"ident","value":"n"}})j"},
        {"\\limsup", R"j({"type":"operator","symbol":"lim sup","kind":"prefix"})j"},
        {"\\alpha_1",
         R"j({"type":"subscript","base":{"type":"ident","value":"α"},"script":{"type":"number","value":"1"}})j"},
    });
}

// \sum and \int become big_operator nodes that take one subscript and one superscript as the lower
// and upper limits. The scripts may come in either order and may have spaces around ^ and _, and a
// missing limit is null. Only one of each is absorbed: in "\sum_a_b" the second subscript wraps
// the whole big_operator as an ordinary subscript node. The operand after the limits is not part
// of the node, so "\int_0^\infty x" is a row of the operator followed by x.
TEST(Commands, LargeOperatorLimits) {
    // Expected for the two entries below, which differ only in the order of the scripts and in
    // spacing.
    const std::string sum_in =
        R"j({"type":"big_operator","op":{"symbol":"∑","kind":"large"},"limits":"display_limits",
             "lower":{"type":"ident","value":"i"},"upper":{"type":"ident","value":"n"}})j";
    expect_trees({
        {"\\sum_{i=1}^{n}",
         R"j({"type":"big_operator","op":{"symbol":"∑","kind":"large"},"limits":"display_limits",
            "lower":{"type":"row","children":[{"type":"ident","value":"i"},
                     {"type":"operator","symbol":"=","kind":"relation"},{"type":"number","value":"1"}]},
            "upper":{"type":"ident","value":"n"}})j"},
        {"\\sum^n_i", sum_in},
        {"\\sum ^ n _ i", sum_in},
        {"\\sum",
         R"j({"type":"big_operator","op":{"symbol":"∑","kind":"large"},"limits":"display_limits",
                      "lower":null,"upper":null})j"},
        {"\\sum_a_b", R"j({"type":"subscript","script":{"type":"ident","value":"b"},
            "base":{"type":"big_operator","op":{"symbol":"∑","kind":"large"},"limits":"display_limits",
                    "lower":{"type":"ident","value":"a"},"upper":null}})j"},
        {"\\int_0^\\infty x",
         R"j({"type":"row","children":[{"type":"big_operator","op":{"symbol":"∫","kind":"large"},
            "limits":"display_limits","lower":{"type":"number","value":"0"},"upper":{"type":"ident","value":"∞"}},
            {"type":"ident","value":"x"}]})j"},
    });
}

// \frac, \dfrac and \tfrac give one node that differs only in style. A fraction takes an argument
// only when it starts straight with "{". So "\frac {a}{b}" and "\frac12" give two kNoGroup errors
// and leave the text behind as siblings, and a missing denominator gives one kNoGroup. \binom is a
// paren fence around an auto frac. \sqrt allows a space before its body, but not after its option,
// so "\sqrt[3] {x}" loses its body. The option ends at "]" or at the "}" of an enclosing group,
// and errors met inside it stay in the index row.
TEST(Commands, FractionsAndRoots) {
    expect_trees({
        {"\\frac{a}{b}", R"j({"type":"frac","numerator":{"type":"ident","value":"a"},
                             "denominator":{"type":"ident","value":"b"},"style":"auto"})j"},
        {"\\dfrac{a}{b}", R"j({"type":"frac","numerator":{"type":"ident","value":"a"},
                              "denominator":{"type":"ident","value":"b"},"style":"display"})j"},
        {"\\tfrac{a}{b}", R"j({"type":"frac","numerator":{"type":"ident","value":"a"},
                              "denominator":{"type":"ident","value":"b"},"style":"text"})j"},
        {"\\frac {a}{b}",
         row(R"j({"type":"frac","numerator":)j" + kNoGroup + R"j(,"denominator":)j" + kNoGroup +
             R"j(,"style":"auto"},)j" + id("a") + "," + id("b"))},
        {"\\frac12", row(R"j({"type":"frac","numerator":)j" + kNoGroup + R"j(,"denominator":)j" +
                         kNoGroup + R"j(,"style":"auto"},)j" + num("12"))},
        {"\\frac{a}",
         R"j({"type":"frac","numerator":{"type":"ident","value":"a"},"denominator":)j" + kNoGroup +
             R"j(,"style":"auto"})j"},
        {"\\binom{n}{k}", R"j({"type":"fenced","open":"paren","close":"paren","body":[
            {"type":"frac","numerator":{"type":"ident","value":"n"},"denominator":{"type":"ident","value":"k"},"style":"auto"}]})j"},
        {"\\sqrt{x}", R"j({"type":"sqrt","index":null,"body":{"type":"ident","value":"x"}})j"},
        {"\\sqrt {x}", R"j({"type":"sqrt","index":null,"body":{"type":"ident","value":"x"}})j"},
        {"\\sqrt[3]{x}",
         R"j({"type":"sqrt","index":{"type":"number","value":"3"},"body":{"type":"ident","value":"x"}})j"},
        {"\\sqrt[]{x}",
         R"j({"type":"sqrt","index":{"type":"row","children":[]},"body":{"type":"ident","value":"x"}})j"},
        {"\\sqrt[n+1]{x}",
         R"j({"type":"sqrt","index":{"type":"row","children":[{"type":"ident","value":"n"},
            {"type":"operator","symbol":"+","kind":"binary"},{"type":"number","value":"1"}]},"body":{"type":"ident","value":"x"}})j"},
        {"\\sqrt[3] {x}", row(R"j({"type":"sqrt","index":{"type":"number","value":"3"},"body":)j" +
                              kNoGroup + "}," + id("x"))},
        {"\\sqrt[3",
         R"j({"type":"sqrt","index":{"type":"number","value":"3"},"body":)j" + kNoGroup + "}"},
        {"{\\sqrt[3}",
         R"j({"type":"sqrt","index":{"type":"number","value":"3"},"body":)j" + kNoGroup + "}"},
        {"\\sqrt[a&\\right]{x}",
         R"j({"type":"sqrt","index":{"type":"row","children":[{"type":"ident","value":"a"},
            {"type":"error","raw":"&","message":"unexpected & outside environment"},
            {"type":"error","raw":"\\right","message":"\\right without matching \\left"}]},
            "body":{"type":"ident","value":"x"}})j"},
    });
}

// \text and \mbox keep their argument as raw text. Markup such as x^2 or \alpha is not parsed,
// runs of spaces become one space, inner braces are kept, and an unclosed argument takes the rest
// of the input. Without a brace the text is empty and the next token stays in the row. Font
// commands instead parse their body and need the brace, so "\mathbb R" gets a kNoGroup body.
// \textrm maps to the same roman font as \mathrm.
TEST(Commands, TextAndFonts) {
    expect_trees({
        {"\\text{a  b}", R"j({"type":"text","value":"a b"})j"},
        {"\\text {x^2}", R"j({"type":"text","value":"x^2"})j"},
        {"\\text x", row(R"j({"type":"text","value":""},)j" + id("x"))},
        {"\\text{a{b}c", R"j({"type":"text","value":"a{b}c"})j"},
        {"\\mbox{\\alpha}", R"j({"type":"text","value":"\\alpha"})j"},
        {"\\mathbf{x}",
         R"j({"type":"font_override","font":"bold","body":{"type":"ident","value":"x"}})j"},
        {"\\mathrm{d}",
         R"j({"type":"font_override","font":"roman","body":{"type":"ident","value":"d"}})j"},
        {"\\textrm{d}",
         R"j({"type":"font_override","font":"roman","body":{"type":"ident","value":"d"}})j"},
        {"\\mathbb R", row(R"j({"type":"font_override","font":"blackboard","body":)j" + kNoGroup +
                           "}," + id("R"))},
    });
}

// Accents, lines, braces, set-ons and phantoms each take braced arguments, and "\hat x" shows that
// a missing brace gives kNoGroup. A script after \overbrace does not fill its annotation, which
// stays null; the superscript node wraps the overbrace instead. \stackrel gives the same overset
// node as \overset, with the first argument placed above the second.
TEST(Commands, AccentsBracesAndDecorations) {
    expect_trees({
        {"\\hat{x}", R"j({"type":"accent","kind":"hat","body":{"type":"ident","value":"x"}})j"},
        {"\\widetilde{xy}",
         R"j({"type":"accent","kind":"wide_tilde","body":{"type":"row","children":[
            {"type":"ident","value":"x"},{"type":"ident","value":"y"}]}})j"},
        {"\\hat x", row(R"j({"type":"accent","kind":"hat","body":)j" + kNoGroup + "}," + id("x"))},
        {"\\overline{x}\\underline{y}",
         row(R"j({"type":"overline","body":{"type":"ident","value":"x"}},
            {"type":"underline","body":{"type":"ident","value":"y"}})j")},
        {"\\overbrace{x}^{n}",
         R"j({"type":"superscript","base":{"type":"overbrace","body":{"type":"ident","value":"x"},
            "annotation":null},"script":{"type":"ident","value":"n"}})j"},
        {"\\underbrace{x}",
         R"j({"type":"underbrace","body":{"type":"ident","value":"x"},"annotation":null})j"},
        {"\\overset{a}{b}",
         R"j({"type":"overset","over":{"type":"ident","value":"a"},"base":{"type":"ident","value":"b"}})j"},
        {"\\stackrel{a}{b}",
         R"j({"type":"overset","over":{"type":"ident","value":"a"},"base":{"type":"ident","value":"b"}})j"},
        {"\\underset{a}{b}",
         R"j({"type":"underset","under":{"type":"ident","value":"a"},"base":{"type":"ident","value":"b"}})j"},
        {"\\phantom{a}\\hphantom{b}\\vphantom{c}",
         row(R"j({"type":"phantom","body":{"type":"ident","value":"a"}},
            {"type":"h_phantom","body":{"type":"ident","value":"b"}},{"type":"v_phantom","body":{"type":"ident","value":"c"}})j")},
    });
}

// A style switch with no brace takes everything after it, up to the end of its group or of the
// input, as its body. So a later switch nests inside an earlier one, and a bare switch gets an
// empty row. A braced group right after the switch becomes the whole body, and what follows stays
// outside. \smash reads t, b or tb from its option and ignores the spaces around them. An empty or
// absent option means both, and an unclosed option keeps its mode with a kNoGroup body.
TEST(Commands, StylesAndSmash) {
    expect_trees({
        {"\\displaystyle x+y",
         R"j({"type":"style_override","style":"display","body":{"type":"row","children":[
            {"type":"ident","value":"x"},{"type":"operator","symbol":"+","kind":"binary"},{"type":"ident","value":"y"}]}})j"},
        {"{\\displaystyle x} y",
         row(R"j({"type":"style_override","style":"display","body":{"type":"ident","value":"x"}},)j" +
             id("y"))},
        {"\\displaystyle",
         R"j({"type":"style_override","style":"display","body":{"type":"row","children":[]}})j"},
        {"\\textstyle{a}b",
         row(R"j({"type":"style_override","style":"text","body":{"type":"ident","value":"a"}},)j" +
             id("b"))},
        {"\\scriptstyle a \\scriptscriptstyle b",
         R"j({"type":"style_override","style":"script","body":{"type":"row","children":[
            {"type":"ident","value":"a"},{"type":"style_override","style":"script_script","body":{"type":"ident","value":"b"}}]}})j"},
        {"\\smash[t]{x}", R"j({"type":"smash","mode":"top","body":{"type":"ident","value":"x"}})j"},
        {"\\smash[ b ]{x}",
         R"j({"type":"smash","mode":"bottom","body":{"type":"ident","value":"x"}})j"},
        {"\\smash[tb]{x}",
         R"j({"type":"smash","mode":"both","body":{"type":"ident","value":"x"}})j"},
        {"\\smash[]{x}", R"j({"type":"smash","mode":"both","body":{"type":"ident","value":"x"}})j"},
        {"\\smash{x}", R"j({"type":"smash","mode":"both","body":{"type":"ident","value":"x"}})j"},
        {"\\smash[t", R"j({"type":"smash","mode":"top","body":)j" + kNoGroup + "}"},
    });
}

// \color and \textcolor keep the color name as written, including a leading "#", and then take a
// braced body; a space before the body gives kNoGroup. \operatorname drops the spaces in its
// argument to form one prefix symbol. \ce keeps its argument as text, with "\," and the spaces
// around it collapsed to a single space.
TEST(Commands, ColorOperatornameChem) {
    expect_trees({
        {"\\color{red}{x}",
         R"j({"type":"color","color":"red","body":{"type":"ident","value":"x"}})j"},
        {"\\textcolor{blue}{x+y}",
         R"j({"type":"color","color":"blue","body":{"type":"row","children":[
            {"type":"ident","value":"x"},{"type":"operator","symbol":"+","kind":"binary"},{"type":"ident","value":"y"}]}})j"},
        {"\\color{#00ff7f}{x}",
         R"j({"type":"color","color":"#00ff7f","body":{"type":"ident","value":"x"}})j"},
        {"\\color{red} x",
         row(R"j({"type":"color","color":"red","body":)j" + kNoGroup + "}," + id("x"))},
        {"\\operatorname{arg max}", R"j({"type":"operator","symbol":"argmax","kind":"prefix"})j"},
        {"\\ce{H2O}", R"j({"type":"chem","value":"H2O"})j"},
        {"\\ce{A \\, B}", R"j({"type":"chem","value":"A B"})j"},
    });
}

// A \left and its matching \right become one fenced node. The open and close names ignore
// direction and spelling: ")" after \left still reads paren, "{" and "\{" both read brace, and \|
// and \Vert both read double_pipe. A "." or a non-delimiter gives none; a plain letter stays in
// the body, while a command such as \alpha is consumed. An inner \left takes the nearest \right.
// An unmatched \left, even one cut off by a group end, becomes a single error that drops its body
// and whose raw text spells the delimiter canonically.
TEST(Commands, Fences) {
    expect_trees({
        {"\\left( x \\right)",
         R"j({"type":"fenced","open":"paren","close":"paren","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left( \\right)", R"j({"type":"fenced","open":"paren","close":"paren","body":[]})j"},
        {"\\left. x \\right|",
         R"j({"type":"fenced","open":"none","close":"pipe","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left\\{ x \\right.",
         R"j({"type":"fenced","open":"brace","close":"none","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left\\langle x \\right\\rangle",
         R"j({"type":"fenced","open":"angle","close":"angle","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left\\| x \\right\\Vert",
         R"j({"type":"fenced","open":"double_pipe","close":"double_pipe","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left\\lfloor x \\right\\rceil",
         R"j({"type":"fenced","open":"floor","close":"ceil","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left\\vert x \\right]",
         R"j({"type":"fenced","open":"pipe","close":"bracket","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left{ x \\right}",
         R"j({"type":"fenced","open":"brace","close":"brace","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left) x \\right(",
         R"j({"type":"fenced","open":"paren","close":"paren","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left( a \\left[ b \\right] c \\right)",
         R"j({"type":"fenced","open":"paren","close":"paren","body":[
            {"type":"ident","value":"a"},
            {"type":"fenced","open":"bracket","close":"bracket","body":[{"type":"ident","value":"b"}]},
            {"type":"ident","value":"c"}]})j"},
        {"\\left x \\right)",
         R"j({"type":"fenced","open":"none","close":"paren","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left\\alpha x \\right)",
         R"j({"type":"fenced","open":"none","close":"paren","body":[{"type":"ident","value":"x"}]})j"},
        {"\\left( x \\right y", R"j({"type":"row","children":[
            {"type":"fenced","open":"paren","close":"none","body":[{"type":"ident","value":"x"}]},{"type":"ident","value":"y"}]})j"},
        {"\\left( x",
         R"j({"type":"error","raw":"\\left(","message":"\\left without matching \\right"})j"},
        {"\\left\\langle x",
         R"j({"type":"error","raw":"\\left\\langle","message":"\\left without matching \\right"})j"},
        {"\\left\\Vert x",
         R"j({"type":"error","raw":"\\left\\|","message":"\\left without matching \\right"})j"},
        {"\\left|",
         R"j({"type":"error","raw":"\\left|","message":"\\left without matching \\right"})j"},
        {"\\left",
         R"j({"type":"error","raw":"\\left.","message":"\\left without matching \\right"})j"},
        {"{\\left( x}",
         R"j({"type":"error","raw":"\\left(","message":"\\left without matching \\right"})j"},
        {"x^\\right)",
         R"j({"type":"row","children":[{"type":"superscript","base":{"type":"ident","value":"x"},
            "script":{"type":"error","raw":"\\right","message":"\\right without matching \\left"}},
            {"type":"operator","symbol":")","kind":"postfix"}]})j"},
    });
}

// Any unknown command, including "\#" and a lone backslash, becomes an error that names it. Its
// braced arguments are not consumed, so "{x}" stays behind as a plain identifier. \label is
// unknown outside the align forms.
TEST(Commands, UnknownCommands) {
    expect_trees({
        {"\\foo", R"j({"type":"error","raw":"\\foo","message":"unknown command: \\foo"})j"},
        {"\\foo{x}",
         row(R"j({"type":"error","raw":"\\foo","message":"unknown command: \\foo"},)j" + id("x"))},
        {"\\#", R"j({"type":"error","raw":"\\#","message":"unknown command: \\#"})j"},
        {"\\", R"j({"type":"error","raw":"\\","message":"unknown command: \\"})j"},
        {"\\label{x}",
         row(R"j({"type":"error","raw":"\\label","message":"unknown command: \\label"},)j" +
             id("x"))},
    });
}

}  // namespace

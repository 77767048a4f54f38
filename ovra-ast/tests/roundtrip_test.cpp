// Writing and reading back: a document holding every node kind and every math kind, written in
// the canonical form, must read and write back to exactly the same value.
#include <gtest/gtest.h>

#include "ovra_ast/dict.hpp"

using namespace ovra_ast;

namespace {

// Unlike the other test's position, the end here is at column 5, offset 4. The nonzero offset lets
// a check on end.offset tell end from start. Keys are listed in ascending order, as the canonical
// form expects.
const char* kP =
    R"({"end":{"column":5,"line":1,"offset":4},"start":{"column":1,"line":1,"offset":0}})";

// Returns a std::string so it can be joined with + to the raw-string literals around it.
std::string pos() { return kP; }

// This parser does no "%P%" substitution; only EquivalentInputForms substitutes, with its own
// lambda.
Json parse(const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
}

// One math node of every kind, optional children both present and absent.
std::string all_math_kinds() {
    // The row built here has 35 children, in this order, which the typed checks index into. Index
    // 9 is sqrt with a null index, 10 is sqrt with an index, 20 is cases, 24 is the thin space and
    // 25 is the custom space. "fenced" takes an array of expressions as its body. The matrix
    // includes an empty row, and the optional children appear once null and once present.
    const std::string x = R"({"type":"ident","value":"x"})";
    return std::string(R"({"type":"row","children":[)") + x + "," +
           R"({"type":"number","value":"3.14"},)" +
           R"({"type":"operator","symbol":"+","kind":"binary"},)" +
           R"({"type":"text","value":"if "},)" +
           R"({"type":"fenced","open":"paren","close":"none","body":[)" + x + "]}," +
           R"({"type":"superscript","base":)" + x + R"(,"script":)" + x + "}," +
           R"({"type":"subscript","base":)" + x + R"(,"script":)" + x + "}," +
           R"({"type":"subsuperscript","base":)" + x + R"(,"sub":)" + x + R"(,"sup":)" + x + "}," +
           R"({"type":"frac","numerator":)" + x + R"(,"denominator":)" + x +
           R"(,"style":"auto"},)" + R"({"type":"sqrt","index":null,"body":)" + x + "}," +
           R"({"type":"sqrt","index":)" + x + R"(,"body":)" + x + "}," +
           R"({"type":"overline","body":)" + x + "}," + R"({"type":"underline","body":)" + x +
           "}," + R"({"type":"overbrace","body":)" + x + R"(,"annotation":null},)" +
           R"({"type":"underbrace","body":)" + x + R"(,"annotation":)" + x + "}," +
           R"({"type":"overset","over":)" + x + R"(,"base":)" + x + "}," +
           R"({"type":"underset","under":)" + x + R"(,"base":)" + x + "}," +
           R"({"type":"accent","kind":"wide_tilde","body":)" + x + "}," +
           R"({"type":"big_operator","op":{"symbol":"∑","kind":"large"},"limits":"display_limits","lower":)" +
           x + R"(,"upper":null},)" + R"({"type":"matrix","rows":[[)" + x + "," + x + "],[" + x +
           R"(],[]],"delimiters":"double_pipe"},)" + R"({"type":"cases","rows":[{"expr":)" + x +
           R"(,"condition":null},{"expr":)" + x + R"(,"condition":)" + x + "}]}," +
           R"({"type":"array","columns":["left","center","right"],"rows":[[)" + x + R"(]]},)" +
           R"({"type":"align","rows":[{"cells":[)" + x +
           R"(]},{"cells":[],"label":"eq1"}],"numbered":true},)" + R"({"type":"gather","rows":[)" +
           x + R"(],"numbered":false},)" + R"({"type":"space","thin":null},)" +
           R"({"type":"space","custom":"2em"},)" + R"({"type":"phantom","body":)" + x + "}," +
           R"({"type":"h_phantom","body":)" + x + "}," + R"({"type":"v_phantom","body":)" + x +
           "}," + R"({"type":"smash","body":)" + x + R"(,"mode":"top"},)" +
           R"({"type":"style_override","style":"script_script","body":)" + x + "}," +
           R"({"type":"font_override","font":"bold_italic","body":)" + x + "}," +
           R"({"type":"color","color":"red","body":)" + x + "}," +
           R"({"type":"chem","value":"H2O"},)" +
           R"({"type":"error","raw":"","message":"unknown command: \\foo"})" + "]}";
}

// Yields a JSON array of 36 nodes. Index 0 is text, 1 and 2 are code_inline without and with lang,
// and 3 and 4 are code_block full and minimal. Indices 5 to 20 come from the loop, 21 is a
// paragraph with every optional block field, and 27 is math_inline. Indices 32 and 33 are the two
// components, and 35 is error.
std::string all_node_kinds() {
    const std::string p = pos();
    const std::string t = R"({"type":"text","value":"hi","position":)" + p + "}";
    std::string s = "[" + t + ",";
    s += R"({"type":"code_inline","value":"x","position":)" + p + "},";
    s += R"({"type":"code_inline","value":"x","lang":"rs","position":)" + p + "},";
    // 4294967295 is the u32 maximum, so the top of the highlight range must read and write back
    // intact.
    s +=
        R"({"type":"code_block","value":"a\n","lang":"py","meta":"m","title":"T","highlight":[1,4294967295],"showLineNumbers":true,"diff":false,"caption":"C","position":)" +
        p + "},";
    s += R"({"type":"code_block","value":"","position":)" + p + "},";
    for (const char* k :
         {"paragraph", "heading", "list", "list_item", "blockquote", "thematic_break", "html",
          "table", "table_row", "table_cell", "emphasis", "strong", "strikethrough",
          "definition_list", "definition_term", "definition_description"}) {
        // Each of these kinds gets the same shape: one text child and a position.
        s += std::string(R"({"type":")") + k + R"(","children":[)" + t + R"(],"position":)" + p +
             "},";
    }
    // depth 255 is the u8 maximum. A paragraph carrying depth, ordered, checked and id shows that
    // these fields are kept on any standard block, not only on the kinds that usually use them.
    s +=
        R"({"type":"paragraph","depth":255,"ordered":false,"checked":true,"id":"x-y","children":[],"position":)" +
        p + "},";
    s += R"({"type":"link","url":"u","title":"t","children":[)" + t + R"(],"position":)" + p + "},";
    s += R"({"type":"link","url":"u","children":[],"position":)" + p + "},";
    s += R"({"type":"image","url":"i.png","title":"t","alt":"a","children":[)" + t +
         R"(],"position":)" + p + "},";
    s += R"({"type":"footnote_definition","label":"1","children":[)" + t + R"(],"position":)" + p +
         "},";
    s += R"({"type":"footnote_reference","label":"1","children":[],"position":)" + p + "},";
    s += R"({"type":"math_inline","raw":"x","tree":)" + all_math_kinds() + R"(,"position":)" + p +
         "},";
    s +=
        R"({"type":"math_display","raw":"y","tree":{"type":"row","children":[]},"label":"eq","position":)" +
        p + "},";
    s += R"({"type":"math_display","raw":"y","tree":{"type":"ident","value":"y"},"position":)" + p +
         "},";
    s +=
        R"({"type":"citation","keys":[{"id":"a"},{"id":"b","prefix":"see","locator":"p. 4"}],"position":)" +
        p + "},";
    s += R"({"type":"cross_ref","target":"fig:1","position":)" + p + "},";
    // Nine attributes, one per value form: null, bool, unsigned, signed, float, string, array,
    // plain object and variable. "o" holds a "path" that is not a string, so it must stay a plain
    // object.
    s += R"({"type":"component","name":"Card","isInline":true,"attributes":[)"
         R"({"name":"n","value":null,"position":)" +
         p + "}," + R"({"name":"b","value":true,"position":)" + p + "}," +
         R"({"name":"u","value":5,"position":)" + p + "}," +
         R"({"name":"i","value":-5,"position":)" + p + "}," +
         R"({"name":"d","value":0.5,"position":)" + p + "}," +
         R"({"name":"s","value":"x","position":)" + p + "}," +
         R"({"name":"a","value":[1,{"k":[]}],"position":)" + p + "}," +
         R"({"name":"o","value":{"a":{"b":null},"path":7},"position":)" + p + "}," +
         R"({"name":"v","value":{"path":"user.name","position":)" + p + R"(},"position":)" + p +
         "}" + R"(],"children":[)" + t + R"(],"rawContent":"body","position":)" + p + "},";
    s +=
        R"({"type":"component","name":"Toc","isInline":false,"attributes":[],"children":[],"position":)" +
        p + "},";
    s += R"({"type":"variable","path":"a.b","position":)" + p + "},";
    // The last element has no trailing comma before the closing bracket.
    s += R"({"type":"error","message":"Unclosed tag <A>","rawContent":"","position":)" + p + "}";
    s += "]";
    return s;
}

TEST(RoundTrip, EveryKindReadsAndWritesBackUnchanged) {
    const std::string text =
        R"({"type":"root","frontmatter":{"title":"T","n":[1,-2,2.5,{"deep":{}}]},"children":)" +
        all_node_kinds() + R"(,"position":)" + pos() + "}";
    const Json in = parse(text);
    auto root = read_root(in);
    ASSERT_TRUE(root) << root.error();
    // 36 top-level nodes, matching the count built by all_node_kinds.
    EXPECT_EQ(root->children.size(), 36u);
    const Json out = write_root(*root);
    // The written Json must equal the input value as a whole, including frontmatter, number
    // subtypes and every optional field.
    EXPECT_EQ(out, in);
    // The written value prints with keys in ascending byte order, like the canonical input.
    EXPECT_EQ(to_compact_json(out), in.dump());
}

TEST(RoundTrip, TypedFieldsAfterReading) {
    const Json in =
        parse(R"({"type":"root","children":)" + all_node_kinds() + R"(,"position":)" + pos() + "}");
    auto root = read_root(in);
    ASSERT_TRUE(root) << root.error();
    // No "frontmatter" key in this input leaves the optional empty.
    EXPECT_FALSE(root->frontmatter.has_value());
    const auto& kids = root->children;
    EXPECT_EQ(kids[0].kind, NodeKind::Text);
    // 4 comes from kP's end offset.
    EXPECT_EQ(kids[0].position().end.offset, 4u);
    const auto& cb = kids[3].as<CodeBlockNode>();
    ASSERT_TRUE(cb.highlight);
    EXPECT_EQ((*cb.highlight)[1], 4294967295u);
    EXPECT_EQ(cb.diff, std::optional<bool>(false));
    EXPECT_EQ(kids[5].kind, NodeKind::Paragraph);
    EXPECT_EQ(kids[20].kind, NodeKind::DefinitionDescription);
    // Index 21 is the paragraph that carries depth 255.
    EXPECT_EQ(kids[21].as<StandardBlockNode>().depth, std::optional<std::uint8_t>(255));

    // Index 32 is the "Card" component with nine attributes.
    const auto& comp = kids[32].as<ComponentNode>();
    ASSERT_EQ(comp.attributes.size(), 9u);
    const AttributeValue::Kind expected[] = {
        AttributeValue::NullKind,   AttributeValue::BoolKind,   AttributeValue::NumberKind,
        AttributeValue::NumberKind, AttributeValue::NumberKind, AttributeValue::StringKind,
        AttributeValue::ArrayKind,  AttributeValue::ObjectKind, AttributeValue::VariableKind};
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(comp.attributes[i].value.kind(), expected[i]) << i;
    // Number attributes keep the JSON number subtype: 5 stays unsigned, -5 a signed integer, 0.5 a
    // float. This is what lets them write back unchanged.
    EXPECT_TRUE(comp.attributes[2].value.as_number()->is_number_unsigned());
    EXPECT_TRUE(comp.attributes[3].value.as_number()->is_number_integer());
    EXPECT_TRUE(comp.attributes[4].value.as_number()->is_number_float());
    EXPECT_EQ(comp.attributes[8].value.as_variable()->path, "user.name");
    EXPECT_EQ(comp.rawContent, "body");
    // Index 33 has no "rawContent" key and reads as empty.
    EXPECT_EQ(kids[33].as<ComponentNode>().rawContent, "");

    // Index 27 is the math_inline node whose tree is the 35-child row from all_math_kinds.
    const auto& math = kids[27].as<MathNode>().tree.as<MathExpr::Row>();
    ASSERT_EQ(math.children.size(), 35u);
    EXPECT_EQ(math.children[9].as<MathExpr::Sqrt>().index, nullptr);
    EXPECT_NE(math.children[10].as<MathExpr::Sqrt>().index, nullptr);
    const auto& cases = math.children[20].as<MathExpr::Cases>();
    EXPECT_FALSE(cases.rows[0].condition.has_value());
    EXPECT_TRUE(cases.rows[1].condition.has_value());
    EXPECT_EQ(math.children[24].as<MathSpace>().kind, MathSpace::Thin);
    EXPECT_EQ(math.children[25].as<MathSpace>().kind, MathSpace::Custom);
    EXPECT_EQ(math.children[25].as<MathSpace>().custom, "2em");
}

// Every value of every enumeration, including those the math parser never makes, reads and
// writes back by name, and the names follow the enumeration order.
template <class E>
void check_enum(const char* kind, const char* field, const std::string& rest) {
    // For each index i, builds {"type":kind, field:name, ...rest} and requires it to read and to
    // write back equal. It also requires enum_from_name to map name i to enumerator i, so the
    // names table must follow the enumeration's declared order. rest starts with a comma and
    // supplies the other required fields.
    for (std::size_t i = 0; i < EnumNames<E>::names.size(); ++i) {
        const std::string name(EnumNames<E>::names[i]);
        Json in = parse(std::string(R"({"type":")") + kind + R"(",")" + field + R"(":")" + name +
                        "\"" + rest + "}");
        auto e = read_math(in);
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(write_math(*e), in) << name;
        EXPECT_EQ(enum_from_name<E>(name), static_cast<E>(i));
    }
}

TEST(RoundTrip, EveryEnumerationValue) {
    const std::string body = R"(,"body":{"type":"ident","value":"x"})";
    // One Delimiter enumeration serves both "open" and "close". Each side is checked while the
    // other is fixed to "none" and the body is an empty array.
    check_enum<Delimiter>("fenced", "open", R"(,"close":"none","body":[])");
    check_enum<Delimiter>("fenced", "close", R"(,"open":"none","body":[])");
    check_enum<FracStyle>(
        "frac", "style",
        R"(,"numerator":{"type":"ident","value":"a"},"denominator":{"type":"ident","value":"b"})");
    check_enum<AccentKind>("accent", "kind", body);
    check_enum<MatrixDelimiters>("matrix", "delimiters", R"(,"rows":[])");
    check_enum<SmashMode>("smash", "mode", body);
    check_enum<MathStyle>("style_override", "style", body);
    check_enum<MathFont>("font_override", "font", body);
    check_enum<LimitStyle>("big_operator", "limits",
                           R"(,"op":{"symbol":"∫","kind":"large"},"lower":null,"upper":null)");
    check_enum<OperatorKind>("operator", "kind", R"(,"symbol":"=")");
    // "custom" is skipped because it needs a string value, not null. Each fixed space is a one-key
    // map with null.
    for (std::string_view name : kMathSpaceNames) {
        if (name == "custom") continue;
        Json in = {{"type", "space"}, {std::string(name), nullptr}};
        auto e = read_math(in);
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(write_math(*e), in);
    }
    // Each ColumnAlign name is checked as the single column of an empty array.
    for (std::string_view name : EnumNames<ColumnAlign>::names) {
        Json in = parse(R"({"type":"array","columns":[")" + std::string(name) + R"("],"rows":[]})");
        auto e = read_math(in);
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(write_math(*e), in);
    }
}

// Forms the writer never produces but that read to the same value.
TEST(RoundTrip, EquivalentInputForms) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Outputs are compact with keys in ascending order. Absent optional math children (index,
    // condition) are written as null. An absent align "label" is left out instead. A fixed space
    // given {} writes back as null, and a one-key map enumeration writes back as its plain name.
    const Case cases[] = {
        // an absent optional math child may be missing or null; it is written as null
        {R"({"type":"sqrt","body":{"type":"ident","value":"x"}})",
         R"({"body":{"type":"ident","value":"x"},"index":null,"type":"sqrt"})"},
        {R"({"type":"cases","rows":[{"expr":{"type":"ident","value":"x"}}]})",
         R"({"rows":[{"condition":null,"expr":{"type":"ident","value":"x"}}],"type":"cases"})"},
        {R"({"type":"align","rows":[{"cells":[],"label":null}],"numbered":false})",
         R"({"numbered":false,"rows":[{"cells":[]}],"type":"align"})"},
        // a fixed space may hold an empty object; an enumeration may be a one-key object
        {R"({"type":"space","q_quad":{}})", R"({"q_quad":null,"type":"space"})"},
        {R"({"type":"frac","style":{"text":null},"numerator":{"type":"ident","value":"a"},"denominator":{"type":"ident","value":"b"}})",
         R"({"denominator":{"type":"ident","value":"b"},"numerator":{"type":"ident","value":"a"},"style":"text","type":"frac"})"},
        {R"({"type":"smash","mode":{"both":{}},"body":{"type":"ident","value":"x"}})",
         R"({"body":{"type":"ident","value":"x"},"mode":"both","type":"smash"})"},
        // keys that name no field are dropped
        {R"({"type":"ident","value":"x","data":[1,2],"children":7})",
         R"({"type":"ident","value":"x"})"},
    };
    for (const Case& c : cases) {
        auto e = read_math(parse(c.in));
        ASSERT_TRUE(e) << c.in << ": " << e.error();
        EXPECT_EQ(to_compact_json(write_math(*e)), c.out);
    }
    // Absent optional node fields are left out, not written as null, and unknown keys such as
    // "data" are dropped. Of the attribute objects, only "v" is a variable, and it loses its
    // "extra" key. "w" lacks a position and "x" has a numeric path, so both are written back as
    // plain objects unchanged.
    const Case nodes[] = {
        {R"({"type":"heading","depth":2,"id":null,"data":{"x":1},"children":[],"position":)"
         "%P%"
         "}",
         R"({"children":[],"depth":2,"position":%P%,"type":"heading"})"},
        {R"({"type":"component","name":"A","isInline":false,"attributes":[{"name":"v","value":{"path":"p","position":%P%,"extra":1},"position":%P%},{"name":"w","value":{"path":"p"},"position":%P%},{"name":"x","value":{"path":1,"position":%P%},"position":%P%}],"children":[],"position":%P%})",
         R"({"attributes":[{"name":"v","position":%P%,"value":{"path":"p","position":%P%}},{"name":"w","position":%P%,"value":{"path":"p"}},{"name":"x","position":%P%,"value":{"path":1,"position":%P%}}],"children":[],"isInline":false,"name":"A","position":%P%,"type":"component"})"},
        {R"({"type":"code_block","value":"v","lang":null,"highlight":null,"diff":null,"position":%P%})",
         R"({"position":%P%,"type":"code_block","value":"v"})"},
    };
    // The same substitution as the other test file's helper, which sits in that file's own
    // anonymous namespace and cannot be reached from here.
    auto subst = [](std::string s) {
        for (std::size_t at; (at = s.find("%P%")) != std::string::npos;) s.replace(at, 3, kP);
        return s;
    };
    for (const Case& c : nodes) {
        auto n = read_node(parse(subst(c.in)));
        ASSERT_TRUE(n) << c.in << ": " << n.error();
        EXPECT_EQ(to_compact_json(write_node(*n)), subst(c.out));
    }
    // "rawContent" missing reads as empty and stays left out
    auto n = read_node(parse(subst(
        R"({"type":"component","name":"A","isInline":false,"attributes":[],"children":[],"position":%P%})")));
    // rawContent is a plain string, so a missing key reads as empty, and the writer leaves the key
    // out when it is empty.
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(n->as<ComponentNode>().rawContent, "");
}

TEST(RoundTrip, RootFrontmatterForms) {
    const std::string base = R"("type":"root","children":[],"position":)" + pos();
    // Any non-null value, including false, 0, "", [] and -1, counts as frontmatter present and
    // writes back as given.
    for (const char* fm : {"{}", "false", "0", "\"\"", "[]", "-1", "1.5"}) {
        auto r = read_root(parse("{" + base + R"(,"frontmatter":)" + fm + "}"));
        ASSERT_TRUE(r) << fm << ": " << r.error();
        ASSERT_TRUE(r->frontmatter.has_value()) << fm;
        EXPECT_EQ(write_root(*r)["frontmatter"], parse(fm));
    }
    for (const std::string& text : {"{" + base + R"(,"frontmatter":null})", "{" + base + "}"}) {
        auto r = read_root(parse(text));
        ASSERT_TRUE(r) << r.error();
        EXPECT_FALSE(r->frontmatter.has_value());
        EXPECT_TRUE(write_root(*r)["frontmatter"].is_null());
    }
    // the root's type may also be given as a one-key object
    auto r = read_root(parse(R"({"type":{"root":null},"children":[],"position":)" + pos() + "}"));
    // The one-key object form of the root's type, the same one read_errors_test checks for
    // failures.
    EXPECT_TRUE(r) << r.error();
}

}  // namespace

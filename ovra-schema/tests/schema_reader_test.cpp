// The schema reader: accepted shapes and the exact texts of its faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovra_schema/schema.hpp"

using ovra_schema::Json;
using ovra_schema::PropType;
using ovra_schema::read_schema;

namespace {

// Gives "<read>" when the read succeeds, so a case that should fail but passes shows as a plain
// mismatch against the expected text.
std::string error_of(const std::string& text) {
    auto r = read_schema(Json::parse(text));
    if (r) return "<read>";
    return r.error();
}

}  // namespace

// Only "components" is required; the absent fields must come out as strict false and no global
// props.
TEST(SchemaReader, MinimalSchemaTakesDefaults) {
    auto r = read_schema(Json::parse(R"({"components": {}})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->components.empty());
    EXPECT_FALSE(r->strict);
    EXPECT_TRUE(r->global_props.empty());
}

// Covers every field together with keys that name no field ("title" at the top, "extra" in a
// component), which must be skipped. It also covers the object form of a type and "values" on a
// number prop.
TEST(SchemaReader, ReadsEveryField) {
    auto r = read_schema(Json::parse(R"({
    "title": "ignored",
    "strict": true,
    "components": {
      "Card": {
        "extra": [1, 2],
        "self_closing": true,
        "allowed_children": ["Button", "Icon"],
        "description": "a card",
        "props": {
          "title": {"type": "string", "required": true, "description": "t", "default": {"a": [1]}},
          "kind": {"type": {"enum": null}, "values": ["a", "b"]},
          "n": {"type": "number", "values": ["ignored for numbers"]}
        }
      },
      "Plain": {"props": {}, "allowed_children": null, "description": null}
    },
    "global_props": [["id", {"type": "string"}], ["id", {"type": "number"}], ["x", {"type": "any"}]]
  })"));
    // ASSERT stops the test on failure, so the dereferences below never touch an error result.
    ASSERT_TRUE(r) << r.error();
    const auto& s = *r;
    EXPECT_TRUE(s.strict);
    // The size is checked first so that the `at` calls below fail as assertions and do not throw
    // for a missing key.
    ASSERT_EQ(s.components.size(), 2u);
    const auto& card = s.components.at("Card");
    EXPECT_TRUE(card.self_closing);
    EXPECT_EQ(card.allowed_children, (std::vector<std::string>{"Button", "Icon"}));
    EXPECT_EQ(card.description, "a card");
    ASSERT_EQ(card.props.size(), 3u);
    const auto& title = card.props.at("title");
    EXPECT_EQ(title.type, PropType::String);
    EXPECT_TRUE(title.required);
    EXPECT_EQ(title.description, "t");
    ASSERT_TRUE(title.default_value);
    // The default is compared as a whole JSON value, so the nested array inside the object must
    // survive the copy.
    EXPECT_EQ(*title.default_value, Json::parse(R"({"a": [1]})"));
    const auto& kind = card.props.at("kind");
    EXPECT_EQ(kind.type, PropType::Enum);
    EXPECT_FALSE(kind.required);
    EXPECT_EQ(kind.values, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(card.props.at("n").type, PropType::Number);

    // Explicit nulls for allowed_children and description read as absent, and the omitted
    // self_closing keeps false.
    const auto& plain = s.components.at("Plain");
    EXPECT_FALSE(plain.allowed_children);
    EXPECT_FALSE(plain.description);
    EXPECT_FALSE(plain.self_closing);

    // Pairs keep their order, a repeated name included.
    ASSERT_EQ(s.global_props.size(), 3u);
    // The reader does no deduplication; both "id" pairs stay with their own types.
    EXPECT_EQ(s.global_props[0].first, "id");
    EXPECT_EQ(s.global_props[0].second.type, PropType::String);
    EXPECT_EQ(s.global_props[1].first, "id");
    EXPECT_EQ(s.global_props[1].second.type, PropType::Number);
    EXPECT_EQ(s.global_props[2].second.type, PropType::Any);
}

// Each of the eight names is read in both the string form and the single-key object form, and each
// must map back through prop_type_name.
TEST(SchemaReader, EveryPropTypeNameAndItsObjectForm) {
    const std::vector<std::pair<std::string, PropType>> names = {
        {"string", PropType::String},     {"number", PropType::Number},
        {"boolean", PropType::Boolean},   {"enum", PropType::Enum},
        {"object", PropType::Object},     {"array", PropType::Array},
        {"variable", PropType::Variable}, {"any", PropType::Any}};
    for (const auto& [name, type] : names) {
        // Json::object({{name, nullptr}}) is the one-key map with a null value that read_type
        // accepts as the unit form.
        for (const Json& form : {Json(name), Json::object({{name, nullptr}})}) {
            // Builds {"components": {"C": {"props": {"p": {"type": form}}}}} through nested
            // initializer lists.
            Json schema = {{"components", {{"C", {{"props", {{"p", {{"type", form}}}}}}}}}};
            auto r = read_schema(schema);
            ASSERT_TRUE(r) << name << ": " << r.error();
            EXPECT_EQ(r->components.at("C").props.at("p").type, type) << name;
            // The round trip fails if kPropTypeNames and the PropType enum fall out of order.
            EXPECT_EQ(ovra_schema::prop_type_name(type), name);
        }
    }
}

// A present but empty list differs from an absent one: the validator then reports every child as
// not allowed, while an absent list puts no limit on children.
TEST(SchemaReader, EmptyAllowedChildrenStaysPresent) {
    auto r =
        read_schema(Json::parse(R"({"components": {"A": {"props": {}, "allowed_children": []}}})"));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->components.at("A").allowed_children);
    EXPECT_TRUE(r->components.at("A").allowed_children->empty());
}

// Exact fault texts, one case for each fault at each level. Each text is the first fault only,
// since the reader stops there.
TEST(SchemaReader, ErrorTexts) {
    // The list comes from kPropTypeNames, in array order, wrapped in backticks.
    const std::string kTypes =
        "one of `string`, `number`, `boolean`, `enum`, `object`, `array`, `variable`, `any`";
    struct Case {
        const char* json;
        std::string error;
    };
    const std::vector<Case> cases = {
        // The whole value.
        {R"(5)", "invalid type: integer `5`, expected struct Schema"},
        {R"("s")", "invalid type: string \"s\", expected struct Schema"},
        {R"(null)", "invalid type: null, expected struct Schema"},
        {R"([{}, false, []])", "invalid type: sequence, expected struct Schema"},
        {R"({})", "missing field `components`"},
        {R"({"strict": true})", "missing field `components`"},
        // Schema fields.
        {R"({"components": []})", "invalid type: sequence, expected a map"},
        {R"({"components": null})", "invalid type: null, expected a map"},
        {R"({"components": {}, "strict": null})", "invalid type: null, expected a boolean"},
        {R"({"components": {}, "strict": "yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"components": {}, "global_props": {}})", "invalid type: map, expected a sequence"},
        {R"({"components": {}, "global_props": null})", "invalid type: null, expected a sequence"},
        // Global prop pairs.
        {R"({"components": {}, "global_props": [5]})",
         "invalid type: integer `5`, expected a tuple of size 2"},
        {R"({"components": {}, "global_props": [{"a": 1}]})",
         "invalid type: map, expected a tuple of size 2"},
        {R"({"components": {}, "global_props": [[]]})",
         "invalid length 0, expected a tuple of size 2"},
        {R"({"components": {}, "global_props": [["id"]]})",
         "invalid length 1, expected a tuple of size 2"},
        {R"({"components": {}, "global_props": [["id", {"type": "any"}, 3]]})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"components": {}, "global_props": [[7, {"type": "any"}]]})",
         "invalid type: integer `7`, expected a string"},
        // Each element is read before the length is judged.
        {R"({"components": {}, "global_props": [[7]]})",
         "invalid type: integer `7`, expected a string"},
        {R"({"components": {}, "global_props": [["id", {}, 3]]})", "missing field `type`"},
        {R"({"components": {}, "global_props": [["id", "x"]]})",
         "invalid type: string \"x\", expected struct PropSchema"},
        // Components.
        {R"({"components": {"A": 1}})",
         "invalid type: integer `1`, expected struct ComponentSchema"},
        {R"({"components": {"A": [{}]}})",
         "invalid type: sequence, expected struct ComponentSchema"},
        {R"({"components": {"A": {}}})", "missing field `props`"},
        {R"({"components": {"A": {"props": []}}})", "invalid type: sequence, expected a map"},
        {R"({"components": {"A": {"props": {}, "self_closing": null}}})",
         "invalid type: null, expected a boolean"},
        {R"({"components": {"A": {"props": {}, "allowed_children": "B"}}})",
         "invalid type: string \"B\", expected a sequence"},
        {R"({"components": {"A": {"props": {}, "allowed_children": ["B", 2]}}})",
         "invalid type: integer `2`, expected a string"},
        {R"({"components": {"A": {"props": {}, "description": false}}})",
         "invalid type: boolean `false`, expected a string"},
        // Props.
        {R"({"components": {"A": {"props": {"p": true}}}})",
         "invalid type: boolean `true`, expected struct PropSchema"},
        {R"({"components": {"A": {"props": {"p": {}}}}})", "missing field `type`"},
        {R"({"components": {"A": {"props": {"p": {"type": "text"}}}}})",
         "unknown variant `text`, expected " + kTypes},
        {R"({"components": {"A": {"props": {"p": {"type": "String"}}}}})",
         "unknown variant `String`, expected " + kTypes},
        {R"({"components": {"A": {"props": {"p": {"type": 5}}}}})",
         "invalid type: integer `5`, expected string or map"},
        {R"({"components": {"A": {"props": {"p": {"type": null}}}}})",
         "invalid type: null, expected string or map"},
        {R"({"components": {"A": {"props": {"p": {"type": 1.5}}}}})",
         "invalid type: floating point `1.5`, expected string or map"},
        {R"({"components": {"A": {"props": {"p": {"type": {}}}}}})",
         "invalid value: map, expected map with a single key"},
        {R"({"components": {"A": {"props": {"p": {"type": {"string": null, "any": null}}}}}})",
         "invalid value: map, expected map with a single key"},
        {R"({"components": {"A": {"props": {"p": {"type": {"text": null}}}}}})",
         "unknown variant `text`, expected " + kTypes},
        {R"({"components": {"A": {"props": {"p": {"type": {"string": 1}}}}}})",
         "invalid type: integer `1`, expected unit"},
        {R"({"components": {"A": {"props": {"p": {"type": "any", "required": null}}}}})",
         "invalid type: null, expected a boolean"},
        {R"({"components": {"A": {"props": {"p": {"type": "enum", "values": "a"}}}}})",
         "invalid type: string \"a\", expected a sequence"},
        {R"({"components": {"A": {"props": {"p": {"type": "enum", "values": ["a", null]}}}}})",
         "invalid type: null, expected a string"},
        {R"({"components": {"A": {"props": {"p": {"type": "any", "description": 3}}}}})",
         "invalid type: integer `3`, expected a string"},
        {R"({"components": {"A": {"props": {"p": [["string"]]}}}})",
         "invalid type: sequence, expected struct PropSchema"},
    };
    // Streaming the input names the failing case, because the loop would otherwise hide which one
    // failed.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.json), c.error) << c.json;
}

// Keys are read in ascending byte order, and missing required keys are judged only after all
// present keys. These cases pin that order down.
TEST(SchemaReader, FaultsAreReportedInKeyOrderThenMissingFields) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Each case has two or more faults, and only the first one reached may appear.
    const std::vector<Case> cases = {
        // "components" sorts before "strict": its fault wins though both are bad.
        {R"({"strict": 1, "components": 2})", "invalid type: integer `2`, expected a map"},
        // A bad value is reported before the missing required key of the same object.
        {R"({"strict": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"components": {"A": {"self_closing": 0}}})",
         "invalid type: integer `0`, expected a boolean"},
        {R"({"components": {"A": {"props": {"p": {"required": 0}}}}})",
         "invalid type: integer `0`, expected a boolean"},
        // "default" sorts before "type"; "values" after it.
        {R"({"components": {"A": {"props": {"p": {"type": "x", "values": 1}}}}})",
         "unknown variant `x`, expected one of `string`, `number`, `boolean`, `enum`, `object`, "
         "`array`, `variable`, `any`"},
        {R"({"components": {"A": {"props": {"p": {"values": 1}}}}})",
         "invalid type: integer `1`, expected a sequence"},
        // Components are read in name order: "A" before "B".
        {R"({"components": {"B": {"props": 1}, "A": {}}})", "missing field `props`"},
        // A deep fault inside "components" comes before a fault of "global_props".
        {R"({"global_props": 1, "components": {"A": {"props": {"p": {}}}}})",
         "missing field `type`"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.json), c.error) << c.json;
}

// A default nested 100000 arrays deep must be read without the reader exhausting the stack.
TEST(SchemaReader, DeepDefaultIsCopiedWithoutRecursion) {
    Json deep = nullptr;
    // Each pass wraps the previous value in a one-element array, so the result is 100000 levels
    // deep with null at the bottom.
    for (int i = 0; i < 100000; ++i) {
        Json wrap = Json::array();
        // Moving instead of copying keeps building linear; a copy at each step would cost time in
        // proportion to the depth built so far.
        wrap.push_back(std::move(deep));
        deep = std::move(wrap);
    }
    // operator[] on absent keys creates the nested objects along the path.
    Json schema = Json::object();
    schema["components"]["C"]["props"]["p"]["type"] = "any";
    schema["components"]["C"]["props"]["p"]["default"] = std::move(deep);
    auto r = read_schema(schema);
    ASSERT_TRUE(r) << r.error();
    // Only the top level is checked; reaching this line shows that read_schema returned with the
    // deep value in place.
    EXPECT_TRUE(r->components.at("C").props.at("p").default_value->is_array());
}

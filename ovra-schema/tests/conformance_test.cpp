// Validation of parsed documents against schemas, diagnostic by diagnostic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovra_schema/validate.hpp"

using namespace ovra_ast;
using ovra_schema::read_schema;
using ovra_schema::validate::validate;

namespace {

Position at(std::uint64_t line, std::uint64_t column) {
    return Position{Point{line, column, 0}, Point{line, column + 1, 1}};
}

Root one_component(std::vector<AttributeNode> attrs) {
    ComponentNode c;
    c.name = "C";
    c.attributes = std::move(attrs);
    c.position = at(1, 1);
    Root r;
    r.children.push_back(Node(std::move(c)));
    return r;
}

}  // namespace

// "values" is read for every prop type but only an enum prop acts on it; keys that name no field
// are skipped at the prop level and inside global pairs too.
TEST(SchemaConformance, ValuesOnlyBindEnumsAndExtraKeysAreSkipped) {
    auto schema = read_schema(Json::parse(R"({
    "components": {"C": {"props": {
      "s": {"type": "string", "values": ["a"], "title": "x", "extra": {"deep": [1]}},
      "n": {"type": "number", "values": []},
      "e": {"type": "enum", "values": ["a"], "unknown": null}
    }}},
    "global_props": [["g", {"type": "any", "values": [], "note": 1}]]
  })"));
    ASSERT_TRUE(schema) << schema.error();
    struct Case {
        const char* prop;
        AttributeValue value;
        std::vector<std::string> messages;
    };
    std::vector<Case> cases;
    cases.push_back({"s", AttributeValue::string("b"), {}});
    cases.push_back({"n", AttributeValue::number(Json(1u)), {}});
    cases.push_back({"g", AttributeValue::string("z"), {}});
    cases.push_back(
        {"e", AttributeValue::string("b"), {"prop `e` on <C> must be one of [a], got \"b\""}});
    for (auto& c : cases) {
        auto d =
            validate(one_component({AttributeNode{c.prop, std::move(c.value), at(2, 3)}}), *schema);
        std::vector<std::string> got;
        for (const auto& x : d) {
            got.push_back(x.message);
            EXPECT_EQ(x.line, 2u);
            EXPECT_EQ(x.column, 3u);
        }
        EXPECT_EQ(got, c.messages) << c.prop;
    }
}

// Texts made from JSON values: descriptions in error texts, name lists, compact printing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ovra_ast/json.hpp"

using namespace ovra_ast;

namespace {

TEST(JsonText, Descriptions) {
    struct Case {
        Json value;
        const char* text;
    };
    const Case cases[] = {
        {Json(), "null"},
        {Json(true), "boolean `true`"},
        {Json(false), "boolean `false`"},
        {Json(std::uint64_t{18446744073709551615u}), "integer `18446744073709551615`"},
        {Json(std::int64_t{-9223372036854775807 - 1}), "integer `-9223372036854775808`"},
        {Json(std::int64_t{7}), "integer `7`"},
        {Json(1.5), "floating point `1.5`"},
        {Json(2.0), "floating point `2.0`"},
        {Json(-0.0), "floating point `-0.0`"},
        {Json(1e21), "floating point `1e21`"},
        {Json(1e-7), "floating point `1e-7`"},
        {Json(0.1 + 0.2), "floating point `0.30000000000000004`"},
        {Json("a\"b\\c\td\re\nf"), "string \"a\\\"b\\\\c\\td\\re\\nf\""},
        {Json(std::string("z\0y", 3)), "string \"z\\0y\""},
        {Json("\x1b"
              "'é"),
         "string \"\\u{1b}'é\""},
        {Json::array(), "sequence"},
        {Json::object(), "map"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe_value(c.value), c.text);
}

TEST(JsonText, NameLists) {
    const std::string_view one[] = {"root"};
    const std::string_view two[] = {"a", "b"};
    const std::string_view three[] = {"a", "b", "c"};
    // The joining depends on the count: one name stands alone, two are joined by "or", and three
    // or more follow "one of" with commas.
    EXPECT_EQ(expected_names(one), "`root`");
    EXPECT_EQ(expected_names(two), "`a` or `b`");
    EXPECT_EQ(expected_names(three), "one of `a`, `b`, `c`");
    EXPECT_EQ(unknown_variant_error("x", two), "unknown variant `x`, expected `a` or `b`");
    EXPECT_EQ(missing_field_error("type"), "missing field `type`");
    EXPECT_EQ(invalid_type_error(Json(1.5), "u8"),
              "invalid type: floating point `1.5`, expected u8");
    EXPECT_EQ(invalid_value_error("map", "map with a single key"),
              "invalid value: map, expected map with a single key");
}

TEST(JsonText, CompactPrinting) {
    struct Case {
        Json value;
        const char* text;
    };
    const Case cases[] = {
        {Json(), "null"},
        {Json(1.0), "1.0"},
        {Json(-2.5), "-2.5"},
        {Json(0.0), "0.0"},
        {Json(-0.0), "-0.0"},
        {Json(1e15), "1000000000000000.0"},
        {Json(1e16), "1e16"},
        {Json(1.5e300), "1.5e300"},
        {Json(0.0001), "0.0001"},
        {Json(0.00001), "0.00001"},
        {Json(0.000001), "1e-6"},
        {Json(1.25e-7), "1.25e-7"},
        {Json(123456.789), "123456.789"},
        {Json(std::numeric_limits<double>::quiet_NaN()), "null"},
        {Json(std::numeric_limits<double>::infinity()), "null"},
        {Json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
        {Json(std::int64_t{-3}), "-3"},
        {Json("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é"),
         "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é\""},
        {Json::array(), "[]"},
        {Json::object(), "{}"},
        {Json::parse(R"({"b":[1,{"z":null,"a":true}],"a":"x","B":[]})"),
         R"({"B":[],"a":"x","b":[1,{"a":true,"z":null}]})"},
        {Json::parse(R"([[[]],{}])"), "[[[]],{}]"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_compact_json(c.value), c.text);
}

TEST(JsonText, DeepValuesNeedNoStack) {
    constexpr int kDepth = 100000;
    Json deep = Json::array();
    Json* cur = &deep;
    for (int i = 0; i < kDepth; ++i) {
        cur->push_back(i % 2 ? Json::array() : Json::object({{"k", Json::array()}}));
        // After each push, cur moves into the new element. When that element is an object, the
        // next line steps once more into its "k" array, so cur is always an array for the next
        // push. Even-numbered steps therefore add two levels and odd-numbered steps add one.
        cur = cur->is_array() ? &(*cur)[0] : &(*cur)["k"];
        if (cur->is_object()) cur = &(*cur)["k"];
    }
    EXPECT_GT(json_depth(deep), static_cast<std::size_t>(kDepth));
    const std::string text = to_compact_json(deep);
    // Every level contributes at least an opening and a closing bracket, so the text is longer
    // than twice the number of steps.
    EXPECT_GT(text.size(), static_cast<std::size_t>(2 * kDepth));
    // The copy must print the same text as the original, which shows that copying also copes with
    // this depth.
    Json copy = copy_json(deep);
    EXPECT_EQ(to_compact_json(copy), text);
}

}  // namespace

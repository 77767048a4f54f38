// Texts and forms checked against the published dictionary form, case by case.
#include <gtest/gtest.h>

#include <limits>

#include "ovra_ast/dict.hpp"

using namespace ovra_ast;

namespace {

const std::string kP =
    R"({"end":{"column":1,"line":1,"offset":0},"start":{"column":1,"line":1,"offset":0}})";

std::string subst(std::string s) {
    // Each pass searches again from the start after a replacement. The loop ends because kP
    // contains no %P%.
    for (std::size_t at; (at = s.find("%P%")) != std::string::npos;) s.replace(at, 3, kP);
    return s;
}

Json parse(const std::string& text) {
    // The null callback and false third argument make malformed text come back as a discarded
    // value instead of throwing, and the EXPECT below reports which text it was.
    Json j = Json::parse(subst(text), nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
}

// A double found where something else was expected is shown the way JSON text shows it, so a
// huge or tiny number stays short and matches what the caller would print.
TEST(Conformance, FoundDoublesAreDescribedAsJsonNumbers) {
    struct Case {
        const char* node;
        const char* error;
    };
    // Each case puts one double where the reader expects an integer, string or boolean. The error
    // shows the double as compact JSON prints it: 1e15 keeps every digit and gains ".0", while
    // 1e16 and larger switch to exponent form. Small values follow the same rule, so 0.00001 stays
    // plain and 1e-7 becomes an exponent.
    const Case cases[] = {
        {R"({"type":"heading","depth":1e300,"children":[],"position":%P%})",
         "invalid type: floating point `1e300`, expected u8"},
        {R"({"type":"heading","depth":1e16,"children":[],"position":%P%})",
         "invalid type: floating point `1e16`, expected u8"},
        {R"({"type":"heading","depth":1e15,"children":[],"position":%P%})",
         "invalid type: floating point `1000000000000000.0`, expected u8"},
        {R"({"type":"heading","depth":12345678901234567890.0,"children":[],"position":%P%})",
         "invalid type: floating point `1.2345678901234567e19`, expected u8"},
        {R"({"type":"code_block","value":"","highlight":[1,1e-7],"position":%P%})",
         "invalid type: floating point `1e-7`, expected u32"},
        {R"({"type":"code_block","value":"","highlight":[0.00001],"position":%P%})",
         "invalid type: floating point `0.00001`, expected u32"},
        {R"({"type":"code_block","value":"","highlight":[-2.5e-8],"position":%P%})",
         "invalid type: floating point `-2.5e-8`, expected u32"},
        {R"({"type":"text","value":"","position":{"end":{"line":1e21,"column":1,"offset":0},"start":{}}})",
         "invalid type: floating point `1e21`, expected usize"},
        {R"({"type":"text","value":-1.5e-300,"position":%P%})",
         "invalid type: floating point `-1.5e-300`, expected a string"},
        {R"({"type":"list","ordered":0.5,"children":[],"position":%P%})",
         "invalid type: floating point `0.5`, expected a boolean"},
    };
    for (const Case& c : cases) {
        auto r = read_node(parse(c.node));
        // The test stops at the first case that reads successfully, so error() is only taken from
        // a failed result.
        ASSERT_FALSE(r) << c.node;
        EXPECT_EQ(r.error(), c.error) << c.node;
    }
    // The style field of a fraction accepts a string or a map, so its error names both.
    auto m = read_math(parse(
        R"({"type":"frac","numerator":{"type":"ident","value":"a"},"denominator":{"type":"ident","value":"b"},"style":3e40})"));
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), "invalid type: floating point `3e40`, expected string or map");
    // Values that JSON text cannot hold still get a readable description.
    EXPECT_EQ(describe_value(Json(std::numeric_limits<double>::quiet_NaN())),
              "floating point `NaN`");
    EXPECT_EQ(describe_value(Json(-std::numeric_limits<double>::infinity())),
              "floating point `-inf`");
}

}  // namespace

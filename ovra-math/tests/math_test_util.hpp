// Test helpers: tables of formulas and the dictionary form of the tree each must give.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ovra_ast/dict.hpp"
#include "ovra_ast/math.hpp"
#include "ovra_math/parser.hpp"

namespace ovra_math::testing {

using ovra_ast::MathExpr;
using Json = nlohmann::json;

// The dictionary form of a math tree.
inline Json dict(const MathExpr& e) { return ovra_ast::write_math(e); }

// One formula and the dictionary form of the tree it must give.
struct TreeCase {
    std::string formula;
    std::string expected;  // JSON text
};

inline std::string describe(const TreeCase& c) { return "formula: " + c.formula; }

// Parses every case and compares the dictionary forms.
inline void expect_trees(const std::vector<TreeCase>& cases) {
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(describe(c));
        const Json expected = Json::parse(c.expected);
        const Json actual = dict(ovra_math::parse(c.formula));
        EXPECT_EQ(actual, expected)
            << "actual:   " << actual.dump() << "\nexpected: " << expected.dump();
        // What the parser builds must also come back through the reader.
        const auto back = ovra_ast::read_math(actual);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(dict(back.value()), actual);
    }
}

}  // namespace ovra_math::testing

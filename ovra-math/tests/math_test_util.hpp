#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ovra_ast/math.hpp"
#include "ovra_math/parser.hpp"

namespace ovra_math::testing {

using ovra_ast::MathExpr;
using Json = nlohmann::json;

// The dictionary form of a math tree.
Json dict(const MathExpr& e);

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
        EXPECT_EQ(actual, expected) << "actual:   " << actual.dump() << "\nexpected: " << expected.dump();
    }
}

}  // namespace ovra_math::testing

// Helpers for whole-tree tests: a parsed document in its dictionary form, written compactly so that
// expected trees stay readable. The compact form loses nothing:
//   - every {"start": {...}, "end": {...}} position becomes "line:column:offset-line:column:offset";
//   - a math node's "tree" becomes "$math" when it is exactly what the math parser makes of the
//     node's "raw" (anything else is left in full, so a wrong tree still shows).
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <ovra_ast/dict.hpp>
#include <ovra_math/parser.hpp>

#include "ovra_parser/parser.hpp"

namespace ovra_test {

using ovra_ast::Json;

inline std::string point_text(const Json& p) {
    return std::to_string(p.at("line").get<std::uint64_t>()) + ":" +
           std::to_string(p.at("column").get<std::uint64_t>()) + ":" +
           std::to_string(p.at("offset").get<std::uint64_t>());
}

inline void compact(Json& v) {
    if (v.is_array()) {
        for (Json& e : v) compact(e);
        return;
    }
    if (!v.is_object()) return;
    if (auto it = v.find("position");
        it != v.end() && it->is_object() && it->contains("start") && it->contains("end")) {
        *it = point_text(it->at("start")) + "-" + point_text(it->at("end"));
    }
    if (auto type = v.find("type"); type != v.end() && type->is_string() &&
                                    (*type == "math_inline" || *type == "math_display")) {
        const Json expected =
            ovra_ast::write_math(ovra_math::parse(v.at("raw").get<std::string>()));
        if (v.at("tree") == expected) v["tree"] = "$math";
    }
    for (auto& [key, child] : v.items()) {
        if (key == "tree" || key == "frontmatter" || key == "value") continue;
        compact(child);
    }
    // Attribute values and frontmatter are JSON taken as they are, except variable references.
    if (auto val = v.find("value"); val != v.end() && val->is_object() && val->contains("path"))
        compact(*val);
}

// The whole tree of `input`, compacted.
inline Json tree(std::string_view input) {
    Json j = ovra_ast::write_root(ovra_parser::parse(input));
    compact(j);
    return j;
}

// Just the root's children.
inline Json children(std::string_view input) { return tree(input).at("children"); }

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace ovra_test

// The JSON value model shared by the whole system, and the texts built from JSON values.
//
// `Json` is nlohmann::json: objects are std::map, so keys stay unique and in ascending byte order;
// unsigned integers, signed integers and doubles stay distinct number kinds. Code that builds
// values should store integers from 0 up as unsigned (number_unsigned) and negative ones as signed,
// as the parsers of this library do; the functions here accept a non-negative signed integer too.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ovra_ast {

using Json = nlohmann::json;

// Compact JSON text of a value, printed as the system prints JSON inside messages: no blanks,
// object keys in ascending byte order, strings escaped as \" \\ \b \f \n \r \t and \u00XX for the
// other control characters (non-ASCII text stays as it is), doubles in shortest round-trip form
// with a decimal point or an exponent ("1.0", "0.5", "1e100", "1.5e-7"), and non-finite doubles as
// null. Never recurses, so any depth is safe.
std::string to_compact_json(const Json& value);
void append_compact_json(std::string& out, const Json& value);

// The description of a found value in reader error texts: "null", "boolean `true`",
// "integer `-1`", "floating point `1.5`" (the double as compact JSON prints it: "1e21", "1e-7";
// "NaN", "inf", "-inf" for non-finite values), "string \"a\\\"b\"" (backslash before " and \,
// escapes \t \r \n \0, other control characters as \u{..}), "sequence", "map".
std::string describe_value(const Json& value);

// A list of expected names: "`a`" for one, "`a` or `b`" for two, otherwise
// "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);

// The common error texts of the readers.
std::string invalid_type_error(const Json& found,
                               std::string_view expected);  // invalid type: {}, expected {}
std::string invalid_value_error(std::string_view found_description,
                                std::string_view expected);  // invalid value: {}, expected {}
std::string missing_field_error(std::string_view field);     // missing field `{}`
std::string unknown_variant_error(
    std::string_view variant,
    std::span<const std::string_view> names);  // unknown variant `{}`, expected {}

// A deep copy that never recurses (nlohmann's copy constructor does).
Json copy_json(const Json& value);

// The nesting depth of a value: 0 for a scalar, 1 for an empty or flat array or object, and so on.
// Never recurses.
std::size_t json_depth(const Json& value);

}  // namespace ovra_ast

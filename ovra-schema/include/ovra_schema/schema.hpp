// Component schema: which components a document may use, their props and nesting rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ovra_ast/dict.hpp"
#include "ovra_ast/json.hpp"

namespace ovra_schema {

using Json = ovra_ast::Json;

enum class PropType : std::uint8_t { String, Number, Boolean, Enum, Object, Array, Variable, Any };

// The name a prop type has in the dictionary form ("string", "number", ...).
std::string_view prop_type_name(PropType type);

struct PropSchema {
    PropType type = PropType::Any;
    bool required = false;
    // `default` in the dictionary form; stored, never read by the validator.
    ovra_ast::OptionalJson default_value;
    std::optional<std::vector<std::string>> values;
    std::optional<std::string> description;
};

struct ComponentSchema {
    std::unordered_map<std::string, PropSchema> props;
    bool self_closing = false;
    std::optional<std::vector<std::string>> allowed_children;
    std::optional<std::string> description;
};

struct Schema {
    std::unordered_map<std::string, ComponentSchema> components;
    bool strict = false;
    // Searched in order after a component's own props; the first equal name wins.
    std::vector<std::pair<std::string, PropSchema>> global_props;
};

// Reads a schema from its dictionary form: the schema, or the text of the first fault (a fixed
// text that names no place). Only exhausted memory throws (std::bad_alloc).
ovra_ast::ReadResult<Schema> read_schema(const Json& value);

}  // namespace ovra_schema

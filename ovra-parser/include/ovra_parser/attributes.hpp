// Attribute lists of opening tags, their typed values, and the variable path rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <ovra_ast/ast.hpp>  // AttributeNode, Json

#include "ovra_parser/source_map.hpp"
#include "ovra_parser/tags.hpp"  // TagError

namespace ovra_parser {

// One or more '.'-separated segments, each an ASCII letter or '_' followed by ASCII letters,
// digits and '_'. Nothing is trimmed.
bool is_valid_variable_path(std::string_view path) noexcept;

}  // namespace ovra_parser

namespace ovra_parser::attributes {

// Nesting of arrays and objects that a JSON attribute value may have. Besides keeping values
// reasonable, it bounds every later walk over the value (writer, conversions, validation).
inline constexpr std::size_t kMaxJsonDepth = 128;

// Why the content of a "{{...}}" value is no usable JSON value; becomes a TagError over the value.
struct JsonAttrError {
    std::string message;
    std::string raw;
};

struct TagRest {
    std::vector<ovra_ast::AttributeNode> attributes;
    bool self_closing = false;
    std::size_t end_local = 0;  // just after the tag's '>'
};

// Reads the attributes after a tag name, from `pos` up to and including the tag's '>'.
// `tag_start` is the index of the tag's '<' in `text` (start of the spans of some errors).
std::variant<TagRest, tags::TagError> parse_tag_rest(std::string_view text, std::size_t pos,
                                                     std::uint64_t base,
                                                     const SourceMap& source_map,
                                                     std::size_t tag_start);

// The value of a "{{...}}" attribute from its content (the text between the braces): an array
// or object, or the error. `raw` is the whole value text, copied into the error.
std::variant<ovra_ast::Json, JsonAttrError> read_json_value(std::string_view content,
                                                            std::string_view raw);

// Reads standard JSON text; false for anything else, for nesting deeper than `max_depth`, and for
// numbers that do not fit a finite double. Never throws, never recurses.
bool parse_json_text(std::string_view text, ovra_ast::Json& out,
                     std::size_t max_depth = kMaxJsonDepth);

}  // namespace ovra_parser::attributes

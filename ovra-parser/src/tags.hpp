// Component tags: reading one opening tag (with its attributes) or one closing tag at a place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <ovra_ast/ast.hpp>  // AttributeNode
#include <ovra_base/ascii.hpp>

#include "source_map.hpp"

namespace ovra_parser::attributes {
class ReadCache;
}

namespace ovra_parser::tags {

// A recognised opening tag. Offsets are absolute (the caller's base added).
struct ParsedTag {
    std::string name;
    std::vector<ovra_ast::AttributeNode> attributes;  // source order, duplicates kept
    std::uint64_t start = 0;                          // the '<'
    std::uint64_t end = 0;                            // just after the '>'
    bool self_closing = false;
};

// A malformed tag. `raw` is exactly the source between `start` and `end` (absolute offsets).
struct TagError {
    std::string message;
    std::string raw;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// A tag read by try_parse_open_tag, with the index just after its '>' within the caller's text.
struct OpenTag {
    ParsedTag tag;
    std::size_t end_local = 0;
};

// How much of a faulty value an error message quotes: "Invalid primitive value: {}", "Non-finite
// float value: {}", "Invalid variable path: {}", "Malformed JSON in attribute: {}" and "JSON
// attribute must be an object or array, got: {}". Such a value runs to its closing brace, which may
// lie many lines on, so a caller that reads tags at many places of one text would quote the same far
// text again from every place. `Whole` quotes the value as written. `ToLineEnd` ends the quote at
// the end of the line that holds the error's start (where a cut raw text ends); a value that begins
// on a later line is not quoted at all. `Omitted` leaves every such quote empty. Only the message
// changes: the error's raw text and span stay as they are.
enum class Quote : std::uint8_t { Whole, ToLineEnd, Omitted };

// std::monostate: there is no tag at that place at all (no '<' followed by A-Z).
using OpenTagResult = std::variant<std::monostate, OpenTag, TagError>;

struct CloseTag {
    std::string name;
    std::size_t end_local = 0;  // just after the '>'
};

// After the capital letter that opens it, a tag name goes on with ASCII letters, digits and '_'.
inline constexpr bool is_tag_name_char(char c) noexcept {
    return ovra_base::is_ascii_alnum(c) || c == '_';
}
// Blanks inside tags: tab, line feed, form feed, carriage return, space (not vertical tab).
inline constexpr bool is_tag_blank(char c) noexcept {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Reads the opening tag whose '<' is at `pos` in `text`. `base` is the absolute offset of
// text[0]; error spans that reach "the end" reach the end of `text`. Callers that read at many
// places of one text pass one attributes::ReadCache made for that text to keep the work linear,
// and may bound the values that error messages quote with `quote`.
OpenTagResult try_parse_open_tag(std::string_view text, std::size_t pos, std::uint64_t base,
                                 const SourceMap& source_map,
                                 attributes::ReadCache* cache = nullptr,
                                 Quote quote = Quote::Whole);

// Reads "</Name" + blanks + ">" at `pos`; anything else is no closing tag (never an error).
std::optional<CloseTag> try_parse_close_tag(std::string_view text, std::size_t pos);

}  // namespace ovra_parser::tags

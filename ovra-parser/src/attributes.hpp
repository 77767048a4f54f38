// Attribute lists of opening tags, their typed values, and the variable path rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <ovra_ast/ast.hpp>  // AttributeNode, Json

#include "source_map.hpp"
#include "tags.hpp"  // TagError

namespace ovra_parser {

// One or more '.'-separated segments, each an ASCII letter or '_' followed by ASCII letters,
// digits and '_'. Nothing is trimmed.
bool is_valid_variable_path(std::string_view path) noexcept;

}  // namespace ovra_parser

namespace ovra_parser::attributes {

// Nesting of arrays and objects that a JSON attribute value may have. Besides keeping values
// reasonable, it bounds every later walk over the value (writer, conversions, validation).
inline constexpr std::size_t kMaxJsonDepth = 128;

// Where the far-reaching searches of the tag reader end, remembered for one text. A caller that
// reads tags at many places of one text (a line scanner, a chunk searched at every '<') passes the
// same cache to every call. A search that ends close by is made directly; one that runs further is
// answered from a table built once per text, so the total work stays linear in the text instead of
// growing with the number of places times the distance each read looks ahead (think of a thousand
// lines that each open a JSON value and never close it).
class ReadCache {
public:
    // `direct_scan`: how many bytes a search looks at before it turns to the tables.
    explicit ReadCache(std::string_view text, std::size_t direct_scan = 256) noexcept;

    // When false, TagError::raw is left empty and the caller cuts the raw text from its own text
    // by the error's start and end, as far as it needs: errors that reach the end of a long text
    // then cost nothing to report.
    bool copy_error_raw = true;

    // True when this cache was made for exactly this text (same bytes in memory).
    bool serves(std::string_view text) const noexcept {
        return text.data() == text_.data() && text.size() == text_.size();
    }

    // Index of the quote that closes a quoted value whose content starts at `from` (backslash
    // escapes the quote and itself), or npos.
    std::size_t quote_end(char quote, std::size_t from);
    // Index of the first '}' at or after `from`, or npos.
    std::size_t brace(std::size_t from);
    // Index of the "}}" that closes a JSON value whose content starts at `from`, or npos.
    std::size_t json_end(std::size_t from);

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::size_t from_table(const std::vector<std::uint32_t>& table, std::size_t from) const;
    void build_quote_table(char quote, std::vector<std::uint32_t>& table) const;
    void build_json_table();

    std::string_view text_;
    std::size_t direct_scan_;
    bool tables_ok_;  // offsets fit the tables' 32-bit entries
    std::vector<std::uint32_t> single_quote_end_, double_quote_end_, json_end_;
    std::vector<std::uint32_t> braces_;  // positions of every '}', ascending
    bool braces_built_ = false;
};

struct TagRest {
    std::vector<ovra_ast::AttributeNode> attributes;
    bool self_closing = false;
    std::size_t end_local = 0;  // just after the tag's '>'
};

// Reads the attributes after a tag name, from `pos` up to and including the tag's '>'.
// `tag_start` is the index of the tag's '<' in `text` (start of the spans of some errors).
// `cache`, when given, must have been made for `text` (one made for another text is ignored);
// `quote` bounds the values that error messages quote (see tags::Quote).
std::variant<TagRest, tags::TagError> parse_tag_rest(
    std::string_view text, std::size_t pos, std::uint64_t base, const SourceMap& source_map,
    std::size_t tag_start, ReadCache* cache = nullptr, tags::Quote quote = tags::Quote::Whole);

// Reads standard JSON text; false for anything else, for nesting deeper than `max_depth`, and for
// numbers that do not fit a finite double. Never throws, never recurses.
bool parse_json_text(std::string_view text, ovra_ast::Json& out,
                     std::size_t max_depth = kMaxJsonDepth);

}  // namespace ovra_parser::attributes

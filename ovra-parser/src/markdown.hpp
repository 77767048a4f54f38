// Markdown regions: the CommonMark event stream mapped onto document nodes, with inline components
// in HTML chunks, code-block meta, the re-reading of text runs that hold citations, and the
// language hints of inline code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <ovra_ast/ast.hpp>  // Node

#include "source_map.hpp"
#include "tags.hpp"  // ParsedTag

#include "error_budget.hpp"

namespace ovra_parser::markdown {

// Inline components nest through a stack; each one closed through it copies the source between
// its tags into `rawContent`, so the copies grow with nesting. Past this many open inline
// components a further opening tag is kept as plain HTML, and so is the closing tag that pairs
// with it, which keeps work and output linear.
inline constexpr std::size_t kMaxInlineDepth = 32;

// A brace list of highlighted lines may name ranges; one list adds at most this many lines, and a
// list that would add more is not a highlight list (it stays a word of the meta text).
inline constexpr std::uint64_t kMaxHighlightLines = 100'000;

// The nodes of one Markdown region. `region` is the input from the region's first byte (absolute
// offset `base`) to its end; `document` is the whole input.
std::vector<ovra_ast::Node> parse_markdown_region(std::string_view region, std::uint64_t base,
                                                  const SourceMap& source_map,
                                                  std::string_view document, ErrorBudget& budget);

// --- code-block meta ---

struct QuotedValue {
    std::string value;
    std::size_t used = 0;  // bytes read, both quotes included
};
// A value between double or single quotes at the start of `text`, with \" (or \'), \\ escapes.
std::optional<QuotedValue> parse_quoted_value(std::string_view text);

// What the meta text of a fenced code block (its info string after the first space) yields.
struct CodeMeta {
    std::optional<std::string> meta;
    std::optional<std::string> title;
    std::optional<std::string> caption;
    std::optional<std::vector<std::uint32_t>> highlight;
    std::optional<bool> show_line_numbers;
    std::optional<bool> diff;
};
CodeMeta read_code_meta(const std::optional<std::string>& meta_text);

// The sorted, deduplicated line numbers of a brace list's content ("1,3-5"), or nothing when the
// list is invalid or empty.
std::optional<std::vector<std::uint32_t>> parse_highlight_list(std::string_view list);

// --- passes over a region's nodes ---

// Runs of adjacent text nodes whose source holds citation or cross-reference syntax are read again
// from the source as one piece (the CommonMark library may split such a run into several events).
std::vector<ovra_ast::Node> merge_and_process_text_nodes(std::vector<ovra_ast::Node> nodes,
                                                         const SourceMap& source_map,
                                                         std::string_view document);

// "{lang}" written right after an inline code span becomes the span's language.
std::vector<ovra_ast::Node> apply_inline_code_lang_hints(std::vector<ovra_ast::Node> nodes);

// Whether `src` holds "[@" or "{@": a run of text nodes whose source does is always read again as a
// whole once its region is finished.
bool holds_reference_opener(std::string_view src);

// Calls `visit` on every children list below `root` that the re-reading does not reach: those
// below a node whose children it does not enter.
void for_each_list_not_reread(std::vector<ovra_ast::Node>& root,
                              const std::function<void(std::vector<ovra_ast::Node>&)>& visit);

}  // namespace ovra_parser::markdown

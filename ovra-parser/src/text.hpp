// Inline syntax inside running text: math, citations, cross-references, variables, escapes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <ovra_ast/ast.hpp>  // Node

#include "source_map.hpp"

namespace ovra_parser::text {

// The nodes for one run of text, in source order. `base` is the absolute offset of text[0].
// Runs of plain text become single text nodes; each escape is a text node of its own.
std::vector<ovra_ast::Node> process_text(std::string_view text, std::uint64_t base,
                                         const SourceMap& source_map);

// The same nodes, appended to `out` (which keeps what it held).
void append_processed_text(std::vector<ovra_ast::Node>& out, std::string_view text,
                           std::uint64_t base, const SourceMap& source_map);

// Calls `found(start, end)` with the absolute range of each formula and each variable reference
// (well-formed or not) that process_text would read in `text`, in source order, until a call
// returns true; returns whether one did. Builds no node and parses no formula.
bool find_formula_or_variable(std::string_view text, std::uint64_t base,
                              const std::function<bool(std::uint64_t, std::uint64_t)>& found);

// Whether every node that process_text makes of `text` is a text node: each construct that makes
// another kind of node ends with '$', ']' or '}'.
bool makes_only_text(std::string_view text);

// "id, locator" of one citation key: both trimmed, split at the first ','; the locator is absent
// when there is no ',' or nothing after it. The id may come out empty.
std::pair<std::string, std::optional<std::string>> split_id_locator(std::string_view text);

}  // namespace ovra_parser::text

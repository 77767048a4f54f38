// Entry of the document parser: one document text in, one tree out.
#pragma once

#include <cstdint>
#include <string_view>

#include <ovra_ast/ast.hpp>  // Root, Node

namespace ovra_parser {

// Block components nest by recursion (each level scans and copies its own body), so both stack
// depth and the total size of `rawContent` copies grow with nesting. Past this many levels a
// component's body is no longer split into blocks: it is read as one Markdown region, which keeps
// its text in the tree while keeping work linear. Real documents stay far below it. A thread
// whose stack runs low first (ovra_base::kStackMargin) reads bodies so from a shallower level on.
inline constexpr unsigned kMaxComponentDepth = 32;

// Parses a whole document: frontmatter, then the body. Every problem in the document is an error
// node in the tree; the one failure is running out of memory, which throws std::bad_alloc.
ovra_ast::Root parse(std::string_view input);

}  // namespace ovra_parser

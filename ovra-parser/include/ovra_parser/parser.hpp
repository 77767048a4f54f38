// Entry of the document parser: one document text in, one tree out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <ovra_ast/ast.hpp>  // Root, Node

#include "ovra_parser/source_map.hpp"

namespace ovra_parser {

// Block components nest by recursion (each level scans and copies its own body), so both stack
// depth and the total size of `rawContent` copies grow with nesting. Past this many levels a
// component's body is no longer split into blocks: it is read as one Markdown region, which keeps
// its text in the tree while keeping work linear. Real documents stay far below it.
inline constexpr unsigned kMaxComponentDepth = 32;

// Error nodes whose raw text runs "to the end of the text" are followed by more scanning, so a
// hostile document of many such errors would demand raw texts quadratic in its size. Every error
// raw text made during one parse is charged here: within the budget (the larger of 64 MiB and 16
// times the input) raw texts are kept whole; from the first one that does not fit, every further
// raw text, and its position, ends at the end of the line that holds the error's start; and once
// even those exceed twice the budget (one very long line holding many errors, where the line cut
// saves nothing) further raw texts are empty and their positions shrink to the error's start.
class ErrorBudget {
public:
    static constexpr std::uint64_t kFloor = 64ull * 1024 * 1024;
    static constexpr std::uint64_t kPerInputByte = 16;

    explicit ErrorBudget(std::uint64_t input_size) noexcept
        : limit_(input_size > kFloor / kPerInputByte ? input_size * kPerInputByte : kFloor) {}
    // For tests: an explicit budget.
    static ErrorBudget with_limit(std::uint64_t limit) noexcept {
        ErrorBudget b(0);
        b.limit_ = limit;
        return b;
    }

    // How many leading bytes of `raw` (an error's raw text, from its start) to keep.
    std::size_t admit(std::string_view raw) noexcept;

    // Whether every further raw text will be cut at its line end, or left empty. Both states last
    // to the end of the parse: once past, every further error is shortened.
    bool lines_only() const noexcept { return past_; }
    bool spent() const noexcept { return spent_; }

    std::uint64_t used() const noexcept { return used_; }
    std::uint64_t limit() const noexcept { return limit_; }

private:
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
    bool past_ = false;
    bool spent_ = false;
};

// Parses a whole document: frontmatter, then the body. Every problem in the document is an error
// node in the tree; the one failure is running out of memory, which throws std::bad_alloc.
ovra_ast::Root parse(std::string_view input);

// The nodes of one body (the document body, or a block component's body): `body` is a slice of
// `input` whose first byte has the absolute offset `base`.
std::vector<ovra_ast::Node> parse_body(std::string_view body, std::uint64_t base,
                                       const SourceMap& source_map, std::string_view input);
// The same, sharing one parse's error budget; `depth` is the number of block components around.
std::vector<ovra_ast::Node> parse_body(std::string_view body, std::uint64_t base,
                                       const SourceMap& source_map, std::string_view input,
                                       ErrorBudget& budget, unsigned depth);

}  // namespace ovra_parser

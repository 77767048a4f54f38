// Byte offsets to line and column points, for every position of one parse.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <ovra_ast/ast.hpp>

namespace ovra_parser {

// Turns absolute byte offsets of one input text into line/column points. Built once per parse
// (one memchr pass over the input) and then shared read-only by every stage, so no stage ever
// counts lines itself. Only LF starts a line; CR is an ordinary byte.
class SourceMap {
public:
    explicit SourceMap(std::string_view input);
    SourceMap(const SourceMap& other) : line_starts_(other.line_starts_) {}
    SourceMap& operator=(const SourceMap& other) {
        line_starts_ = other.line_starts_;
        last_line_.store(0, std::memory_order_relaxed);
        return *this;
    }

    // The span [start, end) as two points; `end` is the offset just after the span's last byte.
    ovra_ast::Position position(std::uint64_t start, std::uint64_t end) const;

    // One point. An offset at a line feed belongs to the line that the line feed ends; offsets past
    // the end of the input are counted on the last line rather than rejected.
    ovra_ast::Point point(std::uint64_t offset) const;

    // Offsets where lines begin: 0 first, then one past every LF (strictly ascending).
    const std::vector<std::uint64_t>& line_starts() const noexcept { return line_starts_; }

private:
    // The index of the line that holds `offset`, searched from line `near` outwards.
    std::size_t line_index(std::uint64_t offset, std::size_t near) const noexcept;

    std::vector<std::uint64_t> line_starts_;
    // Where the last lookup ended. Stages ask for offsets mostly in input order, so the next
    // answer is nearly always on this line or the next. Only a hint: any value is correct, which
    // is why relaxed loads and stores suffice when threads share one map.
    mutable std::atomic<std::size_t> last_line_{0};
};

}  // namespace ovra_parser

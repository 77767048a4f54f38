#include "ovra_parser/source_map.hpp"

#include <algorithm>
#include <cstring>

namespace ovra_parser {

SourceMap::SourceMap(std::string_view input) {
    line_starts_.push_back(0);
    const char* const begin = input.data();
    const char* const end = begin + input.size();
    const char* p = begin;
    while (p < end) {
        const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (hit == nullptr) break;
        p = static_cast<const char*>(hit) + 1;
        line_starts_.push_back(static_cast<std::uint64_t>(p - begin));
    }
}

std::size_t SourceMap::line_index(std::uint64_t offset, std::size_t near) const noexcept {
    const std::uint64_t* const starts = line_starts_.data();
    const std::size_t count = line_starts_.size();
    if (near >= count) near = 0;
    // The answer is the last line start <= offset; line_starts_[0] == 0 so one always exists.
    if (starts[near] <= offset) {
        // this line or one of the next two, else a binary search over the rest
        for (std::size_t i = near; i < count && i < near + 3; ++i)
            if (i + 1 == count || offset < starts[i + 1]) return i;
        return static_cast<std::size_t>(std::upper_bound(starts + near + 3, starts + count, offset) - starts) - 1;
    }
    if (near > 0 && starts[near - 1] <= offset) return near - 1;
    return static_cast<std::size_t>(std::upper_bound(starts, starts + near, offset) - starts) - 1;
}

ovra_ast::Point SourceMap::point(std::uint64_t offset) const {
    const std::size_t index = line_index(offset, last_line_.load(std::memory_order_relaxed));
    last_line_.store(index, std::memory_order_relaxed);
    ovra_ast::Point p;
    p.line = index + 1;
    p.column = offset - line_starts_[index] + 1;
    p.offset = offset;
    return p;
}

ovra_ast::Position SourceMap::position(std::uint64_t start, std::uint64_t end) const {
    const std::size_t first = line_index(start, last_line_.load(std::memory_order_relaxed));
    // a span mostly ends on the line it starts on
    const std::size_t last = line_index(end, first);
    last_line_.store(last, std::memory_order_relaxed);
    ovra_ast::Position pos;
    pos.start = {first + 1, start - line_starts_[first] + 1, start};
    pos.end = {last + 1, end - line_starts_[last] + 1, end};
    return pos;
}

}  // namespace ovra_parser

// The line starts of one input, found once, and the points they give.
#include "source_map.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ovra_parser {

SourceMap::SourceMap(std::string_view input) {
    // Room for lines of typical prose length, so that small documents never regrow the list.
    line_starts_.reserve(input.size() / 40 + 16);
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
    if (near >= count) near = count - 1;
    // The answer is the last line start <= offset; line_starts_[0] == 0 so one always exists. The
    // search gallops away from `near` and then halves the last step, so its cost grows with the
    // logarithm of the distance from the hint, not of the input.
    std::size_t lo, hi;  // starts[lo] <= offset, and starts[hi] > offset unless hi == count
    if (starts[near] <= offset) {
        lo = near;
        hi = near + 1;
        for (std::size_t step = 1; hi < count && starts[hi] <= offset; step *= 2) {
            lo = hi;
            hi = count - lo > step ? lo + step : count;
        }
    } else {
        hi = near;
        lo = 0;
        for (std::size_t step = 1; hi > step; step *= 2) {
            const std::size_t probe = hi - step;
            if (starts[probe] <= offset) {
                lo = probe;
                break;
            }
            hi = probe;
        }
    }
    return static_cast<std::size_t>(std::upper_bound(starts + lo + 1, starts + hi, offset) -
                                    starts) -
           1;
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
    // Most spans are short and lie on the line of the last lookup: both points come straight
    // from it, with no search.
    const std::uint64_t* const starts = line_starts_.data();
    const std::size_t count = line_starts_.size();
    const std::size_t near = last_line_.load(std::memory_order_relaxed);
    if (near < count) {
        const std::uint64_t line_start = starts[near];
        const std::uint64_t next = near + 1 < count ? starts[near + 1] : UINT64_MAX;
        if (start >= line_start && start < next && end >= line_start && end < next) {
            ovra_ast::Position pos;
            pos.start = {near + 1, start - line_start + 1, start};
            pos.end = {near + 1, end - line_start + 1, end};
            return pos;
        }
    }
    // The end is looked up first: stages mostly ask about what they have just passed, so the end
    // lies near the last lookup, and a start far behind it (a long container) is found from there.
    const std::size_t last = line_index(end, last_line_.load(std::memory_order_relaxed));
    const std::size_t first = line_index(start, last);
    last_line_.store(last, std::memory_order_relaxed);
    ovra_ast::Position pos;
    pos.start = {first + 1, start - line_starts_[first] + 1, start};
    pos.end = {last + 1, end - line_starts_[last] + 1, end};
    return pos;
}

}  // namespace ovra_parser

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

ovra_ast::Point SourceMap::point(std::uint64_t offset) const {
    // The last line start <= offset; line_starts_[0] == 0 so one always exists.
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    const auto index = static_cast<std::uint64_t>(it - line_starts_.begin()) - 1;
    ovra_ast::Point p;
    p.line = index + 1;
    p.column = offset - line_starts_[index] + 1;
    p.offset = offset;
    return p;
}

ovra_ast::Position SourceMap::position(std::uint64_t start, std::uint64_t end) const {
    ovra_ast::Position pos;
    pos.start = point(start);
    pos.end = point(end);
    return pos;
}

}  // namespace ovra_parser

#include "ovra_parser/frontmatter.hpp"

#include <cstring>

namespace ovra_parser::frontmatter {

namespace {

// Length of the Unicode White_Space character at the start of [p, end), or 0. Invalid UTF-8 is
// never white space.
std::size_t white_space_length(const unsigned char* p, const unsigned char* end) {
    const auto left = static_cast<std::size_t>(end - p);
    const unsigned char c = p[0];
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    if (c == 0xC2 && left >= 2 && (p[1] == 0x85 || p[1] == 0xA0)) return 2;
    if (left < 3) return 0;
    if (c == 0xE1 && p[1] == 0x9A && p[2] == 0x80) return 3;  // U+1680
    if (c == 0xE2 && p[1] == 0x80 &&
        (p[2] <= 0x8A ? p[2] >= 0x80 : (p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF)))
        return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
    if (c == 0xE2 && p[1] == 0x81 && p[2] == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && p[1] == 0x80 && p[2] == 0x80) return 3;  // U+3000
    return 0;
}

// A line (without its LF) closes the block when, after dropping trailing CRs and leading white
// space, exactly "---" is left.
bool is_closing_line(const unsigned char* begin, const unsigned char* end) {
    while (end > begin && end[-1] == '\r') --end;
    if (end - begin < 3) return false;
    const unsigned char* p = begin;
    // Only the last three bytes can be the dashes, so white space must fill everything before them.
    const unsigned char* dashes = end - 3;
    if (dashes[0] != '-' || dashes[1] != '-' || dashes[2] != '-') return false;
    while (p < dashes) {
        const std::size_t n = white_space_length(p, dashes);
        if (n == 0) return false;
        p += n;
    }
    return p == dashes;
}

}  // namespace

Extracted extract_frontmatter(std::string_view input) {
    Extracted result;
    std::size_t open = 0;
    if (input.size() > 4 && input.compare(0, 4, "---\n") == 0) {
        open = 4;
    } else if (input.size() > 5 && input.compare(0, 5, "---\r\n") == 0) {
        open = 5;
    } else {
        return result;  // no opening line, or nothing after it
    }

    const auto* const base = reinterpret_cast<const unsigned char*>(input.data());
    const auto* const end = base + input.size();
    const unsigned char* line = base + open;
    while (line < end) {
        const auto* lf = static_cast<const unsigned char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        const unsigned char* line_end = lf != nullptr ? lf : end;
        if (is_closing_line(line, line_end)) {
            const std::string_view yaml(input.data() + open, static_cast<std::size_t>(line - (base + open)));
            result.body_start = lf != nullptr ? static_cast<std::uint64_t>(lf + 1 - base) : input.size();
            if (!yaml.empty()) {
                YamlRead read = read_yaml(yaml);
                if (read.value && !read.value->is_null()) result.frontmatter = std::move(read.value);
            }
            return result;
        }
        if (lf == nullptr) break;
        line = lf + 1;
    }
    return result;  // never closed: the opening line stays in the body
}

}  // namespace ovra_parser::frontmatter

// White space trimming and character lengths, on raw UTF-8 bytes without decoding whole texts.
#include "text_unicode.hpp"

namespace ovra_parser::text_unicode {
namespace {

bool ascii_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// Length of the non-ASCII White_Space character that starts at `i`, or 0.
std::size_t wide_space_at(std::string_view s, std::size_t i) {
    const std::size_t left = s.size() - i;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (left >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (left < 3) return 0;
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                       // U+1680
    if (b(0) == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;                                                                      // U+2000..
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                        // U+205F
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                        // U+3000
    return 0;
}

// Length of the White_Space character that ends just before `end`, or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
    if (end >= 1 && ascii_space(static_cast<unsigned char>(s[end - 1]))) return 1;
    if (end >= 2 && wide_space_at(s, end - 2) == 2) return 2;
    if (end >= 3 && wide_space_at(s, end - 3) == 3) return 3;
    return 0;
}

}  // namespace

std::string_view trim(std::string_view s) noexcept {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e) {
        if (ascii_space(static_cast<unsigned char>(s[b]))) {
            ++b;
            continue;
        }
        const std::size_t w = wide_space_at(s.substr(0, e), b);
        if (w == 0) break;
        b += w;
    }
    while (e > b) {
        const std::size_t w = space_before(s.substr(b, e - b), e - b);
        if (w == 0) break;
        e -= w;
    }
    return s.substr(b, e - b);
}

std::size_t char_len(std::string_view s, std::size_t i) noexcept {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (c >= 0xC0 && c < 0xE0) n = 2;
    else if (c >= 0xE0 && c < 0xF0) n = 3;
    else if (c >= 0xF0 && c < 0xF8) n = 4;
    std::size_t avail = s.size() - i;
    if (n > avail) n = avail;
    // Stop at the first byte that is no continuation byte, so a malformed sequence yields
    // only its lead byte and never swallows the ASCII byte after it.
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return k;
    return n;
}

}  // namespace ovra_parser::text_unicode

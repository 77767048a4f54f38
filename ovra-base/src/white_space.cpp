// Unicode white space read straight from UTF-8 bytes: trimming decodes nothing but the ends.
#include "ovra_base/white_space.hpp"

namespace ovra_base {

namespace {

// Tab through carriage return (0x09 to 0x0D) and space: the one-byte members of White_Space.
bool is_ascii_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// Byte length of the White_Space character that ends just before `end`, or 0.
std::size_t white_space_length_before(std::string_view s, std::size_t end) {
    // Tries each length by reading forward from end-2 and end-3 and keeping it only if the read
    // lands exactly on end. For text ending C2 A0, the read at end-2 gives 2.
    if (end >= 1 && is_ascii_space(static_cast<unsigned char>(s[end - 1]))) return 1;
    if (end >= 2 && white_space_length(s, end - 2) == 2) return 2;
    if (end >= 3 && white_space_length(s, end - 3) == 3) return 3;
    return 0;
}

}  // namespace

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The caller must keep i below s.size(), so b(0) is always readable. Lead byte C2 followed by 85
// or A0 is U+0085 or U+00A0.
std::size_t white_space_length(std::string_view s, std::size_t i) noexcept {
    const std::size_t left = s.size() - i;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (is_ascii_space(b(0))) return 1;
    if (left >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    // With fewer than three bytes left, no three-byte sequence fits, so none of the checks below
    // may read past the end.
    if (left < 3) return 0;
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (b(0) == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    return 0;
}

std::string_view trim_white_space(std::string_view s) noexcept {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e) {
        const std::size_t w = white_space_length(s.substr(0, e), b);
        if (w == 0) break;
        b += w;
    }
    while (e > b) {
        // Looking back inside s.substr(b, e - b) keeps the check from reading bytes before b,
        // which were already trimmed from the front.
        const std::size_t w = white_space_length_before(s.substr(b, e - b), e - b);
        if (w == 0) break;
        e -= w;
    }
    return s.substr(b, e - b);
}

}  // namespace ovra_base

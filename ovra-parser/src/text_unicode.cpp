// Character lengths on raw UTF-8 bytes, without decoding whole texts.
#include "text_unicode.hpp"

namespace ovra_parser::text_unicode {

std::size_t char_len(std::string_view s, std::size_t i) noexcept {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (c >= 0xC0 && c < 0xE0)
        n = 2;
    else if (c >= 0xE0 && c < 0xF0)
        n = 3;
    else if (c >= 0xF0 && c < 0xF8)
        n = 4;
    std::size_t avail = s.size() - i;
    if (n > avail) n = avail;
    // Stop at the first byte that is no continuation byte, so a malformed sequence yields
    // only its lead byte and never swallows the ASCII byte after it.
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return k;
    return n;
}

}  // namespace ovra_parser::text_unicode

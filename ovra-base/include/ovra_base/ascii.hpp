// ASCII-only text helpers: the character classes of the syntax, and the keywords of the readers
// (YAML scalars, attribute values).
#pragma once

#include <cstddef>
#include <string_view>

namespace ovra_base {

// The classes take a byte as char, unsigned char or int (-1 for "no byte"); anything outside
// ASCII, negative values included, belongs to none of them.
constexpr bool is_ascii_digit(int c) noexcept { return static_cast<unsigned>(c - '0') < 10u; }
constexpr bool is_ascii_upper(int c) noexcept { return static_cast<unsigned>(c - 'A') < 26u; }
constexpr bool is_ascii_letter(int c) noexcept {
    return static_cast<unsigned>((c | 0x20) - 'a') < 26u;
}
constexpr bool is_ascii_alnum(int c) noexcept { return is_ascii_letter(c) || is_ascii_digit(c); }
// a to f in either case: the letters among the hexadecimal digits.
constexpr bool is_ascii_hex_letter(int c) noexcept {
    return static_cast<unsigned>((c | 0x20) - 'a') < 6u;
}
constexpr bool is_ascii_hex_digit(int c) noexcept {
    return is_ascii_digit(c) || is_ascii_hex_letter(c);
}
// The value of a hexadecimal digit (0 to 15), or -1 for any other byte.
constexpr int ascii_hex_value(int c) noexcept {
    if (is_ascii_digit(c)) return c - '0';
    if (is_ascii_hex_letter(c)) return (c | 0x20) - 'a' + 10;
    return -1;
}

// Whether `text` equals `lower` (all lower case) when its ASCII capitals are lowered; other bytes
// must match exactly.
inline bool equals_ignore_ascii_case(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace ovra_base

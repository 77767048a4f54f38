// Byte-level Unicode helpers shared by the tag, attribute and inline text readers.
#pragma once

#include <cstddef>
#include <string_view>

namespace ovra_parser::text_unicode {

// Removes characters with the Unicode White_Space property from both ends (tab to carriage
// return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000). Malformed UTF-8 is never taken for white space.
std::string_view trim(std::string_view s) noexcept;

// Byte length of the UTF-8 character that starts at `i`, judged by its lead byte and clipped to
// the text, so a truncated or malformed sequence never reads past the end. At least 1.
std::size_t char_len(std::string_view s, std::size_t i) noexcept;

}  // namespace ovra_parser::text_unicode

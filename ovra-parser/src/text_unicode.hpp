// Byte-level Unicode helpers shared by the tag, attribute and inline text readers.
#pragma once

#include <cstddef>
#include <string_view>

#include "ovra_base/white_space.hpp"

namespace ovra_parser::text_unicode {

// Removes characters with the Unicode White_Space property from both ends. Malformed UTF-8 is
// never taken for white space.
inline std::string_view trim(std::string_view s) noexcept { return ovra_base::trim_white_space(s); }

// Byte length of the UTF-8 character that starts at `i`, judged by its lead byte and clipped to
// the text, so a truncated or malformed sequence never reads past the end. At least 1.
std::size_t char_len(std::string_view s, std::size_t i) noexcept;

}  // namespace ovra_parser::text_unicode

// Unicode white space (the White_Space property), shared by every stage that trims or splits text.
#pragma once

#include <cstddef>
#include <string_view>

namespace ovra_base {

// Whether `c` has the White_Space property: the ASCII spaces (tab to CR, space), U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t c) noexcept;

// Byte length of the White_Space character that starts at byte `i` of the UTF-8 text `s` (which
// must be below `s.size()`), or 0. Malformed UTF-8 is never white space.
std::size_t white_space_length(std::string_view s, std::size_t i) noexcept;

// `s` without the White_Space characters at either end.
std::string_view trim_white_space(std::string_view s) noexcept;

}  // namespace ovra_base

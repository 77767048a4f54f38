// UTF-8 checks of formula text: every string the parser produces is valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovra_math::detail {

// Length of the well-formed UTF-8 sequence that starts at `i`, or 0 when the
// bytes there are not one (stray continuation byte, overlong form, surrogate,
// value above U+10FFFF, or a sequence cut short).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// `text` when it is well-formed UTF-8; otherwise a copy in which every byte
// that starts no well-formed sequence is replaced by U+FFFD, so that every
// string the parser produces is valid UTF-8.
std::string_view ensure_utf8(std::string_view text, std::string& storage);

}  // namespace ovra_math::detail

// ASCII-only text helpers for the keywords of the readers (YAML scalars, attribute values).
#pragma once

#include <cstddef>
#include <string_view>

namespace ovra_base {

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

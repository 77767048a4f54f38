// UTF-8 checks of formula text: every string the parser produces is valid UTF-8.
#include "text_util.hpp"

namespace ovra_math::detail {

namespace {

// Continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF.
bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Requires i < text.size(). Stray continuation bytes, and the lead bytes 0xC0, 0xC1 and 0xF5 to
// 0xFF, are rejected. Only the second byte gets a narrowed range; later bytes need only be
// continuations.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto c0 = static_cast<unsigned char>(text[i]);
    if (c0 < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3;
        if (c0 == 0xE0) lo = 0xA0;  // overlong
        if (c0 == 0xED) hi = 0x9F;  // surrogates
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        if (c0 == 0xF0) lo = 0x90;  // overlong
        if (c0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // Checked before any byte past i is read.
    if (i + len > text.size()) return 0;
    const auto c1 = static_cast<unsigned char>(text[i + 1]);
    if (c1 < lo || c1 > hi) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        if (!is_cont(static_cast<unsigned char>(text[i + k]))) return 0;
    }
    return len;
}

std::string_view ensure_utf8(std::string_view text, std::string& storage) {
    std::size_t i = 0;
    while (i < text.size()) {
        // formulas are mostly ASCII: skip those bytes without decoding
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = utf8_sequence_length(text, i);
        // Everything before the first bad byte is valid and is copied as is.
        if (len == 0) break;
        i += len;
    }
    if (i == text.size()) return text;
    storage.clear();
    storage.reserve(text.size() + 16);
    storage.append(text.substr(0, i));
    while (i < text.size()) {
        const std::size_t len = utf8_sequence_length(text, i);
        // Each byte that starts no valid sequence gets its own replacement, so a two-byte cut-off
        // start of a three-byte sequence yields two replacements.
        if (len == 0) {
            storage.append("\xEF\xBF\xBD");
            ++i;
        } else {
            storage.append(text.substr(i, len));
            i += len;
        }
    }
    // The result now views storage, which must outlive it.
    return storage;
}

}  // namespace ovra_math::detail

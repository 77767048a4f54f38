// Byte-level scanners shared by the block and inline passes. All take a pointer and a length
// (the bytes from the position of interest to the end of the input) and never read past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovra_base/ascii.hpp"
#include "ovra_commonmark/parser.hpp"

namespace ovra_commonmark::detail {

using u8 = std::uint8_t;

struct Bytes {
    const u8* p = nullptr;
    std::size_t n = 0;
    u8 operator[](std::size_t i) const { return p[i]; }
    std::size_t size() const { return n; }
    bool empty() const { return n == 0; }
    Bytes from(std::size_t i) const { return i >= n ? Bytes{p + n, 0} : Bytes{p + i, n - i}; }
    Bytes upto(std::size_t i) const { return i >= n ? *this : Bytes{p, i}; }
    int at(std::size_t i) const { return i < n ? p[i] : -1; }
    bool starts_with(std::string_view s) const {
        return s.size() <= n && std::char_traits<char>::compare(reinterpret_cast<const char*>(p),
                                                                s.data(), s.size()) == 0;
    }
};

inline bool is_ws_no_nl(int c) { return c == ' ' || c == '\t' || c == 0x0b || c == 0x0c; }
inline bool is_ascii_ws(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_nl(int c) { return c == '\n' || c == '\r'; }
using ovra_base::is_ascii_alnum;
using ovra_base::is_ascii_digit;
using ovra_base::is_ascii_letter;
inline bool is_ascii_punct(int c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

template <class F>
inline std::size_t scan_while(Bytes b, F f) {
    std::size_t i = 0;
    while (i < b.n && f(b.p[i])) ++i;
    return i;
}
template <class F>
inline std::size_t scan_rev_while(Bytes b, F f) {
    std::size_t i = b.n;
    while (i > 0 && f(b.p[i - 1])) --i;
    return b.n - i;
}
inline std::size_t scan_ch(Bytes b, u8 c) { return b.n > 0 && b.p[0] == c ? 1 : 0; }
inline std::size_t scan_ch_repeat(Bytes b, u8 c) {
    return scan_while(b, [c](u8 x) { return x == c; });
}
inline std::size_t scan_ws_no_nl(Bytes b) {
    return scan_while(b, [](u8 x) { return is_ws_no_nl(x); });
}

// Length of a line ending at the start of `b`; 0 at the end of input; nullopt otherwise.
inline std::optional<std::size_t> scan_eol(Bytes b) {
    if (b.n == 0) return 0;
    if (b.p[0] == '\n') return 1;
    if (b.p[0] == '\r') return (b.n > 1 && b.p[1] == '\n') ? 2 : 1;
    return std::nullopt;
}
inline std::optional<std::size_t> scan_blank_line(Bytes b) {
    std::size_t i = scan_ws_no_nl(b);
    auto e = scan_eol(b.from(i));
    if (!e) return std::nullopt;
    return i + *e;
}
// Bytes up to and including the next LF (code and HTML block lines split at LF only).
std::size_t scan_nextline(Bytes b);

// Unicode classification and decoding (invalid UTF-8 decodes byte by byte as U+FFFD).
// Emphasis runs ask these of their neighbours, which are ASCII in most texts: that case is
// answered inline, the rest out of line.
char32_t decode_at_multibyte(Bytes b, std::size_t i, std::size_t* len);
char32_t decode_before_multibyte(Bytes b, std::size_t i);
bool is_unicode_whitespace_multibyte(char32_t c);
bool is_unicode_punctuation_multibyte(char32_t c);
inline char32_t decode_at(Bytes b, std::size_t i, std::size_t* len) {
    if (i < b.n && b.p[i] < 0x80) {
        *len = 1;
        return b.p[i];
    }
    return decode_at_multibyte(b, i, len);
}
inline char32_t decode_before(Bytes b, std::size_t i) {
    if (i > 0 && i <= b.n && b.p[i - 1] < 0x80) return b.p[i - 1];
    return decode_before_multibyte(b, i);
}
inline bool is_unicode_whitespace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 9 && c <= 13);
    return is_unicode_whitespace_multibyte(c);
}
inline bool is_unicode_punctuation(char32_t c) {
    if (c < 0x80) return is_ascii_punct(static_cast<int>(c));
    return is_unicode_punctuation_multibyte(c);
}
void append_utf8(std::string& out, char32_t c);
void append_casefold(std::string& out, std::string_view s);
const char* lookup_entity(std::string_view name);

// `&...;` at the start of `b`: the length and the decoded text, or 0.
std::size_t scan_entity(Bytes b, std::string& value);

std::optional<std::size_t> scan_hrule_ok(Bytes b, std::size_t* fail_at);
std::optional<std::uint8_t> scan_atx_heading(Bytes b);
std::optional<std::pair<std::size_t, std::uint8_t>> scan_setext_heading(Bytes b);
std::optional<std::pair<std::size_t, u8>> scan_code_fence(Bytes b);
std::optional<std::size_t> scan_closing_code_fence(Bytes b, u8 c, std::size_t n);
const char* get_html_end_tag(Bytes after_lt);
bool starts_html_block_type_6(Bytes after_lt);
std::size_t scan_table_head(Bytes b, std::vector<Alignment>& aligns);
std::optional<std::pair<std::size_t, std::string_view>> scan_link_dest(Bytes b,
                                                                       std::size_t max_nest);

struct Autolink {
    std::size_t end;  // after '>'
    std::string_view dest;
    LinkType type;
};
std::optional<Autolink> scan_autolink(Bytes text, std::size_t after_lt);

// A link label is at most 999 characters: past that, a '[' is no label's start, and looking for
// its end stops. We weigh a label as the reference implementation does (white space, escapes and
// non-ASCII bytes count toward the cap), so that where a label ends matches it.
inline constexpr std::size_t kMaxLinkLabelCost = 1000;

// What a pass decides about a line break inside a link label, which only some labels may hold.
class LabelLineBreak {
public:
    // The label reached the line after a line ending: `at` is that line's offset in the bytes
    // scanned. Returns how many bytes of that line the label skips (its container prefix), or
    // nothing when the label cannot go on there.
    virtual std::optional<std::size_t> next_line(std::size_t at) = 0;

protected:
    ~LabelLineBreak() = default;
};

struct LinkLabel {
    std::size_t end = 0;    // bytes through the closing ']'
    std::string_view text;  // normalised: white space runs as one space, trimmed
    bool owned = false;     // `text` is in the scratch string (else it is in the scanned bytes)
};

// A link label after its '['; `label` holds the bytes from there to the end of the input, and
// `line_break` is null where the label may not hold a line break. In a table cell (`in_table`) the
// label reads as the cell's text does: `\|` as `|`, `\\|` as `\|`.
std::optional<LinkLabel> scan_link_label_rest(Bytes label, bool in_table,
                                              LabelLineBreak* line_break, std::string& scratch);

// Escapes and entities resolved, CR dropped; in a table, `\\|` loses both backslashes.
// Returns true (and fills `out`) when the text changed.
bool unescape(std::string_view in, bool in_table, std::string& out);

}  // namespace ovra_commonmark::detail

// Byte-level scanners of the block and inline passes (see scan.hpp).
#include "scan.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ovra_base/white_space.hpp"
#include "tables.hpp"

namespace ovra_commonmark::detail {

// Returns the length through the first LF, or all of `b` when it holds none. A CR alone does not
// end the line here, and empty input skips memchr and gives 0.
std::size_t scan_nextline(Bytes b) {
    const void* nl = b.n ? std::memchr(b.p, '\n', b.n) : nullptr;
    return nl ? static_cast<std::size_t>(static_cast<const u8*>(nl) - b.p) + 1 : b.n;
}

// Decodes one UTF-8 sequence at `i`, chosen by the lead byte's bit pattern, and sets `*len` to the
// bytes it spans. Past the end it returns 0 with length 1. A bad lead byte, a truncated sequence
// or a non-continuation byte gives U+FFFD with length 1, so invalid input is stepped through one
// byte at a time.
char32_t decode_at_multibyte(Bytes b, std::size_t i, std::size_t* len) {
    *len = 1;
    if (i >= b.n) return 0;
    u8 c = b.p[i];
    if (c < 0x80) return c;
    std::size_t need;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        need = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        need = 3;
        cp = c & 0x07;
    } else
        return 0xFFFD;
    // The last continuation byte sits at i + need, which must be inside `b`. Example: a three-byte
    // lead at i = 4 with n = 6 needs index 6, so the result is U+FFFD.
    if (i + need >= b.n) return 0xFFFD;
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= b.n) return 0xFFFD;
        u8 d = b.p[i + k];
        if ((d & 0xC0) != 0x80) return 0xFFFD;
        // Each continuation byte adds six bits. Example: E2 82 AC gives 0x2, then 0x82, then
        // 0x20AC.
        cp = (cp << 6) | (d & 0x3F);
    }
    *len = need + 1;
    return cp;
}

// Finds the character that ends just before `i`, or 0 at the start or past the end.
char32_t decode_before_multibyte(Bytes b, std::size_t i) {
    if (i == 0 || i > b.n) return 0;
    std::size_t s = i - 1;
    std::size_t back = 0;
    // Steps back over at most three continuation bytes, since a sequence is at most four bytes
    // long, to reach a candidate lead byte, and never goes below offset 0.
    while (s > 0 && back < 3 && (b.p[s] & 0xC0) == 0x80) {
        --s;
        ++back;
    }
    std::size_t len;
    char32_t c = decode_at(b, s, &len);
    // If the sequence decoded from the candidate does not end exactly at `i`, the character is
    // reported as U+FFFD. This covers a stray continuation byte, or a lead whose sequence is
    // longer or shorter than the bytes stepped over.
    if (s + len != i) return 0xFFFD;
    return c;
}

bool is_unicode_whitespace_multibyte(char32_t c) {
    // ASCII white space is space plus tab through CR. Every other code point is looked up in the
    // shared table.
    if (c < 0x80) return c == ' ' || (c >= 9 && c <= 13);
    return ovra_base::is_white_space(c);
}

bool is_unicode_punctuation_multibyte(char32_t c) {
    if (c < 0x80) return is_ascii_punct(static_cast<int>(c));
    const auto* end = tables::kPunctuation + tables::kPunctuationCount;
    // upper_bound finds the first range starting above `c`, so only the range before it can hold
    // `c`; this needs the table sorted by `lo`. Example: with ranges [0xA1,0xA1] and [0xA7,0xA7],
    // c = 0xA5 lands after the first range and lies above its `hi`, so the result is false.
    const auto* it = std::upper_bound(tables::kPunctuation, end, c,
                                      [](char32_t v, const tables::Range& r) { return v < r.lo; });
    if (it == tables::kPunctuation) return false;
    --it;
    return c >= it->lo && c <= it->hi;
}

// Encodes a code point in one to four bytes, chosen by its range. Example: U+20AC is below
// 0x10000, so it becomes E0|2, 80|2, 80|2C, that is E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Appends the case-folded form of `s` to `out`. One output byte per input byte is reserved as a
// first guess, since a fold may lengthen the text.
void append_casefold(std::string& out, std::string_view s) {
    Bytes b{reinterpret_cast<const u8*>(s.data()), s.size()};
    out.reserve(out.size() + s.size());
    std::size_t i = 0;
    while (i < b.n) {
        u8 c = b.p[i];
        // A run of ASCII bytes is copied at once and then lowered in place.
        if (c < 0x80) {
            // a run of ASCII: copied at once, then lowered in place
            std::size_t j = i + 1;
            while (j < b.n && b.p[j] < 0x80) ++j;
            const std::size_t at = out.size();
            out.append(s.substr(i, j - i));
            // Only the bytes just appended are lowered, so the earlier contents of `out` stay as
            // they were.
            for (std::size_t k = at; k < out.size(); ++k)
                if (out[k] >= 'A' && out[k] <= 'Z') out[k] = static_cast<char>(out[k] + 32);
            i = j;
            continue;
        }
        std::size_t len;
        // A non-ASCII byte is decoded, with invalid bytes taken one at a time, and then looked up
        // in the fold table, which lower_bound needs sorted by code point.
        char32_t cp = decode_at(b, i, &len);
        const auto* end = tables::kFolds + tables::kFoldCount;
        const auto* it = std::lower_bound(
            tables::kFolds, end, cp, [](const tables::Fold& f, char32_t v) { return f.cp < v; });
        // A code point with a fold is replaced by its folded text. Otherwise the original `len`
        // bytes are copied, not a re-encoding of the decoded value.
        if (it != end && it->cp == cp)
            out += it->folded;
        else
            out.append(s.substr(i, len));
        i += len;
    }
}

// Binary search over entity names in the byte order of string_view, which the table must follow.
// `name` excludes the '&' and ';'. The result is the replacement text, or null for an unknown
// name.
const char* lookup_entity(std::string_view name) {
    const auto* end = tables::kEntities + tables::kEntityCount;
    const auto* it = std::lower_bound(
        tables::kEntities, end, name,
        [](const tables::Entity& e, std::string_view v) { return std::string_view(e.name) < v; });
    if (it != end && std::string_view(it->name) == name) return it->value;
    return nullptr;
}

// `b` starts at the '&', which is why `end` starts at 1.
std::size_t scan_entity(Bytes b, std::string& value) {
    std::size_t end = 1;
    if (b.at(end) == '#') {
        ++end;
        std::size_t count = 0;
        std::uint32_t cp = 0;
        // Or'ing 0x20 accepts both 'x' and 'X'. Past the end, at() gives -1, and -1 | 0x20 is
        // still -1, so it never matches.
        if ((b.at(end) | 0x20) == 'x') {
            ++end;
            // At most six hex or seven decimal digits are read, so cp stays at most 0xFFFFFF or
            // 9999999. In a longer run, a digit sits where ';' is expected, and the entity is
            // rejected.
            while (count < 6) {
                const int v = ovra_base::ascii_hex_value(b.at(end + count));
                if (v < 0) break;
                cp = cp * 16 + static_cast<std::uint32_t>(v);
                ++count;
            }
        } else {
            while (count < 7 && is_ascii_digit(b.at(end + count))) {
                cp = cp * 10 + static_cast<std::uint32_t>(b.at(end + count) - '0');
                ++count;
            }
        }
        end += count;
        // Example: "&#x41;" reads two digits, so end = 3 + 2 = 5, which holds ';'. Then 0x41 is
        // written as "A" and 6 is returned.
        if (count == 0 || b.at(end) != ';') return 0;
        // Zero, surrogates and values above U+10FFFF all decode as U+FFFD.
        if (cp == 0 || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) cp = 0xFFFD;
        value.clear();
        append_utf8(value, cp);
        return end + 1;
    }
    // A named entity is letters and digits followed by ';', and `end > 1` requires a nonempty
    // name. Example: "&amp;" gives end 4, looks up "amp" and returns 5.
    end += scan_while(b.from(end), [](u8 c) { return is_ascii_alnum(c); });
    if (b.at(end) == ';' && end > 1) {
        if (const char* v =
                lookup_entity(std::string_view(reinterpret_cast<const char*>(b.p + 1), end - 1))) {
            value.assign(v);
            return end + 1;
        }
    }
    return 0;
}

// Matches three or more of one marker among '*', '-' and '_', with only spaces and tabs between
// them, up to the line end. It returns the length including the line ending. On failure,
// `*fail_at` is the offset of the first other byte, or the offset after the line when markers were
// too few, or 0 for the early rejections.
std::optional<std::size_t> scan_hrule_ok(Bytes b, std::size_t* fail_at) {
    *fail_at = 0;
    if (b.n < 3) return std::nullopt;
    u8 c = b.p[0];
    if (!(c == '*' || c == '-' || c == '_')) return std::nullopt;
    std::size_t count = 0, i = 0;
    while (i < b.n) {
        u8 x = b.p[i];
        if (x == '\n' || x == '\r') {
            i += scan_eol(b.from(i)).value_or(0);
            break;
        } else if (x == c) {
            ++count;
        } else if (x != ' ' && x != '\t') {
            *fail_at = i;
            return std::nullopt;
        }
        ++i;
    }
    if (count >= 3) return i;
    *fail_at = i;
    return std::nullopt;
}

// One to six '#' followed by white space or the end of input gives the level. A seventh '#' fails,
// and so does "#a".
std::optional<std::uint8_t> scan_atx_heading(Bytes b) {
    std::size_t level = scan_ch_repeat(b, '#');
    if (level >= 1 && level <= 6) {
        int next = b.at(level);
        if (next < 0 || is_ascii_ws(next)) return static_cast<std::uint8_t>(level);
    }
    return std::nullopt;
}

// A run of '=' or '-', then spaces or tabs, then a line end or the end of input. It returns the
// length through the line ending, with level 1 for '=' and 2 for '-'. A mixed run such as "=-"
// fails, because the '-' is neither white space nor a line end.
std::optional<std::pair<std::size_t, std::uint8_t>> scan_setext_heading(Bytes b) {
    int c = b.at(0);
    if (c != '=' && c != '-') return std::nullopt;
    std::size_t i = scan_ch_repeat(b, static_cast<u8>(c));
    i += scan_ws_no_nl(b.from(i));
    auto e = scan_eol(b.from(i));
    if (!e) return std::nullopt;
    return std::make_pair(i + *e, static_cast<std::uint8_t>(c == '=' ? 1 : 2));
}

// An opening fence is three or more '`' or '~'; the result is the run length and the character.
// For backticks, the rest of the line up to the next LF must not contain a backtick.
std::optional<std::pair<std::size_t, u8>> scan_code_fence(Bytes b) {
    int c = b.at(0);
    if (c != '`' && c != '~') return std::nullopt;
    std::size_t n = scan_ch_repeat(b, static_cast<u8>(c));
    if (n < 3) return std::nullopt;
    if (c == '`') {
        Bytes rest = b.from(n);
        std::size_t line = scan_nextline(rest);
        if (line && std::memchr(rest.p, '`', line)) return std::nullopt;
    }
    return std::make_pair(n, static_cast<u8>(c));
}

// A closing fence uses the same character at least `n` times, followed only by spaces and then a
// line end; tabs do not qualify. The length returned stops before the line ending. Empty input
// gives a match of length 0.
std::optional<std::size_t> scan_closing_code_fence(Bytes b, u8 c, std::size_t n) {
    if (b.n == 0) return 0;
    std::size_t i = scan_ch_repeat(b, c);
    if (i < n) return std::nullopt;
    i += scan_ch_repeat(b.from(i), ' ');
    if (!scan_eol(b.from(i))) return std::nullopt;
    return i;
}

// `t` holds the bytes after '<'. The result is the text that ends an HTML block for the start
// condition matched, or null when none matches.
const char* get_html_end_tag(Bytes t) {
    static const char* const begin[] = {"pre", "style", "script", "textarea"};
    static const char* const endt[] = {"</pre>", "</style>", "</script>", "</textarea>"};
    for (int k = 0; k < 4; ++k) {
        std::size_t len = std::strlen(begin[k]);
        // The names are listed in increasing length, so once `t` is shorter than one name it is
        // shorter than all the later ones.
        if (t.n < len) break;
        bool eq = true;
        for (std::size_t i = 0; i < len; ++i)
            if ((t.p[i] | 0x20) != begin[k][i]) {
                eq = false;
                break;
            }
        if (!eq) continue;
        // The name must be followed by the end of input, white space or '>', so "prefix" does not
        // match "pre".
        if (t.n == len) return endt[k];
        u8 s = t.p[len];
        if (is_ascii_ws(s) || s == '>') return endt[k];
    }
    if (t.starts_with("!--")) return "-->";
    if (t.starts_with("?")) return "?>";
    if (t.starts_with("![CDATA[")) return "]]>";
    // A '!' followed by a letter starts a declaration, which is ended by '>'.
    if (t.n > 1 && t.p[0] == '!' && is_ascii_letter(t.p[1])) return ">";
    return nullptr;
}

// Case-insensitive comparison of `name` against the fixed list of block tag names.
static bool is_html_block_tag(Bytes name) {
    static const char* const tags[] = {
        "address", "article",  "aside",   "base",     "basefont", "blockquote", "body",
        "caption", "center",   "col",     "colgroup", "dd",       "details",    "dialog",
        "dir",     "div",      "dl",      "dt",       "fieldset", "figcaption", "figure",
        "footer",  "form",     "frame",   "frameset", "h1",       "h2",         "h3",
        "h4",      "h5",       "h6",      "head",     "header",   "hr",         "html",
        "iframe",  "legend",   "li",      "link",     "main",     "menu",       "menuitem",
        "nav",     "noframes", "ol",      "optgroup", "option",   "p",          "param",
        "search",  "section",  "summary", "table",    "tbody",    "td",         "tfoot",
        "th",      "thead",    "title",   "tr",       "track",    "ul"};
    // No listed name is longer than ten bytes ("blockquote", "figcaption"). Longer names fail at
    // once, and the lowered copy always fits the 11-byte buffer.
    if (name.n == 0 || name.n > 10) return false;
    char lower[11];
    for (std::size_t i = 0; i < name.n; ++i)
        lower[i] = static_cast<char>(name.p[i] | (is_ascii_letter(name.p[i]) ? 0x20 : 0));
    std::string_view l(lower, name.n);
    for (const char* t : tags)
        if (l == t) return true;
    return false;
}

// Optional '/', then a listed tag name, then the end of input, white space, '>' or "/>". Example:
// "div class" matches, but "divx" fails because the whole alphanumeric run is compared.
bool starts_html_block_type_6(Bytes d) {
    std::size_t ix = scan_ch(d, '/');
    Bytes tail = d.from(ix);
    std::size_t n = scan_while(tail, [](u8 c) { return is_ascii_alnum(c); });
    if (!is_html_block_tag(tail.upto(n))) return false;
    tail = tail.from(n);
    if (tail.n == 0) return true;
    u8 c = tail.p[0];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || tail.starts_with("/>");
}

// Parses a table delimiter row into one alignment per column. It returns the length through the
// line ending, or 0 with `cols` cleared when the line is no such row.
std::size_t scan_table_head(Bytes d, std::vector<Alignment>& cols) {
    cols.clear();
    // up to 3 columns of indentation
    std::size_t i = 0, spaces = 0;
    // Tabs advance indentation to the next multiple of four. Four or more columns of indentation,
    // or a line holding only indentation, rejects the row.
    while (i < d.n && spaces < 4) {
        if (d.p[i] == ' ') {
            ++spaces;
            ++i;
        } else if (d.p[i] == '\t') {
            spaces += 4 - spaces % 4;
            ++i;
        } else
            break;
    }
    if (spaces > 3 || i == d.n) return 0;
    Alignment active = Alignment::None;
    bool start_col = true, found_pipe = false, found_hyphen = false, found_hyphen_in_col = false;
    // A leading pipe opens the first column without closing any column.
    if (d.p[i] == '|') {
        ++i;
        found_pipe = true;
    }
    for (; i < d.n;) {
        u8 c = d.p[i];
        if (c == '\n' || c == '\r') {
            i += *scan_eol(d.from(i));
            break;
        }
        if (c == ' ') {
        } else if (c == ':') {
            // A colon before any hyphen gives Left. A later colon turns Left into Center, or None
            // into Right. Example: ":-:" goes Left then Center, and "--:" gives Right.
            if (start_col && active == Alignment::None)
                active = Alignment::Left;
            else if (!start_col && active == Alignment::Left)
                active = Alignment::Center;
            else if (!start_col && active == Alignment::None)
                active = Alignment::Right;
            start_col = false;
        } else if (c == '-') {
            start_col = false;
            found_hyphen = true;
            found_hyphen_in_col = true;
        } else if (c == '|') {
            start_col = true;
            found_pipe = true;
            // Each pipe closes a column, and that column needs at least one hyphen, so "|:|" and
            // "||" both fail.
            cols.push_back(active);
            active = Alignment::None;
            if (!found_hyphen_in_col) {
                cols.clear();
                return 0;
            }
            found_hyphen_in_col = false;
        } else {
            // Any byte other than space, colon, hyphen or pipe rejects the row, tabs included.
            cols.clear();
            return 0;
        }
        ++i;
    }
    // A last column not closed by a pipe is still counted. Example: "--|--" gives two columns,
    // while "|--|" gives one.
    if (!start_col) cols.push_back(active);
    // A row needs at least one pipe and one hyphen, so "---" alone is no table row.
    if (!found_pipe || !found_hyphen) {
        cols.clear();
        return 0;
    }
    return i;
}

// Reads a link destination at the start of `d` and returns the length consumed and the text
// without angle brackets. Escapes are left in the text.
std::optional<std::pair<std::size_t, std::string_view>> scan_link_dest(Bytes d,
                                                                       std::size_t max_nest) {
    if (d.n == 0) return std::nullopt;
    auto sv = [&](std::size_t a, std::size_t b) {
        return std::string_view(reinterpret_cast<const char*>(d.p + a), b - a);
    };
    // The angle form ends at '>' and may not hold a line ending or another '<'. An escaped '>'
    // does not end it.
    if (d.p[0] == '<') {
        std::size_t i = 1;
        while (i < d.n) {
            u8 c = d.p[i];
            if (c == '\n' || c == '\r' || c == '<') return std::nullopt;
            if (c == '>') return std::make_pair(i + 1, sv(1, i));
            if (c == '\\' && i + 1 < d.n && is_ascii_punct(d.p[i + 1])) ++i;
            ++i;
        }
        return std::nullopt;
    }
    // The bare form ends at a space or control byte, or at an unmatched ')', and its parentheses
    // must balance. It may be empty, giving length 0.
    std::size_t nest = 0, i = 0;
    while (i < d.n) {
        u8 c = d.p[i];
        if (c <= 0x20) break;
        if (c == '(') {
            // An opening parenthesis is refused while more than `max_nest` are already open.
            // Example: with max_nest = 2, three nested openings pass and a fourth fails.
            if (nest > max_nest) return std::nullopt;
            ++nest;
        } else if (c == ')') {
            if (nest == 0) break;
            --nest;
        } else if (c == '\\' && i + 1 < d.n && is_ascii_punct(d.p[i + 1])) {
            ++i;
        }
        ++i;
    }
    if (nest != 0) return std::nullopt;
    return std::make_pair(i, sv(0, i));
}

// `d` starts just after '<'. A URI autolink is tried first, then an email one. The `end` returned
// counts from the start of `text`.
std::optional<Autolink> scan_autolink(Bytes text, std::size_t start) {
    Bytes d = text.from(start);
    auto sv = [&](std::size_t a, std::size_t b) {
        return std::string_view(reinterpret_cast<const char*>(d.p + a), b - a);
    };
    // URI: scheme of 2..32 characters, ':', then no spaces, controls below 0x20 or '<' (DEL is
    // allowed)
    {
        std::size_t i = 0;
        if (i < d.n && is_ascii_letter(d.p[i])) {
            ++i;
            while (i < d.n &&
                   (is_ascii_alnum(d.p[i]) || d.p[i] == '+' || d.p[i] == '.' || d.p[i] == '-'))
                ++i;
            // The scheme starts with a letter, has 2 to 32 bytes, and ends at ':'.
            if (i >= 2 && i <= 32 && i < d.n && d.p[i] == ':') {
                ++i;
                while (i < d.n) {
                    u8 c = d.p[i];
                    if (c == '>') return Autolink{start + i + 1, sv(0, i), LinkType::Autolink};
                    // When the URI form fails, the email form is tried on the same bytes.
                    if (c <= 0x20 || c == '<') break;
                    ++i;
                }
            }
        }
    }
    // email
    {
        std::size_t i = 0;
        // The local part allows letters, digits and ASCII punctuation other than the characters
        // listed.
        auto local = [](u8 c) {
            return is_ascii_alnum(c) || (c != '<' && c != '>' && c != '(' && c != ')' && c != ',' &&
                                         c != ';' && c != ':' && c != '\\' && c != '"' &&
                                         c != '[' && c != ']' && c != '@' && is_ascii_punct(c));
        };
        while (i < d.n && local(d.p[i])) ++i;
        // A nonempty local part must be followed by '@'.
        if (i == 0 || i >= d.n || d.p[i] != '@') return std::nullopt;
        ++i;
        for (;;) {
            std::size_t label = 0;
            while (i < d.n && (is_ascii_alnum(d.p[i]) || d.p[i] == '-')) {
                ++i;
                ++label;
            }
            // Each domain label has 1 to 63 letters, digits or hyphens, and neither starts nor
            // ends with a hyphen. Labels are joined by '.', and '>' closes the address. Example:
            // "a@b-c.d>" passes, but "a@-b>" fails.
            if (label == 0 || label > 63 || d.p[i - 1] == '-' || d.p[i - label] == '-')
                return std::nullopt;
            if (i >= d.n) return std::nullopt;
            if (d.p[i] == '>') return Autolink{start + i + 1, sv(0, i), LinkType::Email};
            if (d.p[i] != '.') return std::nullopt;
            ++i;
        }
    }
}

// `mark` is where the input not yet copied begins. Each change appends the bytes before it and
// moves `mark`. When nothing changes, `out` is left empty and false is returned, meaning `in`
// already holds the text.
bool unescape(std::string_view in, bool in_table, std::string& out) {
    Bytes b{reinterpret_cast<const u8*>(in.data()), in.size()};
    out.clear();
    std::size_t mark = 0, i = 0;
    bool changed = false;
    std::string ent;
    // Most texts (link destinations, titles, info strings) hold none of these bytes.
    auto plain = [](u8 c) { return c != '\\' && c != '&' && c != '\r'; };
    while (i < b.n) {
        if (plain(b.p[i])) {
            ++i;
#if defined(__SSE2__)
            // With SSE2, 16 bytes are compared at once against the three special bytes. The lowest
            // set bit of the mask gives the first hit.
            while (i + 16 <= b.n) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.p + i));
                const __m128i hit =
                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
                const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
                if (mask != 0) {
                    i += static_cast<std::size_t>(__builtin_ctz(mask));
                    break;
                }
                i += 16;
            }
#endif
            while (i < b.n && plain(b.p[i])) ++i;
            continue;
        }
        u8 c = b.p[i];
        // In a table, `\\|` drops both backslashes: `mark` moves past them, so the '|' is kept.
        if (c == '\\' && in_table && i + 2 < b.n && b.p[i + 1] == '\\' && b.p[i + 2] == '|') {
            out.append(in.substr(mark, i - mark));
            mark = i + 2;
            i += 3;
            changed = true;
        } else if (c == '\\' && i + 1 < b.n && is_ascii_punct(b.p[i + 1])) {
            out.append(in.substr(mark, i - mark));
            mark = i + 1;
            i += 2;
            changed = true;
        } else if (c == '&') {
            // `ent` is reused across entities. An '&' that starts no entity stays in the text.
            std::size_t n = scan_entity(b.from(i), ent);
            if (n) {
                out.append(in.substr(mark, i - mark));
                out += ent;
                i += n;
                mark = i;
                changed = true;
            } else {
                ++i;
            }
        } else if (c == '\r') {
            out.append(in.substr(mark, i - mark));
            ++i;
            mark = i;
            changed = true;
        } else {
            ++i;
        }
    }
    // Appends the tail after the last mark.
    if (changed) out.append(in.substr(mark));
    return changed;
}

// Scans from after '[' to the first ']'. A '[' inside, the end of input, or reaching the cost cap
// fails. The text stays a view into `t` unless some byte must be dropped or replaced; then it is
// built in `scratch` and marked owned.
std::optional<LinkLabel> scan_link_label_rest(Bytes t, bool in_table, LabelLineBreak* line_break,
                                              std::string& scratch) {
    std::size_t ix = 0, cost = 0, mark = 0;
    bool only_ws = true, owned = false;
    scratch.clear();
    for (;;) {
        if (cost >= kMaxLinkLabelCost) return std::nullopt;
        if (ix >= t.n) return std::nullopt;
        u8 c = t.p[ix];
        if (c == '[') return std::nullopt;
        if (c == ']') break;
        // The first backslash is copied, because the append stops at ix + 1. The second is skipped
        // by setting mark = ix + 2.
        if (c == '\\' && in_table && ix + 2 < t.n && t.p[ix + 1] == '\\' && t.p[ix + 2] == '|') {
            // a cell reads `\\|` as `\|`
            scratch.append(reinterpret_cast<const char*>(t.p + mark), ix + 1 - mark);
            mark = ix + 2;
            owned = true;
            ix += 3;
            cost += 2;
            only_ws = false;
        } else if (c == '\\' && ix + 1 < t.n && is_ascii_punct(t.p[ix + 1])) {
            // In a table, `\|` keeps only the '|'. Other escapes stay in the label as written.
            if (in_table && t.p[ix + 1] == '|') {
                scratch.append(reinterpret_cast<const char*>(t.p + mark), ix - mark);
                mark = ix + 1;
                owned = true;
            }
            ix += 2;
            cost += 2;
            only_ws = false;
        } else if (is_ascii_ws(c)) {
            // A white space run stays in place only when it is a single space. A longer run, a tab
            // or a line break is replaced by one space in `scratch`.
            std::size_t ws_start = ix, spaces = 0, breaks = 0;
            bool plain = true;
            while (ix < t.n && is_ascii_ws(t.p[ix])) {
                if (is_nl(t.p[ix])) {
                    ++breaks;
                    // At most one line break is allowed, and only when `line_break` is given. It
                    // reports how many prefix bytes of the next line to skip.
                    if (breaks > 1 || !line_break) return std::nullopt;
                    ix += *scan_eol(t.from(ix));
                    auto prefix = line_break->next_line(ix);
                    if (!prefix) return std::nullopt;
                    ix += *prefix;
                    plain = false;
                } else {
                    if (t.p[ix] != ' ') plain = false;
                    ++spaces;
                    ++ix;
                }
            }
            if (spaces > 1 || breaks > 0 || !plain) {
                scratch.append(reinterpret_cast<const char*>(t.p + mark), ws_start - mark);
                scratch.push_back(' ');
                mark = ix;
                owned = true;
            }
            // The whole run counts toward the cost, including any line ending and skipped prefix.
            // Escapes count two, and each non-ASCII byte counts one.
            cost += ix - ws_start;
        } else {
            if (c >= 0x80) ++cost;
            only_ws = false;
            ++ix;
        }
    }
    // A label made only of white space is no label.
    if (only_ws) return std::nullopt;
    std::string_view label;
    if (owned) {
        scratch.append(reinterpret_cast<const char*>(t.p + mark), ix - mark);
        label = scratch;
    } else {
        label = std::string_view(reinterpret_cast<const char*>(t.p), ix);
    }
    while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    // `end` counts through the closing ']'. Only the text view is trimmed of spaces, so `end`
    // still covers them.
    return LinkLabel{ix + 1, label, owned};
}

}  // namespace ovra_commonmark::detail

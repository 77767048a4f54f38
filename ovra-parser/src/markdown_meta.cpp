// The meta text of fenced code blocks: options (title, caption, highlighted lines, line numbers,
// diff) read out of it token by token; whatever is no option stays a word.
#include <algorithm>
#include <utility>

#include "markdown.hpp"
#include "text_unicode.hpp"  // trim, char_len

namespace ovra_parser::markdown {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// An unsigned 32-bit decimal: ASCII digits with at most one leading '+'.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
    // A '+' with no digits after it leaves nothing and is refused; "+7" reads as 7.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // The bound is checked after every digit, so v stays far inside 64 bits. "4294967295"
        // passes, while "4294967296" fails at its last digit.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

// `word` at the start of `rest`, followed by its end, a space or a tab.
bool starts_with_flag(std::string_view rest, std::string_view word) {
    if (!rest.starts_with(word)) return false;
    // "diff" and "diff js" match the flag; "diffs" does not, so it stays a word.
    return rest.size() == word.size() || rest[word.size()] == ' ' || rest[word.size()] == '\t';
}

}  // namespace

std::optional<QuotedValue> parse_quoted_value(std::string_view text) {
    // A single quote character alone can never be closed, so at least two bytes are needed.
    if (text.size() < 2 || (text[0] != '"' && text[0] != '\'')) return std::nullopt;
    const char quote = text[0];
    QuotedValue out;
    std::size_t i = 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == quote) {
            out.used = i + 1;
            return out;
        }
        // A backslash as the last byte falls through and is copied like any character. The loop
        // then ends without a closing quote.
        if (c == '\\' && i + 1 < text.size()) {
            const char d = text[i + 1];
            if (d == quote || d == '\\') {
                out.value.push_back(d);
                i += 2;
            } else {
                // Escapes other than the quote and backslash keep their backslash, so \n stays two
                // characters. char_len copies a multi-byte character whole.
                const std::size_t len = text_unicode::char_len(text, i + 1);
                out.value.push_back('\\');
                out.value.append(text.substr(i + 1, len));
                i += 1 + len;
            }
            continue;
        }
        const std::size_t len = text_unicode::char_len(text, i);
        out.value.append(text.substr(i, len));
        i += len;
    }
    // With no closing quote there is no value. The caller then reads "title=..." as a plain word.
    return std::nullopt;
}

std::optional<std::vector<std::uint32_t>> parse_highlight_list(std::string_view list) {
    std::vector<std::uint32_t> lines;
    std::uint64_t added = 0;
    std::size_t from = 0;
    // "<=" also reads the empty item after a trailing comma. Empty items are skipped, so "1,,3"
    // gives 1 and 3.
    while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        if (comma == npos) comma = list.size();
        const std::string_view item = text_unicode::trim(list.substr(from, comma - from));
        from = comma + 1;
        if (item.empty()) continue;
        const std::size_t dash = item.find('-');
        if (dash != npos) {
            const auto a = parse_u32(text_unicode::trim(item.substr(0, dash)));
            const auto b = parse_u32(text_unicode::trim(item.substr(dash + 1)));
            // "-5" has an empty left side and makes the whole list invalid, as does any
            // non-number.
            if (!a || !b) return std::nullopt;
            // A reversed range such as "5-3" adds no lines but does not make the list invalid.
            if (*a > *b) continue;
            // The count is charged before any push, so a range like "1-4000000000" is refused
            // without allocating. Duplicates count too.
            added += static_cast<std::uint64_t>(*b) - *a + 1;
            if (added > kMaxHighlightLines) return std::nullopt;
            for (std::uint64_t v = *a; v <= *b; ++v) lines.push_back(static_cast<std::uint32_t>(v));
        } else {
            const auto a = parse_u32(item);
            if (!a) return std::nullopt;
            if (++added > kMaxHighlightLines) return std::nullopt;
            lines.push_back(*a);
        }
    }
    // Sorting and deduplicating turns "5,1-3,2" into 1,2,3,5.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    // A list holding only reversed ranges or empty items yields nothing, so its braces stay a
    // word.
    if (lines.empty()) return std::nullopt;
    return lines;
}

CodeMeta read_code_meta(const std::optional<std::string>& meta_text) {
    CodeMeta r;
    if (!meta_text) return r;
    const std::string_view trimmed = text_unicode::trim(*meta_text);
    // A blank meta text yields no options and is kept exactly as written.
    if (trimmed.empty()) {
        r.meta = *meta_text;
        return r;
    }
    std::string_view rest = trimmed;
    std::vector<std::string_view> words;
    bool option = false;
    while (true) {
        // `rest` is a suffix of a trimmed text, so trimming both ends only strips its start.
        rest = text_unicode::trim(rest);
        if (rest.empty()) break;
        // A later title= replaces an earlier one; the same holds for every option.
        if (rest.starts_with("title=")) {
            if (auto q = parse_quoted_value(rest.substr(6))) {
                r.title = std::move(q->value);
                rest.remove_prefix(6 + q->used);
                option = true;
                continue;
            }
        }
        if (rest.starts_with("caption=")) {
            if (auto q = parse_quoted_value(rest.substr(8))) {
                r.caption = std::move(q->value);
                rest.remove_prefix(8 + q->used);
                option = true;
                continue;
            }
        }
        // The first '}' anywhere in the rest closes the list. "{a b}" fails as a list, so "{a"
        // becomes a word.
        if (rest[0] == '{') {
            const std::size_t close = rest.find('}');
            if (close != npos) {
                if (auto list = parse_highlight_list(rest.substr(1, close - 1))) {
                    r.highlight = std::move(*list);
                    rest.remove_prefix(close + 1);
                    option = true;
                    continue;
                }
            }
        }
        if (starts_with_flag(rest, "showLineNumbers")) {
            r.show_line_numbers = true;
            // 15 is the length of "showLineNumbers"; the loop's trim then drops the blank after
            // it.
            rest.remove_prefix(15);
            option = true;
            continue;
        }
        if (starts_with_flag(rest, "diff")) {
            r.diff = true;
            rest.remove_prefix(4);
            option = true;
            continue;
        }
        // A word ends at the first blank; the trim at the loop's top skips the blanks that follow.
        std::size_t w = rest.find_first_of("\t\n\f\r ");
        if (w == npos) w = rest.size();
        words.push_back(rest.substr(0, w));
        rest.remove_prefix(w);
    }
    if (!option) {
        // Without any option the meta text is kept exactly as written, blanks included.
        return CodeMeta{*meta_text, {}, {}, {}, {}, {}};
    }
    // Leftover words are joined with single spaces. "js  showLineNumbers  x" yields meta "js x"
    // and sets line numbers.
    if (!words.empty()) {
        std::string joined;
        for (std::size_t k = 0; k < words.size(); ++k) {
            if (k > 0) joined.push_back(' ');
            joined.append(words[k]);
        }
        r.meta = std::move(joined);
    }
    return r;
}

}  // namespace ovra_parser::markdown

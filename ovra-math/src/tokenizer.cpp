// Formula text to tokens: commands, symbols, numbers, letters and the punctuation the parser reads.
#include "ovra_math/tokenizer.hpp"

#include <stdexcept>

#include "ovra_base/ascii.hpp"
#include "ovra_base/white_space.hpp"
#include "text_util.hpp"

namespace ovra_math {

namespace {

// Only ASCII whitespace bytes; other Unicode spaces become Char tokens.
bool is_ws_byte(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

using ovra_base::is_ascii_letter;

// The kind of a character that makes a token on its own, or Eof for none.
Token::Kind single_char_kind(char c) {
    switch (c) {
        case '{': return Token::LBrace;
        case '}': return Token::RBrace;
        case '^': return Token::Caret;
        case '_': return Token::Underscore;
        case '&': return Token::Ampersand;
        case '~': return Token::Tilde;
        case '(': return Token::LParen;
        case ')': return Token::RParen;
        case '[': return Token::LBracket;
        case ']': return Token::RBracket;
        case '|': return Token::Pipe;
        case '+': return Token::Plus;
        case '-': return Token::Minus;
        case '=': return Token::Equals;
        case '<': return Token::Less;
        case '>': return Token::Greater;
        case ',': return Token::Comma;
        case ';': return Token::Semicolon;
        case ':': return Token::Colon;
        case '!': return Token::Bang;
        case '\'': return Token::Prime;
        case '.': return Token::Dot;
        default: return Token::Eof;
    }
}

// Indexed by the numeric value of a Token::Kind in append_token_raw, so its order has to follow
// the first kinds of that enumeration. Dot is written by its own case there.
constexpr std::string_view kSingleCharRaw[] = {
    "{", "}", "^", "_", "&", "~", "(", ")", "[", "]", "|",
    "+", "-", "=", "<", ">", ",", ";", ":", "!", "'",
};

}  // namespace

// Returns the current token by value and moves past it; pos must not be past the Eof token.
Token TokenStream::next() {
    Token t = tokens[pos];
    advance();
    return t;
}

void TokenStream::skip_whitespace() {
    while (at(Token::Whitespace)) advance();
}

// Returns the text inside a brace group without its outer braces, keeping inner braces and turning
// each whitespace token into one space: "{a  {b} c}" gives "a {b} c". Text cut off before the
// closing brace returns what was read and leaves Eof current. Without a "{", nothing is consumed.
std::optional<std::string> TokenStream::read_raw_brace_string() {
    if (!at(Token::LBrace)) return std::nullopt;
    advance();
    std::size_t depth = 1;
    std::string text;
    for (;;) {
        const Token& t = current();
        switch (t.kind) {
            case Token::LBrace:
                text += '{';
                ++depth;
                break;
            case Token::RBrace:
                if (depth == 1) {
                    advance();
                    return text;
                }
                --depth;
                text += '}';
                break;
            case Token::Whitespace: text += ' '; break;
            case Token::Eof: return text;
            default: parser::append_token_raw(text, *this, t); break;
        }
        advance();
    }
}

namespace tokenizer {

std::size_t skip_whitespace(std::string_view text, std::size_t index) {
    while (index < text.size() && is_ws_byte(text[index])) ++index;
    return index;
}

// The size is checked before repair and again after, because each replaced byte makes the text
// longer; token offsets and lengths are stored as 32-bit values.
TokenStream tokenize(std::string_view input) {
    if (input.size() > kMaxTextSize) throw std::length_error("formula text too long");
    TokenStream stream;
    std::string storage;
    const std::string_view checked = detail::ensure_utf8(input, storage);
    // The same data pointer means ensure_utf8 returned the input itself, so nothing was replaced.
    if (checked.data() == input.data()) {
        stream.text.assign(input);
    } else {
        stream.text = std::move(storage);
    }
    if (stream.text.size() > kMaxTextSize) throw std::length_error("formula text too long");
    const std::string_view text = stream.text;
    auto& out = stream.tokens;
    // At most one token per byte, plus the Eof; one allocation instead of a
    // series of growing copies.
    out.reserve(text.size() + 1);
    // Tokens record offsets into stream.text rather than views, so they stay correct after the
    // stream is moved out. A token without payload gets offset 0 and length 0.
    auto push = [&out, &text](Token::Kind kind, std::string_view payload = {}) {
        const std::size_t start =
            payload.empty() ? 0 : static_cast<std::size_t>(payload.data() - text.data());
        out.push_back(Token{static_cast<std::uint32_t>(start),
                            static_cast<std::uint32_t>(payload.size()), kind});
    };
    // Length of the character at `i`; the text is well-formed UTF-8 here.
    auto char_len = [&text](std::size_t i) {
        return static_cast<unsigned char>(text[i]) < 0x80 ? 1
                                                          : detail::utf8_sequence_length(text, i);
    };

    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        // A whole run of whitespace bytes becomes one Whitespace token without payload.
        if (is_ws_byte(c)) {
            i = skip_whitespace(text, i);
            push(Token::Whitespace);
            continue;
        }
        if (const Token::Kind k = single_char_kind(c); k != Token::Eof) {
            push(k);
            ++i;
            continue;
        }
        // Each digit is its own token, so "12" yields two Digit tokens.
        if (ovra_base::is_ascii_digit(c)) {
            push(Token::Digit, text.substr(i, 1));
            ++i;
            continue;
        }
        // Any other byte starts one whole character, e.g. the two bytes of "é" become a single
        // Char token.
        if (c != '\\') {
            const std::size_t len = char_len(i);
            push(Token::Char, text.substr(i, len));
            i += len;
            continue;
        }
        // A backslash.
        if (i + 1 >= n) {
            push(Token::Command);
            i = n;
            continue;
        }
        const char d = text[i + 1];
        switch (d) {
            case ' ':
                push(Token::Whitespace);
                i += 2;
                continue;
            case '!':
                push(Token::NegThinSpaceCmd);
                i += 2;
                continue;
            case ',':
                push(Token::ThinSpaceCmd);
                i += 2;
                continue;
            case ':':
            case ';':
                push(Token::MediumSpaceCmd);
                i += 2;
                continue;
            case '\\':
                push(Token::DoubleBackslash);
                i += 2;
                continue;
            default: break;
        }
        // Any other non-letter names a one-character command: "\{" gives Command "{", and "\é"
        // takes the whole two-byte character as its name.
        if (!is_ascii_letter(d)) {
            const std::size_t len = char_len(i + 1);
            push(Token::Command, text.substr(i + 1, len));
            i += 1 + len;
            continue;
        }
        // The name is the longest run of ASCII letters, so "\alpha2" gives Command "alpha" and
        // then Digit "2".
        std::size_t j = i + 1;
        while (j < n && is_ascii_letter(text[j])) ++j;
        const std::string_view name = text.substr(i + 1, j - i - 1);
        if (name != "begin" && name != "end") {
            push(Token::Command, name);
            i = j;
            continue;
        }
        // \begin and \end take their name from the braces that follow, with whitespace allowed
        // before "{". The name runs to the first "}" after it, or to the end of the text if there
        // is none. Without a "{" the token has an empty name.
        const Token::Kind kind = name == "begin" ? Token::Begin : Token::End;
        j = skip_whitespace(text, j);
        if (j < n && text[j] == '{') {
            const std::size_t close = text.find('}', j + 1);
            const std::size_t stop = close == std::string_view::npos ? n : close;
            push(kind, ovra_base::trim_white_space(text.substr(j + 1, stop - j - 1)));
            i = close == std::string_view::npos ? n : close + 1;
        } else {
            push(kind);
            i = j;
        }
    }
    // The final Eof is always present, so every loop that stops at Eof, such as
    // read_raw_brace_string or collect_until_end, ends there.
    push(Token::Eof);
    return stream;
}

}  // namespace tokenizer

namespace parser {

// Rebuilds source text from one token. \begin and \end come back as "\begin{name}" with no spaces,
// and a Whitespace token comes back as a single space whatever run it stood for.
void append_token_raw(std::string& out, const TokenStream& ts, const Token& token) {
    switch (token.kind) {
        case Token::Char:
        case Token::Digit: out += ts.payload(token); break;
        case Token::Command:
            out += '\\';
            out += ts.payload(token);
            break;
        case Token::Begin:
            out += "\\begin{";
            out += ts.payload(token);
            out += '}';
            break;
        case Token::End:
            out += "\\end{";
            out += ts.payload(token);
            out += '}';
            break;
        case Token::DoubleBackslash: out += "\\\\"; break;
        case Token::ThinSpaceCmd: out += "\\,"; break;
        case Token::MediumSpaceCmd: out += "\\;"; break;
        case Token::NegThinSpaceCmd: out += "\\!"; break;
        case Token::Whitespace: out += ' '; break;
        case Token::Eof: break;
        case Token::Dot: out += '.'; break;
        default:
            // The bound check makes a kind past the table's end write nothing instead of reading
            // outside it.
            if (token.kind < std::size(kSingleCharRaw)) out += kSingleCharRaw[token.kind];
            break;
    }
}

// Same output as append_token_raw, but into a new string.
std::string token_to_raw(const TokenStream& ts, const Token& token) {
    std::string out;
    append_token_raw(out, ts, token);
    return out;
}

}  // namespace parser

}  // namespace ovra_math

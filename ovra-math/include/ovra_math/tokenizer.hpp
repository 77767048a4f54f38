// The formula tokenizer: the text of a formula to a stream of compact tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <ovra_base/stack.hpp>

namespace ovra_math {

// One token of a formula. Only Command, Char, Digit, Begin and End carry a
// payload: for Char and Digit the one character (as UTF-8), for the others the
// command or environment name. The payload is a byte range of the stream's
// text (TokenStream::payload), which keeps a token small: a formula of a
// million characters makes a million tokens. Offsets are 32-bit, so
// tokenize refuses texts of 4 GiB or more (kMaxTextSize).
struct Token {
    enum Kind : std::uint8_t {
        LBrace,
        RBrace,
        Caret,
        Underscore,
        Ampersand,
        Tilde,
        LParen,
        RParen,
        LBracket,
        RBracket,
        Pipe,
        Plus,
        Minus,
        Equals,
        Less,
        Greater,
        Comma,
        Semicolon,
        Colon,
        Bang,
        Prime,
        Command,
        DoubleBackslash,
        ThinSpaceCmd,
        MediumSpaceCmd,
        NegThinSpaceCmd,
        Char,
        Digit,
        Dot,
        Begin,
        End,
        Whitespace,
        Eof,
    };

    std::uint32_t start = 0;   // payload: first byte in the stream's text
    std::uint32_t length = 0;  // payload: number of bytes
    Kind kind = Eof;

    bool is(Kind k) const { return kind == k; }
};

// The whole token list of one formula plus the parser's cursor. The list
// always ends with exactly one Eof, and the cursor never moves past it.
struct TokenStream {
    // The formula text that the payloads point into (bytes that are not
    // UTF-8 already replaced by U+FFFD).
    std::string text;
    std::vector<Token> tokens;
    std::uint64_t pos = 0;
    // How many constructs the parser currently has open on this stream; it
    // keeps deeply nested formulas from exhausting the stack.
    std::uint32_t depth = 0;
    // The stack of the thread that parses: on a small one the parser stops
    // where it stops at the depth bound.
    ovra_base::StackHeadroom headroom;

    std::string_view payload(const Token& t) const {
        return std::string_view(text).substr(t.start, t.length);
    }
    bool is_command(const Token& t, std::string_view name) const {
        return t.kind == Token::Command && payload(t) == name;
    }

    const Token& current() const { return tokens[pos]; }
    // The token after the current one, or the Eof when the cursor is on it.
    const Token& peek_next() const { return tokens[pos + 1 < tokens.size() ? pos + 1 : pos]; }
    bool at(Token::Kind k) const { return tokens[pos].kind == k; }
    bool at_command(std::string_view name) const { return is_command(current(), name); }

    // Returns a copy of the current token and moves on, except on the Eof.
    Token next();
    // Moves on without copying the token.
    void advance() {
        if (pos + 1 < tokens.size()) ++pos;
    }
    void skip_whitespace();
    // The source-like text between a "{" at the cursor and its matching "}";
    // nothing when the cursor is not on a "{".
    std::optional<std::string> read_raw_brace_string();
};

namespace tokenizer {

inline constexpr std::size_t kMaxTextSize = 0xFFFFFFFFu;

// Throws std::length_error for a text longer than kMaxTextSize, and whatever
// allocation throws; ovra_math::parse turns both into an error node.
TokenStream tokenize(std::string_view text);

// Index just past the TAB, LF, FF, CR and SPACE bytes that start at `index`.
std::size_t skip_whitespace(std::string_view text, std::size_t index);

}  // namespace tokenizer

namespace parser {

// Source-like text of one token of `ts`, as used in raw texts of error nodes.
std::string token_to_raw(const TokenStream& ts, const Token& token);
void append_token_raw(std::string& out, const TokenStream& ts, const Token& token);

}  // namespace parser

}  // namespace ovra_math

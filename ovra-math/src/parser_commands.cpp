// The formula parser's commands that take arguments (fractions, roots, fonts, accents, \left..\right).
#include "ovra_math/symbols.hpp"
#include "ovra_base/white_space.hpp"
#include "parser_util.hpp"
#include "text_util.hpp"

namespace ovra_math::parser {

using namespace detail;
using ovra_ast::AccentKind;
using ovra_ast::box;
using ovra_ast::Delimiter;
using ovra_ast::FracStyle;
using ovra_ast::MathFont;
using ovra_ast::MathOperator;
using ovra_ast::MathSpace;
using ovra_ast::MathStyle;
using ovra_ast::OperatorKind;
using ovra_ast::SmashMode;

namespace {

// Each command with arguments has its own small function, which keeps the
// stack frame of every nesting level small.

OVRA_MATH_NOINLINE MathExpr parse_big_operator(TokenStream& ts, std::string_view symbol) {
    // Reads at most one "^" and one "_", in either order, each through parse_script_arg, so
    // "\sum_{i=1}^n" gets the lower limit from the group "i=1" and the upper from the single atom
    // "n". A second "^" after the upper limit is set ends the loop and is left in the stream for
    // whatever reads next.
    MathExpr::Box lower;
    MathExpr::Box upper;
    for (;;) {
        ts.skip_whitespace();
        if (ts.at(Token::Caret) && !upper) {
            ts.advance();
            upper = box(parse_script_arg(ts));
        } else if (ts.at(Token::Underscore) && !lower) {
            ts.advance();
            lower = box(parse_script_arg(ts));
        } else {
            break;
        }
    }
    // Either limit box stays empty when its script is absent; the limit style is always
    // DisplayLimits here, whatever the surrounding style.
    return MathExpr::BigOperator{MathOperator{std::string(symbol), OperatorKind::Large},
                                 ovra_ast::LimitStyle::DisplayLimits, std::move(lower),
                                 std::move(upper)};
}

// Both parts must be braced groups: parse_group returns an "expected {" error node without
// consuming anything, so "\frac12" yields two error nodes and leaves "12" to be read after the
// fraction.
OVRA_MATH_NOINLINE MathExpr parse_frac(TokenStream& ts, FracStyle style) {
    MathExpr numerator = parse_group(ts);
    MathExpr denominator = parse_group(ts);
    return MathExpr::Frac{box(std::move(numerator)), box(std::move(denominator)), style};
}

// Reuses the fraction reader and wraps its single Auto-style Frac in parentheses on both sides.
OVRA_MATH_NOINLINE MathExpr parse_binom(TokenStream& ts) {
    std::vector<MathExpr> body;
    body.push_back(parse_frac(ts, FracStyle::Auto));
    return MathExpr::Fenced{Delimiter::Paren, Delimiter::Paren, std::move(body)};
}

// The optional index runs from "[" up to "]", "}", "\end" or the end of input; a missing "]" is
// not reported, the index simply ends there. An empty "[]" gives an empty Row as index
// (flatten_row of no items), not an empty box.
OVRA_MATH_NOINLINE MathExpr parse_sqrt(TokenStream& ts) {
    ts.skip_whitespace();
    MathExpr::Box index;
    if (ts.at(Token::LBracket)) {
        ts.advance();
        std::vector<MathExpr> items = parse_until_rbracket(ts);
        if (ts.at(Token::RBracket)) ts.advance();
        index = box(flatten_row(std::move(items)));
    }
    MathExpr body = parse_group(ts);
    return MathExpr::Sqrt{std::move(index), box(std::move(body))};
}

// The argument is kept as raw text, not parsed as math. Without a "{" after the whitespace the
// Text is empty and nothing more is consumed.
OVRA_MATH_NOINLINE MathExpr parse_text(TokenStream& ts) {
    ts.skip_whitespace();
    std::optional<std::string> value = ts.read_raw_brace_string();
    return MathExpr::Text{value ? std::move(*value) : std::string()};
}

// Only an option that trims to exactly "t" or "b" changes the mode; any other option, such as
// "tb", keeps Both.
OVRA_MATH_NOINLINE MathExpr parse_smash(TokenStream& ts) {
    ts.skip_whitespace();
    SmashMode mode = SmashMode::Both;
    if (ts.at(Token::LBracket)) {
        ts.advance();
        const std::string option = collect_until_rbracket_str(ts);
        if (ts.at(Token::RBracket)) ts.advance();
        const std::string_view trimmed = ovra_base::trim_white_space(option);
        if (trimmed == "t") mode = SmashMode::Top;
        if (trimmed == "b") mode = SmashMode::Bottom;
    }
    MathExpr body = parse_group(ts);
    return MathExpr::Smash{box(std::move(body)), mode};
}

// The first group is reduced to plain text, so "{red}" gives "red"; an error node in it
// contributes nothing to the colour name.
OVRA_MATH_NOINLINE MathExpr parse_color(TokenStream& ts) {
    std::string color = extract_text_content(parse_group(ts));
    MathExpr body = parse_group(ts);
    return MathExpr::Color{std::move(color), box(std::move(body))};
}

template <class Kind>
OVRA_MATH_NOINLINE MathExpr parse_one_group(TokenStream& ts) {
    return Kind{box(parse_group(ts))};
}

template <class Kind>
OVRA_MATH_NOINLINE MathExpr parse_two_groups(TokenStream& ts) {
    MathExpr first = parse_group(ts);
    MathExpr second = parse_group(ts);
    return Kind{box(std::move(first)), box(std::move(second))};
}

// Without braces the style covers the rest of the current row, so "\displaystyle a+b" wraps the
// row "a+b".
OVRA_MATH_NOINLINE MathExpr parse_style(TokenStream& ts, MathStyle style) {
    return MathExpr::StyleOverride{style, box(parse_style_body(ts))};
}

// Written form of an opening delimiter, for the raw text of an unclosed fence.
std::string_view delimiter_text(Delimiter d) {
    // Delimiter::None, which comes from "." or from a token that is not a delimiter, is written
    // back as ".".
    switch (d) {
        case Delimiter::Paren: return "(";
        case Delimiter::Bracket: return "[";
        case Delimiter::Brace: return "\\{";
        case Delimiter::Angle: return "\\langle";
        case Delimiter::Pipe: return "|";
        case Delimiter::DoublePipe: return "\\|";
        case Delimiter::Floor: return "\\lfloor";
        case Delimiter::Ceil: return "\\lceil";
        case Delimiter::None: break;
    }
    return ".";
}

OVRA_MATH_NOINLINE MathExpr make_ident(std::string_view symbol) {
    return MathExpr::Ident{std::string(symbol)};
}

OVRA_MATH_NOINLINE MathExpr make_operator(std::string_view symbol, OperatorKind kind) {
    return MathOperator{std::string(symbol), kind};
}

// "text" and "mbox" reach here only through the font table; their font value is then ignored and
// the argument is read as raw text instead of a math group.
OVRA_MATH_NOINLINE MathExpr parse_font(TokenStream& ts, std::string_view name, MathFont font) {
    if (name == "text" || name == "mbox") return parse_text(ts);
    return MathExpr::FontOverride{font, box(parse_group(ts))};
}

OVRA_MATH_NOINLINE MathExpr parse_accent(TokenStream& ts, AccentKind kind) {
    return MathExpr::Accent{kind, box(parse_group(ts))};
}

// Consumes no arguments, so a following "{...}" is parsed afterwards as an ordinary group; the raw
// text keeps the backslash so the error shows the command as written.
OVRA_MATH_NOINLINE MathExpr unknown_command(std::string_view name) {
    std::string raw = "\\";
    raw += name;
    std::string message = "unknown command: \\";
    message += name;
    return MathExpr::Error{std::move(raw), std::move(message)};
}

using Handler = MathExpr (*)(TokenStream&);

// A command name paired with a plain function pointer; the table's capture-free lambdas convert to
// Handler implicitly.
struct StructuralCommand {
    std::string_view name;
    Handler parse;
};

// The commands with arguments whose names are in no table. No name here is
// a font or accent name, so trying these first changes no result.
const StructuralCommand kStructural[] = {
    {"frac", [](TokenStream& ts) { return parse_frac(ts, FracStyle::Auto); }},
    {"dfrac", [](TokenStream& ts) { return parse_frac(ts, FracStyle::Display); }},
    {"tfrac", [](TokenStream& ts) { return parse_frac(ts, FracStyle::Text); }},
    {"binom", parse_binom},
    {"sqrt", parse_sqrt},
    {"left", parse_delimited},
    {"right",
     [](TokenStream&) { return error_node("\\right", "\\right without matching \\left"); }},
    {"overline", parse_one_group<MathExpr::Overline>},
    {"underline", parse_one_group<MathExpr::Underline>},
    {"overbrace",
     [](TokenStream& ts) -> MathExpr {
         return MathExpr::Overbrace{box(parse_group(ts)), nullptr};
     }},
    {"underbrace",
     [](TokenStream& ts) -> MathExpr {
         return MathExpr::Underbrace{box(parse_group(ts)), nullptr};
     }},
    {"overset", parse_two_groups<MathExpr::Overset>},
    {"stackrel", parse_two_groups<MathExpr::Overset>},
    {"underset", parse_two_groups<MathExpr::Underset>},
    {"displaystyle", [](TokenStream& ts) { return parse_style(ts, MathStyle::Display); }},
    {"textstyle", [](TokenStream& ts) { return parse_style(ts, MathStyle::Text); }},
    {"scriptstyle", [](TokenStream& ts) { return parse_style(ts, MathStyle::Script); }},
    {"scriptscriptstyle", [](TokenStream& ts) { return parse_style(ts, MathStyle::ScriptScript); }},
    {"phantom", parse_one_group<MathExpr::Phantom>},
    {"hphantom", parse_one_group<MathExpr::HPhantom>},
    {"vphantom", parse_one_group<MathExpr::VPhantom>},
    {"smash", parse_smash},
    {"color", parse_color},
    {"textcolor", parse_color},
    {"operatorname",
     [](TokenStream& ts) -> MathExpr {
         // The operator's symbol is the group's flattened text, so "\operatorname{arg\,max}" gives
         // "arg max", because a space node becomes one blank.
         return MathOperator{extract_text_content(parse_group(ts)), OperatorKind::Prefix};
     }},
    {"ce",
     [](TokenStream& ts) -> MathExpr {
         return MathExpr::Chem{extract_text_content(parse_group(ts))};
     }},
};

// Linear scan in table order; returns nullptr when the name is absent, which lets parse_command
// fall through to the font and accent tables.
Handler structural_command(std::string_view name) {
    for (const StructuralCommand& c : kStructural) {
        if (c.name == name) return c.parse;
    }
    return nullptr;
}

}  // namespace

// Every branch hands off to a separate function: this frame is on the stack
// once per nesting level, so it holds no temporaries of its own.
MathExpr parse_command(TokenStream& ts, std::string_view name) {
    // The tables are tried in a fixed order and the first match wins, so a name listed in an
    // earlier table can never reach a later one. Only large operators and the structural, font and
    // accent commands read tokens after the name; the symbol tables return at once.
    if (name == "quad") return MathSpace{MathSpace::Quad, {}};
    if (name == "qquad") return MathSpace{MathSpace::QQuad, {}};
    if (const auto s = letterlike_symbol(name)) return make_ident(*s);
    if (const auto s = symbols::greek_letter(name)) return make_ident(*s);
    if (const auto o = symbols::operator_symbol(name)) return make_operator(o->symbol, o->kind);
    if (const auto s = symbols::large_operator(name)) return parse_big_operator(ts, *s);
    if (const auto s = symbols::named_operator(name))
        return make_operator(*s, OperatorKind::Prefix);
    if (const Handler handler = structural_command(name)) return handler(ts);
    if (const auto font = symbols::font_override_command(name)) return parse_font(ts, name, *font);
    if (const auto accent = accent_kind(name)) return parse_accent(ts, *accent);
    if (const auto f = fallback_symbol(name)) {
        return f->binary ? make_operator(f->symbol, OperatorKind::Binary) : make_ident(f->symbol);
    }
    return unknown_command(name);
}

// If the token after "\left" is not a delimiter, open is None and that token starts the body. The
// body is an ordinary row, which stops at the matching "\right" or another row stop.
MathExpr parse_delimited(TokenStream& ts) {
    ts.skip_whitespace();
    const Delimiter open = parse_delimiter_token(ts);
    std::vector<MathExpr> body = parse_row(ts);
    if (ts.at_command("right")) {
        ts.advance();
        ts.skip_whitespace();
        const Delimiter close = parse_delimiter_token(ts);
        return MathExpr::Fenced{open, close, std::move(body)};
    }
    // With no "\right" the result is an error node whose raw text is "\left" plus the opening
    // delimiter, e.g. "\left(".
    std::string raw = "\\left";
    raw += delimiter_text(open);
    return error_node(std::move(raw), "\\left without matching \\right");
}

// Any command token is consumed, even one whose name is in none of the lists below; it then yields
// None. A non-command token outside the switch is left unconsumed.
Delimiter parse_delimiter_token(TokenStream& ts) {
    const Token& t = ts.current();
    Delimiter d = Delimiter::None;
    switch (t.kind) {
        case Token::LBrace:
        case Token::RBrace: d = Delimiter::Brace; break;
        case Token::LParen:
        case Token::RParen: d = Delimiter::Paren; break;
        case Token::LBracket:
        case Token::RBracket: d = Delimiter::Bracket; break;
        case Token::Pipe: d = Delimiter::Pipe; break;
        case Token::Dot: d = Delimiter::None; break;
        case Token::Command: {
            const std::string_view n = ts.payload(t);
            if (n == "{" || n == "}" || n == "lbrace" || n == "rbrace") {
                d = Delimiter::Brace;
            } else if (n == "|" || n == "Vert" || n == "lVert" || n == "rVert") {
                d = Delimiter::DoublePipe;
            } else if (n == "vert" || n == "lvert" || n == "rvert") {
                d = Delimiter::Pipe;
            } else if (n == "langle" || n == "rangle") {
                d = Delimiter::Angle;
            } else if (n == "lfloor" || n == "rfloor") {
                d = Delimiter::Floor;
            } else if (n == "lceil" || n == "rceil") {
                d = Delimiter::Ceil;
            }
            break;
        }
        default: return Delimiter::None;  // not a delimiter: left for the row
    }
    ts.advance();
    return d;
}

// Stops without consuming at "]", "}", "\end" or the end of input; the caller decides whether a
// "]" is there to consume.
std::vector<MathExpr> parse_until_rbracket(TokenStream& ts) {
    std::vector<MathExpr> items;
    for (;;) {
        ts.skip_whitespace();
        switch (ts.current().kind) {
            case Token::RBracket:
            case Token::RBrace:
            case Token::End:
            case Token::Eof: return items;
            default: items.push_back(parse_item(ts));
        }
    }
}

// Unlike parse_until_rbracket, only "]" or the end of input stops it, so a "}" becomes part of the
// text. The result is raw source-like text, e.g. " t " for "[ t ]", which the caller trims.
std::string collect_until_rbracket_str(TokenStream& ts) {
    std::string text;
    while (!ts.at(Token::RBracket) && !ts.at(Token::Eof)) {
        append_token_raw(text, ts, ts.current());
        ts.advance();
    }
    return text;
}

}  // namespace ovra_math::parser

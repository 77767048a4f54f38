// The recursive-descent formula parser: rows, atoms, scripts and groups, with bounded nesting.
#include "ovra_math/parser.hpp"

#include "parser_util.hpp"

#include <stdexcept>

namespace ovra_math {

using ovra_ast::MathExpr;
using ovra_ast::MathOperator;
using ovra_ast::MathSpace;
using ovra_ast::OperatorKind;

namespace parser {

using namespace detail;

namespace {

MathExpr op(std::string_view symbol, OperatorKind kind) {
    return MathOperator{std::string(symbol), kind};
}

MathExpr space(MathSpace::Kind kind) { return MathSpace{kind, {}}; }

// The tokens that parse_delimiter_token takes after "\left" or "\right".
bool is_delimiter_token(const Token& t) {
    switch (t.kind) {
        case Token::LBrace:
        case Token::RBrace:
        case Token::LParen:
        case Token::RParen:
        case Token::LBracket:
        case Token::RBracket:
        case Token::Pipe:
        case Token::Dot:
        case Token::Command: return true;
        default: return false;
    }
}

bool opens_nesting(const TokenStream& ts, const Token& t) {
    return t.kind == Token::LBrace || t.kind == Token::Begin || ts.is_command(t, "left");
}

bool closes_nesting(const TokenStream& ts, const Token& t) {
    return t.kind == Token::RBrace || t.kind == Token::End || ts.is_command(t, "right");
}

OVRA_MATH_NOINLINE MathExpr parse_number(TokenStream& ts) {
    std::string text(ts.payload(ts.current()));
    ts.advance();
    for (;;) {
        if (ts.at(Token::Digit)) {
            text += ts.payload(ts.current());
            ts.advance();
        } else if (ts.at(Token::Dot) && ts.peek_next().is(Token::Digit)) {
            text += '.';
            ts.advance();
        } else {
            break;
        }
    }
    return MathExpr::Number{std::move(text)};
}

// Atoms that read further atoms or groups inside themselves; the caller
// counts the nesting level.
OVRA_MATH_NOINLINE MathExpr parse_nesting_atom(TokenStream& ts) {
    const Token& t = ts.current();
    switch (t.kind) {
        case Token::Caret: {
            ts.advance();
            MathExpr script = parse_script_arg(ts);
            return MathExpr::Superscript{ovra_ast::box(error_node("^", "^ without a base")),
                                         ovra_ast::box(std::move(script))};
        }
        case Token::Underscore: {
            ts.advance();
            MathExpr script = parse_script_arg(ts);
            return MathExpr::Subscript{ovra_ast::box(error_node("_", "_ without a base")),
                                       ovra_ast::box(std::move(script))};
        }
        case Token::Command: {
            // The token list never changes while parsing, so the name stays valid.
            const std::string_view name = ts.payload(t);
            ts.advance();
            return parse_command(ts, name);
        }
        default: {
            const std::string_view name = ts.payload(t);
            ts.advance();
            return parse_environment(ts, name);
        }
    }
}

// Atoms of exactly one token.
OVRA_MATH_NOINLINE MathExpr parse_single_token(TokenStream& ts) {
    const Token& t = ts.current();
    const Token::Kind kind = t.kind;
    MathExpr result;
    switch (kind) {
        case Token::Ampersand: result = error_node("&", "unexpected & outside environment"); break;
        case Token::DoubleBackslash:
            result = error_node("\\\\", "unexpected row separator \\\\");
            break;
        case Token::Tilde:
        case Token::ThinSpaceCmd: result = space(MathSpace::Thin); break;
        case Token::MediumSpaceCmd: result = space(MathSpace::Medium); break;
        case Token::NegThinSpaceCmd: result = space(MathSpace::NegThin); break;
        case Token::LParen: result = op("(", OperatorKind::Prefix); break;
        case Token::LBracket: result = op("[", OperatorKind::Prefix); break;
        case Token::RParen: result = op(")", OperatorKind::Postfix); break;
        case Token::RBracket: result = op("]", OperatorKind::Postfix); break;
        case Token::Bang: result = op("!", OperatorKind::Postfix); break;
        case Token::Pipe: result = op("|", OperatorKind::Binary); break;
        case Token::Plus: result = op("+", OperatorKind::Binary); break;
        case Token::Minus: result = op("-", OperatorKind::Binary); break;
        case Token::Equals: result = op("=", OperatorKind::Relation); break;
        case Token::Less: result = op("<", OperatorKind::Relation); break;
        case Token::Greater: result = op(">", OperatorKind::Relation); break;
        case Token::Comma: result = op(",", OperatorKind::Punctuation); break;
        case Token::Semicolon: result = op(";", OperatorKind::Punctuation); break;
        case Token::Colon: result = op(":", OperatorKind::Punctuation); break;
        case Token::Prime: result = MathExpr::Ident{"\u2032"}; break;
        case Token::Char: result = MathExpr::Ident{std::string(ts.payload(t))}; break;
        case Token::Dot: result = MathExpr::Number{"."}; break;
        default:
            // Whitespace was skipped and every other kind is handled above.
            result = error_node({}, "unexpected end of input");
            break;
    }
    ts.advance();
    return result;
}

// A token that stops the formula's top-level row, read as an item so that
// nothing after it is lost.
OVRA_MATH_NOINLINE MathExpr parse_stray_stop(TokenStream& ts) {
    const Token& t = ts.current();
    if (t.kind == Token::RBrace || t.kind == Token::End) {
        MathExpr e = error_node(token_to_raw(ts, t), "unexpected end of input");
        ts.advance();
        return e;
    }
    return parse_atom(ts);  // "&", "\\" and "\right" become their own error nodes
}

}  // namespace

namespace detail {

MathExpr skip_too_deep(TokenStream& ts) {
    std::string raw;
    std::size_t open = 0;
    do {
        const Token& t = ts.current();
        if (t.kind == Token::Eof) break;
        const bool fence = ts.is_command(t, "left") || ts.is_command(t, "right");
        if (opens_nesting(ts, t)) {
            ++open;
        } else if (closes_nesting(ts, t) && open > 0) {
            --open;
        }
        append_token_raw(raw, ts, t);
        ts.advance();
        if (fence) {
            // The fence's delimiter belongs to it, even a "{" or "}".
            while (ts.at(Token::Whitespace)) {
                raw += ' ';
                ts.advance();
            }
            if (is_delimiter_token(ts.current())) {
                append_token_raw(raw, ts, ts.current());
                ts.advance();
            }
        }
    } while (open > 0);
    return error_node(std::move(raw), kTooDeepMessage);
}

}  // namespace detail

std::vector<MathExpr> parse_row(TokenStream& ts) {
    List items;
    for (;;) {
        ts.skip_whitespace();
        if (at_row_stop(ts)) break;
        MathExpr item = parse_item(ts);
        // most rows hold a few items: room for four at once spares the list regrowing from one
        if (items.empty()) items.reserve(4);
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

// flatten_row(parse_row(ts)), without a list for a row of one item (a group such as the "{2}"
// of "x^{2}"). `count` receives the number of items.
MathExpr parse_row_flat(TokenStream& ts, std::size_t* count) {
    *count = 0;
    ts.skip_whitespace();
    if (at_row_stop(ts)) return MathExpr::Row{};
    MathExpr first = parse_item(ts);
    *count = 1;
    ts.skip_whitespace();
    if (at_row_stop(ts)) return first;
    List items;
    items.reserve(4);
    items.push_back(std::move(first));
    do {
        items.push_back(parse_item(ts));
        ts.skip_whitespace();
    } while (!at_row_stop(ts));
    *count = items.size();
    return MathExpr::Row{std::move(items)};
}

}  // namespace

MathExpr parse_atom(TokenStream& ts) {
    ts.skip_whitespace();
    switch (ts.current().kind) {
        case Token::LBrace: return parse_group(ts);
        case Token::RBrace:
        case Token::End:
        case Token::Eof: return error_node({}, "unexpected end of input");
        default: break;
    }
    const Token& t = ts.current();
    switch (t.kind) {
        case Token::Caret:
        case Token::Underscore:
        case Token::Command:
        case Token::Begin: {
            // These read further atoms or groups inside themselves.
            DepthGuard guard(ts);
            if (guard.too_deep()) return skip_too_deep(ts);
            return parse_nesting_atom(ts);
        }
        case Token::Digit: return parse_number(ts);
        default: break;
    }

    return parse_single_token(ts);
}

MathExpr parse_scripts(TokenStream& ts, MathExpr base) {
    MathExpr::Box sup;
    MathExpr::Box sub;
    for (;;) {
        ts.skip_whitespace();
        if (ts.at(Token::Caret) && !sup) {
            ts.advance();
            sup = ovra_ast::box(parse_script_arg(ts));
        } else if (ts.at(Token::Underscore) && !sub) {
            ts.advance();
            sub = ovra_ast::box(parse_script_arg(ts));
        } else {
            break;
        }
    }
    if (sup && sub) {
        return MathExpr::Subsuperscript{ovra_ast::box(std::move(base)), std::move(sub),
                                        std::move(sup)};
    }
    if (sup) return MathExpr::Superscript{ovra_ast::box(std::move(base)), std::move(sup)};
    if (sub) return MathExpr::Subscript{ovra_ast::box(std::move(base)), std::move(sub)};
    return base;
}

MathExpr parse_group(TokenStream& ts) {
    if (!ts.at(Token::LBrace)) return error_node({}, "expected { but found something else");
    DepthGuard guard(ts);
    if (guard.too_deep()) return skip_too_deep(ts);
    ts.advance();
    std::size_t count = 0;
    MathExpr row = parse_row_flat(ts, &count);
    if (ts.at(Token::RBrace)) {
        ts.advance();
        return row;
    }
    std::string raw = "{";
    for (std::size_t i = 0; i < count; ++i) raw += "...";
    return error_node(std::move(raw), "unmatched { \u2014 missing }");
}

MathExpr flatten_row(std::vector<MathExpr> items) {
    if (items.size() == 1) return std::move(items.front());
    return MathExpr::Row{std::move(items)};
}

MathExpr parse_script_arg(TokenStream& ts) {
    ts.skip_whitespace();
    if (ts.at(Token::LBrace)) return parse_group(ts);
    return parse_atom(ts);
}

MathExpr parse_style_body(TokenStream& ts) {
    ts.skip_whitespace();
    if (ts.at(Token::LBrace)) return parse_group(ts);
    std::size_t count = 0;
    return parse_row_flat(ts, &count);
}

std::string extract_text_content(const MathExpr& expr) {
    // Rows may hold rows; walk them with an explicit stack rather than recursion.
    std::string text;
    std::vector<const MathExpr*> pending{&expr};
    while (!pending.empty()) {
        const MathExpr* e = pending.back();
        pending.pop_back();
        if (const auto* row = e->get_if<MathExpr::Row>()) {
            for (auto it = row->children.rbegin(); it != row->children.rend(); ++it)
                pending.push_back(&*it);
        } else if (const auto* v = e->get_if<MathExpr::Ident>()) {
            text += v->value;
        } else if (const auto* v = e->get_if<MathExpr::Number>()) {
            text += v->value;
        } else if (const auto* v = e->get_if<MathExpr::Text>()) {
            text += v->value;
        } else if (const auto* v = e->get_if<MathExpr::Operator>()) {
            text += v->symbol;
        } else if (e->is<MathExpr::Space>()) {
            text += ' ';
        }
    }
    return text;
}

}  // namespace parser

namespace {

MathExpr parse_formula(std::string_view text) {
    TokenStream ts = tokenizer::tokenize(text);
    std::vector<MathExpr> items = parser::parse_row(ts);
    // The row stops at a "}", "&", "\\", "\end" or "\right" that stands outside
    // everything; keep them as error nodes and go on, so the rest of the
    // formula is not dropped.
    while (!ts.at(Token::Eof)) {
        MathExpr stray = parser::parse_stray_stop(ts);
        items.push_back(parser::parse_scripts(ts, std::move(stray)));
        std::vector<MathExpr> more = parser::parse_row(ts);
        for (auto& e : more) items.push_back(std::move(e));
    }
    return parser::flatten_row(std::move(items));
}

}  // namespace

MathExpr parse(std::string_view text) {
    // A text past what the tokenizer addresses becomes an error node. Running
    // out of memory goes on to the caller as std::bad_alloc: a tree in place of
    // the formula that could not be built would pass for the whole formula.
    try {
        return parse_formula(text);
    } catch (const std::length_error&) {
        return parser::detail::error_node({}, parser::kTooLargeMessage);
    }
}

}  // namespace ovra_math

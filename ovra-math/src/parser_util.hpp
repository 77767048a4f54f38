// What the formula parser's files share: error nodes, the nesting guard, row helpers.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "ovra_ast/math.hpp"
#include "ovra_math/parser.hpp"

// Kept out of their callers so that each nesting level only pays the stack
// frames of the constructs it actually passes through.
#define OVRA_MATH_NOINLINE [[gnu::noinline]]

namespace ovra_math::parser::detail {

using ovra_ast::MathExpr;
using List = std::vector<MathExpr>;

inline MathExpr error_node(std::string raw, std::string_view message) {
    return MathExpr::Error{std::move(raw), std::string(message)};
}

// Counts one level of nesting for as long as it lives. A level too deep for the bound, or for
// the thread's stack, is not entered.
class DepthGuard {
public:
    explicit DepthGuard(TokenStream& ts) : ts_(ts) { ++ts_.depth; }
    ~DepthGuard() { --ts_.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool too_deep() const { return ts_.depth > kMaxNesting || ts_.headroom.low(); }

private:
    TokenStream& ts_;
};

// At the nesting bound: consumes the construct that starts at the current
// token (with everything nested inside it) without recursing, and returns the
// error node that stands for it. The current token must not be "}", an
// environment end or the end of the text.
MathExpr skip_too_deep(TokenStream& ts);

// Whether a row stops at the current token.
inline bool at_row_stop(const TokenStream& ts) {
    const Token& t = ts.current();
    switch (t.kind) {
        case Token::RBrace:
        case Token::Ampersand:
        case Token::DoubleBackslash:
        case Token::End:
        case Token::Eof: return true;
        case Token::Command: return ts.payload(t) == "right";
        default: return false;
    }
}

// An atom with the scripts that follow it, as every row and cell reads items.
inline MathExpr parse_item(TokenStream& ts) {
    MathExpr atom = parse_atom(ts);
    return parse_scripts(ts, std::move(atom));
}

inline bool is_empty_row(const MathExpr& e) {
    const auto* row = e.get_if<MathExpr::Row>();
    return row != nullptr && row->children.empty();
}

}  // namespace ovra_math::parser::detail

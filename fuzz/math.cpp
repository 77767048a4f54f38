// Feeds arbitrary bytes to the formula parser. Beyond crashes and sanitizer
// reports it checks that the token list ends in exactly one Eof, that the
// tree's dictionary form reads back to the same tree, and that the tree,
// taken apart without recursion, holds only well-formed UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ovra_ast/dict.hpp"
#include "ovra_ast/math.hpp"
#include "ovra_math/parser.hpp"
#include "ovra_math/tokenizer.hpp"

namespace {

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

void check(bool ok) {
    if (!ok) std::abort();
}

void check_strings(const ovra_ast::MathExpr& e) {
    using M = ovra_ast::MathExpr;
    if (const auto* v = e.get_if<M::Ident>()) check(valid_utf8(v->value));
    if (const auto* v = e.get_if<M::Number>()) check(valid_utf8(v->value));
    if (const auto* v = e.get_if<M::Text>()) check(valid_utf8(v->value));
    if (const auto* v = e.get_if<M::Chem>()) check(valid_utf8(v->value));
    if (const auto* v = e.get_if<M::Operator>()) check(valid_utf8(v->symbol));
    if (const auto* v = e.get_if<M::Color>()) check(valid_utf8(v->color));
    if (const auto* v = e.get_if<M::Error>()) check(valid_utf8(v->raw) && valid_utf8(v->message));
    if (const auto* v = e.get_if<M::Align>()) {
        for (const auto& row : v->rows) check(!row.label || valid_utf8(*row.label));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const ovra_math::TokenStream ts = ovra_math::tokenizer::tokenize(text);
    check(!ts.tokens.empty() && ts.tokens.back().kind == ovra_math::Token::Eof);
    for (std::size_t i = 0; i + 1 < ts.tokens.size(); ++i)
        check(ts.tokens[i].kind != ovra_math::Token::Eof);

    ovra_ast::MathExpr tree = ovra_math::parse(text);
    const ovra_ast::Json written = ovra_ast::write_math(tree);
    const auto back = ovra_ast::read_math(written);
    check(back.has_value() && ovra_ast::write_math(back.value()) == written);

    std::vector<ovra_ast::MathExpr> work;
    work.push_back(std::move(tree));
    while (!work.empty()) {
        ovra_ast::MathExpr e = std::move(work.back());
        work.pop_back();
        check_strings(e);
        ovra_ast::take_math_children(e, work);
    }
    return 0;
}

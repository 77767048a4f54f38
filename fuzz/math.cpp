// Feeds arbitrary bytes to the formula parser. Beyond crashes and sanitizer
// reports it checks that the token list ends in exactly one Eof, that the
// tree's dictionary form reads back to the same tree, and that the tree,
// written out, holds only well-formed UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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

// Every string of the written tree: the formula's own text (identifiers, numbers, text, symbols,
// colours, labels, error texts) besides the kind names. An explicit stack, since a formula can
// nest as deep as its input is long.
void check_strings(const ovra_ast::Json& tree) {
    std::vector<const ovra_ast::Json*> work{&tree};
    while (!work.empty()) {
        const ovra_ast::Json& v = *work.back();
        work.pop_back();
        if (v.is_string()) {
            check(valid_utf8(v.get_ref<const std::string&>()));
        } else if (v.is_structured()) {
            for (const auto& child : v) work.push_back(&child);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const ovra_math::TokenStream ts = ovra_math::tokenizer::tokenize(text);
    check(!ts.tokens.empty() && ts.tokens.back().kind == ovra_math::Token::Eof);
    for (std::size_t i = 0; i + 1 < ts.tokens.size(); ++i)
        check(ts.tokens[i].kind != ovra_math::Token::Eof);

    const ovra_ast::MathExpr tree = ovra_math::parse(text);
    const ovra_ast::Json written = ovra_ast::write_math(tree);
    const auto back = ovra_ast::read_math(written);
    check(back.has_value() && ovra_ast::write_math(back.value()) == written);

    check_strings(written);
    return 0;
}

// The command tables of the formula language (Greek letters, operators, functions, accents...).
#pragma once

#include <optional>
#include <string_view>

#include "ovra_ast/math.hpp"

// Fixed command tables of the formula language. Every lookup takes a command
// name without its backslash, matches it whole and case-sensitively, and
// allocates nothing; a name outside the table gives nothing.
namespace ovra_math {

namespace symbols {

struct OperatorSymbol {
    std::string_view symbol;
    ovra_ast::OperatorKind kind;
};

std::optional<std::string_view> greek_letter(std::string_view name);
// ("operator" itself is a C++ keyword.)
std::optional<OperatorSymbol> operator_symbol(std::string_view name);
std::optional<std::string_view> large_operator(std::string_view name);
// The upright text of a named function ("sin", "lim inf").
std::optional<std::string_view> named_operator(std::string_view name);
std::optional<ovra_ast::MathFont> font_override_command(std::string_view name);

}  // namespace symbols

namespace parser {

struct FallbackSymbol {
    std::string_view symbol;
    bool binary;  // an operator of kind binary rather than an identifier
};

std::optional<std::string_view> letterlike_symbol(std::string_view name);
std::optional<ovra_ast::AccentKind> accent_kind(std::string_view name);
std::optional<FallbackSymbol> fallback_symbol(std::string_view name);

}  // namespace parser

}  // namespace ovra_math

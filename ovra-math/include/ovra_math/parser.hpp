// The formula parser: the text of one formula to its math tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovra_ast/math.hpp"
#include "ovra_math/tokenizer.hpp"

namespace ovra_math {

// Parses the text of one formula into its math tree. Never fails on its text:
// every problem becomes an error node in place and parsing goes on after it;
// only running out of memory throws (std::bad_alloc). A "}",
// "&", "\\", "\end{..}" or "\right" that stands outside every group, fence and
// environment is kept as an error node too, and the rest of the formula
// follows it in the same row.
ovra_ast::MathExpr parse(std::string_view text);

// The pieces of the recursive-descent parser, exposed for testing. Each one
// reads from the stream's current token on.
namespace parser {

// How deeply atoms and groups may nest inside one another. Beyond this the
// whole nested construct becomes one error node carrying kTooDeepMessage. On a
// thread whose stack runs low first (ovra_base::kStackMargin), that happens at
// a shallower level.
inline constexpr std::uint32_t kMaxNesting = 256;
inline constexpr std::string_view kTooDeepMessage = "formula nests too deeply";
// The whole tree when the text is longer than the tokenizer can address.
inline constexpr std::string_view kTooLargeMessage = "formula too large to parse";

std::vector<ovra_ast::MathExpr> parse_row(TokenStream& ts);
ovra_ast::MathExpr parse_atom(TokenStream& ts);
ovra_ast::MathExpr parse_scripts(TokenStream& ts, ovra_ast::MathExpr base);
ovra_ast::MathExpr parse_group(TokenStream& ts);
ovra_ast::MathExpr flatten_row(std::vector<ovra_ast::MathExpr> items);
ovra_ast::MathExpr parse_script_arg(TokenStream& ts);
ovra_ast::MathExpr parse_style_body(TokenStream& ts);
std::string extract_text_content(const ovra_ast::MathExpr& expr);

// Called with the stream just after the command token.
ovra_ast::MathExpr parse_command(TokenStream& ts, std::string_view name);
ovra_ast::MathExpr parse_delimited(TokenStream& ts);
ovra_ast::Delimiter parse_delimiter_token(TokenStream& ts);
std::vector<ovra_ast::MathExpr> parse_until_rbracket(TokenStream& ts);
std::string collect_until_rbracket_str(TokenStream& ts);

// Called with the stream just after the \begin token.
ovra_ast::MathExpr parse_environment(TokenStream& ts, std::string_view name);
std::vector<std::vector<ovra_ast::MathExpr>> parse_matrix_body(TokenStream& ts,
                                                               std::string_view name);
ovra_ast::MathExpr parse_array_env(TokenStream& ts);
ovra_ast::MathExpr parse_cases_env(TokenStream& ts, std::string_view name);
std::vector<ovra_ast::AlignRow> parse_align_rows(TokenStream& ts, std::string_view name);
ovra_ast::MathExpr parse_align_env(TokenStream& ts, std::string_view name);
ovra_ast::MathExpr parse_gather_env(TokenStream& ts, std::string_view name);
std::string collect_until_end(TokenStream& ts, std::string_view name);
void consume_end(TokenStream& ts, std::string_view name);

}  // namespace parser

}  // namespace ovra_math

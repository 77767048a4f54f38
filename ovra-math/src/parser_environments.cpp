// The formula parser's \begin..\end environments (matrices, arrays, cases, align, gather).
#include "parser_util.hpp"

namespace ovra_math::parser {

using namespace detail;
using ovra_ast::AlignRow;
using ovra_ast::CaseRow;
using ovra_ast::ColumnAlign;
using ovra_ast::MatrixDelimiters;
using Grid = std::vector<std::vector<MathExpr>>;

namespace {

// Whether the body of environment `name` ends at the current token (after
// white space). Its own "\end" is consumed; a foreign "\end", a "}" that
// closes no group of the body, and the end of the text stay in the stream.
bool body_ends(TokenStream& ts, std::string_view name) {
    // Every caller skips whitespace before calling this too, so the skip here only matters if the
    // function is called on its own.
    ts.skip_whitespace();
    const Token& t = ts.current();
    switch (t.kind) {
        case Token::End:
            if (ts.payload(t) == name) ts.advance();
            return true;
        case Token::RBrace:
        // Every body loop below leaves only through this function, so returning true for "}" and
        // Eof is what ends a body whose \end is missing.
        case Token::Eof: return true;
        default: return false;
    }
}

// Moves the finished cell out and leaves it empty for the next one.
MathExpr take_cell(List& cell) {
    // A moved-from vector is in a valid but unspecified state, so clear() is what makes the next
    // cell start empty rather than with leftover items.
    MathExpr e = flatten_row(std::move(cell));
    cell.clear();
    return e;
}

// True when at least one cell is something other than an empty Row; a cell holding a single item
// of another kind counts as content. The loops use it to drop a final row made only of empty
// cells.
bool has_content(const std::vector<MathExpr>& cells) {
    for (const MathExpr& c : cells) {
        if (!is_empty_row(c)) return true;
    }
    return false;
}

// "align*" gives true; an empty name gives false without reading back().
bool is_starred(std::string_view name) { return !name.empty() && name.back() == '*'; }

// "matrix" and "smallmatrix" both map to Plain, so the result does not tell them apart; any other
// name yields nullopt and falls through to the other environments.
std::optional<MatrixDelimiters> matrix_delimiters(std::string_view name) {
    if (name == "matrix" || name == "smallmatrix") return MatrixDelimiters::Plain;
    if (name == "pmatrix") return MatrixDelimiters::Paren;
    if (name == "bmatrix") return MatrixDelimiters::Bracket;
    if (name == "Bmatrix") return MatrixDelimiters::Brace;
    if (name == "vmatrix") return MatrixDelimiters::Pipe;
    if (name == "Vmatrix") return MatrixDelimiters::DoublePipe;
    return std::nullopt;
}

// The body is kept as raw source and wrapped in its \begin and \end, so the error node carries the
// whole environment: for "\begin{foo}x\end{foo}" the raw text is that string and the message is
// "unknown environment: foo".
OVRA_MATH_NOINLINE MathExpr parse_unsupported(TokenStream& ts, std::string_view name) {
    const std::string body = collect_until_end(ts, name);
    consume_end(ts, name);
    std::string raw = "\\begin{";
    raw += name;
    raw += '}';
    raw += body;
    raw += "\\end{";
    raw += name;
    raw += '}';
    // CD gets its own message through error_node; every other name gets the generic one.
    if (name == "CD")
        return error_node(std::move(raw), "commutative diagrams (\\begin{CD}) are not supported");
    std::string message = "unknown environment: ";
    message += name;
    return MathExpr::Error{std::move(raw), std::move(message)};
}

}  // namespace

// Names must match exactly, so "pmatrix*" or "array*" become an unknown-environment error. Matrix
// names are tested first, then array, cases, the align family and the gather family.
MathExpr parse_environment(TokenStream& ts, std::string_view name) {
    if (const auto delimiters = matrix_delimiters(name)) {
        return MathExpr::Matrix{parse_matrix_body(ts, name), *delimiters};
    }
    if (name == "array") return parse_array_env(ts);
    if (name == "cases" || name == "cases*") return parse_cases_env(ts, name);
    if (name == "align" || name == "align*" || name == "aligned" || name == "alignat" ||
        name == "alignat*") {
        return parse_align_env(ts, name);
    }
    if (name == "gather" || name == "gather*" || name == "gathered")
        return parse_gather_env(ts, name);
    return parse_unsupported(ts, name);
}

Grid parse_matrix_body(TokenStream& ts, std::string_view name) {
    Grid rows;
    std::vector<MathExpr> row;
    List cell;
    for (;;) {
        ts.skip_whitespace();
        if (ts.at(Token::Ampersand)) {
            ts.advance();
            row.push_back(take_cell(cell));
        } else if (ts.at(Token::DoubleBackslash)) {
            ts.advance();
            row.push_back(take_cell(cell));
            rows.push_back(std::move(row));
            // Cleared after the move for the same reason as in take_cell.
            row.clear();
        } else if (body_ends(ts, name)) {
            break;
        } else {
            cell.push_back(parse_item(ts));
        }
    }
    row.push_back(take_cell(cell));
    if (has_content(row)) rows.push_back(std::move(row));
    return rows;
}

// Only the letters l, c and r of the column spec become columns, in order: "{l|cr}" gives Left,
// Center, Right, and the "|" is dropped. Without a leading "{" the column list stays empty. Its
// length is not checked against the cells of the rows.
MathExpr parse_array_env(TokenStream& ts) {
    ts.skip_whitespace();
    std::vector<ColumnAlign> columns;
    if (ts.at(Token::LBrace)) {
        for (const char c : extract_text_content(parse_group(ts))) {
            if (c == 'l') columns.push_back(ColumnAlign::Left);
            if (c == 'c') columns.push_back(ColumnAlign::Center);
            if (c == 'r') columns.push_back(ColumnAlign::Right);
        }
    }
    // The name "array" is passed so that only \end{array} closes the body.
    Grid rows = parse_matrix_body(ts, "array");
    return MathExpr::Array{std::move(columns), std::move(rows)};
}

MathExpr parse_cases_env(TokenStream& ts, std::string_view name) {
    std::vector<CaseRow> rows;
    List expr;
    List condition;
    bool in_condition = false;  // also: whether the row has a condition at all
    auto finish_row = [&] {
        MathExpr e = take_cell(expr);
        std::optional<MathExpr> c;
        if (in_condition) c = take_cell(condition);
        rows.push_back(CaseRow{std::move(e), std::move(c)});
        in_condition = false;
    };
    for (;;) {
        ts.skip_whitespace();
        if (ts.at(Token::Ampersand)) {
            ts.advance();
            in_condition = true;
        } else if (ts.at(Token::DoubleBackslash)) {
            ts.advance();
            finish_row();
        } else if (body_ends(ts, name)) {
            break;
        } else {
            (in_condition ? condition : expr).push_back(parse_item(ts));
        }
    }
    // The last row is kept only if it has items or an "&", so a trailing "\\" before \end adds no
    // empty row.
    if (in_condition || !expr.empty()) finish_row();
    return MathExpr::Cases{std::move(rows)};
}

std::vector<AlignRow> parse_align_rows(TokenStream& ts, std::string_view name) {
    std::vector<AlignRow> rows;
    std::vector<MathExpr> cells;
    List cell;
    auto finish_row = [&](std::optional<std::string> label) {
        cells.push_back(take_cell(cell));
        rows.push_back(AlignRow{std::move(cells), std::move(label)});
        cells.clear();
    };
    for (;;) {
        ts.skip_whitespace();
        if (ts.at(Token::Ampersand)) {
            ts.advance();
            cells.push_back(take_cell(cell));
        } else if (ts.at(Token::DoubleBackslash)) {
            ts.advance();
            finish_row(std::nullopt);
        } else if (ts.at_command("label")) {
            ts.advance();
            finish_row(extract_text_content(parse_group(ts)));
        } else if (body_ends(ts, name)) {
            break;
        } else {
            cell.push_back(parse_item(ts));
        }
    }
    cells.push_back(take_cell(cell));
    // The final row never carries a label; a \label just before \end has already closed its row.
    if (has_content(cells)) rows.push_back(AlignRow{std::move(cells), std::nullopt});
    return rows;
}

// The flag is true for every name without a trailing "*", including "aligned" and "alignat".
MathExpr parse_align_env(TokenStream& ts, std::string_view name) {
    std::vector<AlignRow> rows = parse_align_rows(ts, name);
    return MathExpr::Align{std::move(rows), !is_starred(name)};
}

// Each row's cells are flattened into one expression, so the cell boundaries set by "&" are lost
// and any row labels are dropped.
MathExpr parse_gather_env(TokenStream& ts, std::string_view name) {
    std::vector<AlignRow> rows = parse_align_rows(ts, name);
    List exprs;
    exprs.reserve(rows.size());
    for (AlignRow& row : rows) exprs.push_back(flatten_row(std::move(row.cells)));
    return MathExpr::Gather{std::move(exprs), !is_starred(name)};
}

// Unlike the body loops, this keeps whitespace tokens and does not count nesting: the first \end
// with this name stops it. That \end is left current for consume_end.
std::string collect_until_end(TokenStream& ts, std::string_view name) {
    std::string text;
    for (;;) {
        const Token& t = ts.current();
        if (t.kind == Token::Eof || (t.kind == Token::End && ts.payload(t) == name)) break;
        append_token_raw(text, ts, t);
        ts.advance();
    }
    return text;
}

// Does nothing when the text ended before the \end, so it can follow collect_until_end in every
// case.
void consume_end(TokenStream& ts, std::string_view name) {
    const Token& t = ts.current();
    if (t.kind == Token::End && ts.payload(t) == name) ts.advance();
}

}  // namespace ovra_math::parser

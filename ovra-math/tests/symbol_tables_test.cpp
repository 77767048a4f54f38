// Every row of every command table, looked up directly and through the parser.
#include <set>

#include "math_test_util.hpp"
#include "ovra_math/symbols.hpp"

namespace {

using namespace ovra_math::testing;
namespace sym = ovra_math::symbols;
namespace par = ovra_math::parser;

// One expected row per command, holding the table that should own the name and the tree that
// parsing "\name" should give.
struct SymbolRow {
    std::string table;
    std::string name;    // without the backslash
    std::string symbol;  // empty for fonts and accents
    std::string extra;   // operator kind, font or accent name; "binary" for the binary fallbacks
};

// The rows are grouped by table, and each name must appear in exactly one row, which EveryRow
// checks. Adding a command to any table means adding its row here and raising that table's count
// in EveryRow.
const std::vector<SymbolRow>& all_rows() {
    // Built once, on the first call, and shared by every later call, so the returned reference
    // stays valid for the whole test run.
    static const std::vector<SymbolRow> rows = {
        {"letterlike", "ell", "ℓ", ""},
        {"letterlike", "hbar", "ℏ", ""},
        {"letterlike", "infty", "∞", ""},
        {"letterlike", "nabla", "∇", ""},
        {"letterlike", "aleph", "ℵ", ""},
        {"letterlike", "forall", "∀", ""},
        {"letterlike", "exists", "∃", ""},
        {"letterlike", "partial", "∂", ""},
        {"letterlike", "emptyset", "∅", ""},
        {"letterlike", "varnothing", "∅", ""},
        {"greek", "alpha", "α", ""},
        {"greek", "beta", "β", ""},
        {"greek", "chi", "χ", ""},
        {"greek", "Delta", "Δ", ""},
        {"greek", "delta", "δ", ""},
        {"greek", "epsilon", "ε", ""},
        {"greek", "eta", "η", ""},
        {"greek", "Gamma", "Γ", ""},
        {"greek", "gamma", "γ", ""},
        {"greek", "iota", "ι", ""},
        {"greek", "kappa", "κ", ""},
        {"greek", "Lambda", "Λ", ""},
        {"greek", "lambda", "λ", ""},
        {"greek", "mu", "μ", ""},
        {"greek", "nu", "ν", ""},
        {"greek", "Omega", "Ω", ""},
        {"greek", "omega", "ω", ""},
        {"greek", "Phi", "Φ", ""},
        {"greek", "phi", "φ", ""},
        {"greek", "Pi", "Π", ""},
        {"greek", "pi", "π", ""},
        {"greek", "Psi", "Ψ", ""},
        {"greek", "psi", "ψ", ""},
        {"greek", "rho", "ρ", ""},
        {"greek", "Sigma", "Σ", ""},
        {"greek", "sigma", "σ", ""},
        {"greek", "tau", "τ", ""},
        {"greek", "Theta", "Θ", ""},
        {"greek", "theta", "θ", ""},
        {"greek", "Upsilon", "Υ", ""},
        {"greek", "upsilon", "υ", ""},
        {"greek", "varepsilon", "ε", ""},
        {"greek", "varphi", "φ", ""},
        {"greek", "varpi", "ϖ", ""},
        {"greek", "varrho", "ϱ", ""},
        {"greek", "varsigma", "ς", ""},
        {"greek", "vartheta", "ϑ", ""},
        {"greek", "Xi", "Ξ", ""},
        {"greek", "xi", "ξ", ""},
        {"greek", "zeta", "ζ", ""},
        {"operator", "approx", "≈", "relation"},
        {"operator", "cong", "≅", "relation"},
        {"operator", "downarrow", "↓", "relation"},
        {"operator", "equiv", "≡", "relation"},
        {"operator", "ge", "≥", "relation"},
        {"operator", "geq", "≥", "relation"},
        {"operator", "hookleftarrow", "↩", "relation"},
        {"operator", "hookrightarrow", "↪", "relation"},
        {"operator", "iff", "⟺", "relation"},
        {"operator", "implies", "⟹", "relation"},
        {"operator", "in", "∈", "relation"},
        {"operator", "le", "≤", "relation"},
        {"operator", "Leftarrow", "⇐", "relation"},
        {"operator", "leftarrow", "←", "relation"},
        {"operator", "Leftrightarrow", "⟺", "relation"},
        {"operator", "leftrightarrow", "↔", "relation"},
        {"operator", "leq", "≤", "relation"},
        {"operator", "mapsto", "↦", "relation"},
        {"operator", "ne", "≠", "relation"},
        {"operator", "neq", "≠", "relation"},
        {"operator", "notin", "∉", "relation"},
        {"operator", "propto", "∝", "relation"},
        {"operator", "Rightarrow", "⇒", "relation"},
        {"operator", "rightarrow", "→", "relation"},
        {"operator", "sim", "∼", "relation"},
        {"operator", "subset", "⊂", "relation"},
        {"operator", "subseteq", "⊆", "relation"},
        {"operator", "supset", "⊃", "relation"},
        {"operator", "supseteq", "⊇", "relation"},
        {"operator", "to", "→", "relation"},
        {"operator", "uparrow", "↑", "relation"},
        {"operator", "cap", "∩", "binary"},
        {"operator", "cdot", "·", "binary"},
        {"operator", "cup", "∪", "binary"},
        {"operator", "div", "÷", "binary"},
        {"operator", "land", "∧", "binary"},
        {"operator", "lor", "∨", "binary"},
        {"operator", "mp", "∓", "binary"},
        {"operator", "pm", "±", "binary"},
        {"operator", "times", "×", "binary"},
        {"operator", "lnot", "¬", "prefix"},
        {"operator", "neg", "¬", "prefix"},
        {"operator", "cdots", "⋯", "punctuation"},
        {"operator", "colon", ":", "punctuation"},
        {"operator", "ddots", "⋱", "punctuation"},
        {"operator", "dots", "…", "punctuation"},
        {"operator", "ldots", "…", "punctuation"},
        {"operator", "vdots", "⋮", "punctuation"},
        {"large", "bigcap", "⋂", ""},
        {"large", "bigcup", "⋃", ""},
        {"large", "bigoplus", "⊕", ""},
        {"large", "bigotimes", "⊗", ""},
        {"large", "bigsqcup", "⊔", ""},
        {"large", "biguplus", "⊎", ""},
        {"large", "bigvee", "⋁", ""},
        {"large", "bigwedge", "⋀", ""},
        {"large", "iiint", "∭", ""},
        {"large", "iint", "∬", ""},
        {"large", "int", "∫", ""},
        {"large", "oint", "∮", ""},
        {"large", "prod", "∏", ""},
        {"large", "sum", "∑", ""},
        {"named", "arccos", "arccos", ""},
        {"named", "arcsin", "arcsin", ""},
        {"named", "arctan", "arctan", ""},
        {"named", "arg", "arg", ""},
        {"named", "cos", "cos", ""},
        {"named", "cot", "cot", ""},
        {"named", "csc", "csc", ""},
        {"named", "deg", "deg", ""},
        {"named", "det", "det", ""},
        {"named", "dim", "dim", ""},
        {"named", "exp", "exp", ""},
        {"named", "gcd", "gcd", ""},
        {"named", "hom", "hom", ""},
        {"named", "inf", "inf", ""},
        {"named", "ker", "ker", ""},
        {"named", "lim", "lim", ""},
        {"named", "ln", "ln", ""},
        {"named", "log", "log", ""},
        {"named", "max", "max", ""},
        {"named", "min", "min", ""},
        {"named", "Pr", "Pr", ""},
        {"named", "sec", "sec", ""},
        {"named", "sin", "sin", ""},
        {"named", "sup", "sup", ""},
        {"named", "tan", "tan", ""},
        {"named", "liminf", "lim inf", ""},
        {"named", "limsup", "lim sup", ""},
        {"font", "mathrm", "", "roman"},
        {"font", "mbox", "", "roman"},
        {"font", "text", "", "roman"},
        {"font", "textrm", "", "roman"},
        {"font", "boldsymbol", "", "bold"},
        {"font", "mathbf", "", "bold"},
        {"font", "mathit", "", "italic"},
        {"font", "textit", "", "italic"},
        {"font", "mathsf", "", "sans_serif"},
        {"font", "mathtt", "", "monospace"},
        {"font", "mathbb", "", "blackboard"},
        {"font", "mathcal", "", "calligraphic"},
        {"font", "mathfrak", "", "fraktur"},
        {"font", "mathscr", "", "script"},
        {"accent", "hat", "", "hat"},
        {"accent", "tilde", "", "tilde"},
        {"accent", "vec", "", "vec"},
        {"accent", "dot", "", "dot"},
        {"accent", "ddot", "", "ddot"},
        {"accent", "bar", "", "bar"},
        {"accent", "acute", "", "acute"},
        {"accent", "grave", "", "grave"},
        {"accent", "breve", "", "breve"},
        {"accent", "check", "", "check"},
        {"accent", "widehat", "", "wide_hat"},
        {"accent", "widetilde", "", "wide_tilde"},
        {"fallback", "{", "{", ""},
        {"fallback", "}", "}", ""},
        {"fallback", "top", "⊤", ""},
        {"fallback", "perp", "⊥", ""},
        {"fallback", "star", "⋆", "binary"},
        {"fallback", "circ", "∘", "binary"},
        {"fallback", "angle", "∠", ""},
        {"fallback", "prime", "′", ""},
        {"fallback", "lceil", "⌈", ""},
        {"fallback", "rceil", "⌉", ""},
        {"fallback", "lVert", "‖", ""},
        {"fallback", "rVert", "‖", ""},
        {"fallback", "square", "□", ""},
        {"fallback", "bullet", "•", "binary"},
        {"fallback", "lfloor", "⌊", ""},
        {"fallback", "rfloor", "⌋", ""},
        {"fallback", "lbrace", "{", ""},
        {"fallback", "rbrace", "}", ""},
        {"fallback", "langle", "⟨", ""},
        {"fallback", "rangle", "⟩", ""},
        {"fallback", "because", "∵", ""},
        {"fallback", "triangle", "△", ""},
        {"fallback", "checkmark", "✓", ""},
        {"fallback", "therefore", "∴", ""},
        {"fallback", "|", "|", ""},
        {"fallback", "lvert", "|", ""},
        {"fallback", "rvert", "|", ""},
    };
    return rows;
}

// The table that knows `name`, checking that no other one does.
std::string table_of(const std::string& name) {
    // Queries all eight lookups rather than stopping at the first hit, so a name known to two
    // tables is reported. The letterlike, accent and fallback lookups come from the parser
    // namespace, the rest from the symbols namespace.
    std::vector<std::string> found;
    if (par::letterlike_symbol(name)) found.push_back("letterlike");
    if (sym::greek_letter(name)) found.push_back("greek");
    if (sym::operator_symbol(name)) found.push_back("operator");
    if (sym::large_operator(name)) found.push_back("large");
    if (sym::named_operator(name)) found.push_back("named");
    if (sym::font_override_command(name)) found.push_back("font");
    if (par::accent_kind(name)) found.push_back("accent");
    if (par::fallback_symbol(name)) found.push_back("fallback");
    // The check does not stop the test: for a name found twice, the failure is recorded and the
    // first table in the query order above is still returned.
    EXPECT_LE(found.size(), 1u) << name;
    // An empty string means no table knows the name, which NamesInNoTable relies on.
    return found.empty() ? "" : found.front();
}

// The tree that the command gives in a formula, for each table.
std::string expected_tree(const SymbolRow& r) {
    // The symbol is written as a quoted JSON string, so rows such as "{", "}" or "|" stay valid
    // JSON once spliced into the literals below. This local also hides the namespace alias of the
    // same name for the rest of the function.
    const std::string sym = Json(r.symbol).dump();
    // The order of these checks matters. A fallback row with an empty extra becomes a plain
    // identifier, while one with "binary" (star, circ, bullet) falls through to the operator
    // branch and takes its kind from extra.
    if (r.table == "letterlike" || r.table == "greek" ||
        (r.table == "fallback" && r.extra.empty())) {
        return R"j({"type":"ident","value":)j" + sym + "}";
    }
    if (r.table == "operator" || r.table == "fallback") {
        return R"j({"type":"operator","symbol":)j" + sym + R"j(,"kind":")j" + r.extra + "\"}";
    }
    // Named operators are prefix operators whose symbol is the row's text. For example, "liminf"
    // expects the symbol "lim inf" with a space.
    if (r.table == "named") return R"j({"type":"operator","kind":"prefix","symbol":)j" + sym + "}";
    // Lower and upper limits are null because the formula has no scripts, and every large operator
    // defaults to display limits.
    if (r.table == "large") {
        return R"j({"type":"big_operator","op":{"kind":"large","symbol":)j" + sym +
               R"j(},"limits":"display_limits","lower":null,"upper":null})j";
    }
    // Font and accent rows are parsed with the group "{x}", so their body is the identifier x.
    if (r.table == "font") {
        // text and mbox give a text node holding the raw group content rather than a font
        // override, even though their row says "roman".
        if (r.name == "text" || r.name == "mbox") return R"j({"type":"text","value":"x"})j";
        return R"j({"type":"font_override","body":{"type":"ident","value":"x"},"font":")j" +
               r.extra + "\"}";
    }
    // Anything not matched above is treated as an accent, whose kind is the row's extra, for
    // example "wide_hat" for widehat.
    return R"j({"type":"accent","body":{"type":"ident","value":"x"},"kind":")j" + r.extra + "\"}";
}

// Checks each row three ways: its name is unique across all rows, exactly its own table knows it,
// and parsing the bare command gives the expected tree. It also checks how many rows each table
// has.
TEST(SymbolTables, EveryRow) {
    std::map<std::string, std::size_t> sizes;
    std::set<std::string> names;
    for (const SymbolRow& r : all_rows()) {
        // Prefixes every failure inside this iteration with the row's table and name.
        SCOPED_TRACE(r.table + " " + r.name);
        ++sizes[r.table];
        // The insert returns false when an earlier row already used the name, even if that row
        // belongs to another table.
        EXPECT_TRUE(names.insert(r.name).second) << "name in two rows";
        EXPECT_EQ(table_of(r.name), r.table);

        // Only fonts and accents take an argument. For example, the row hat gives the formula
        // "\hat{x}", while the fallback "{" gives "\{".
        const bool takes_group = r.table == "font" || r.table == "accent";
        const std::string formula = "\\" + r.name + (takes_group ? "{x}" : "");
        // The parse result is converted to JSON and compared with the expected text after that
        // text is parsed, so the comparison is between values, not between strings.
        const Json actual = dict(ovra_math::parse(formula));
        EXPECT_EQ(actual, Json::parse(expected_tree(r))) << actual.dump();
    }
    // Per-table row counts, so a row dropped from or added to all_rows without a matching change
    // here fails the test.
    const std::map<std::string, std::size_t> expected_sizes = {
        {"letterlike", 10}, {"greek", 40}, {"operator", 48}, {"large", 14},
        {"named", 27},      {"font", 14},  {"accent", 12},   {"fallback", 27},
    };
    EXPECT_EQ(sizes, expected_sizes);
}

// Names close to real commands must be known to no table. These include case changes, extra or
// missing letters, the empty name, names with spaces around them, a name still carrying its
// backslash, and structural commands such as left, frac and quad.
TEST(SymbolTables, NamesInNoTable) {
    const char* const names[] = {
        "Alpha", "Beta",   "omicron", "Epsilon", "PI",     "alph",    "alphaa",  "Sin",
        "sinh",  "lims",   "LEQ",     "Sum",     "summ",   "Mathbf",  "mathbff", "Hat",
        "hatt",  "Lbrace", "",        " alpha",  "alpha ", "\\alpha", "[",       "Vert",
        "vert",  "left",   "right",   "frac",    "quad",
    };
    for (const char* name : names) {
        EXPECT_EQ(table_of(name), "") << name;
    }
    // A subset of those names, parsed as commands, must each give a single error node whose raw
    // text is the command and whose message names it.
    for (const char* name : {"Alpha", "omicron", "alphaa", "Sin", "mathbff", "Lbrace"}) {
        // Copied into a std::string so that "\\" + n concatenates strings instead of adding to a
        // pointer.
        const std::string n = name;
        EXPECT_EQ(
            dict(ovra_math::parse("\\" + n)),
            (Json{{"type", "error"}, {"raw", "\\" + n}, {"message", "unknown command: \\" + n}}))
            << name;
    }
}

}  // namespace

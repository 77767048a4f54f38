// The command tables of the formula language, sorted by name for binary search.
#include <algorithm>

#include "ovra_math/symbols.hpp"

namespace ovra_math {

namespace {

using ovra_ast::AccentKind;
using ovra_ast::MathFont;
using ovra_ast::OperatorKind;
using parser::FallbackSymbol;
using symbols::OperatorSymbol;

// One table entry: a command name, spelled without its backslash, and the value it maps to. The
// tables below differ only in V.
template <class V>
struct Row {
    std::string_view name;
    V value;
};
using SymbolRow = Row<std::string_view>;
using OperatorRow = Row<OperatorSymbol>;
using FontRow = Row<MathFont>;
using AccentRow = Row<AccentKind>;
using FallbackRow = Row<FallbackSymbol>;

// Uses std::string_view's operator<, the same order find searches with. Being constexpr, it lets
// the static_asserts below check each table at build time.
template <class V, std::size_t N>
constexpr bool is_sorted_by_name(const Row<V> (&rows)[N]) {
    return std::is_sorted(std::begin(rows), std::end(rows),
                          [](const Row<V>& a, const Row<V>& b) { return a.name < b.name; });
}

// Binary search over one table. The result is the value of the row whose name equals `name`
// exactly, or nullopt. Lookups are case-sensitive and whole-name: "Alpha" finds nothing in kGreek,
// and "to" never matches "top".
template <class V, std::size_t N>
std::optional<V> find(const Row<V> (&rows)[N], std::string_view name) {
    // Byte order, as the tables are sorted; the first bytes decide most steps of the search
    // without a call to compare the rest.
    const auto it = std::lower_bound(
        std::begin(rows), std::end(rows), name, [](const Row<V>& r, std::string_view n) {
            // When both names are non-empty and their first bytes differ, comparing those bytes as
            // unsigned char gives the same answer as the full comparison, which also orders chars
            // as unsigned. An empty name skips the shortcut, so index 0 is never read from it.
            if (!r.name.empty() && !n.empty() && r.name[0] != n[0])
                return static_cast<unsigned char>(r.name[0]) < static_cast<unsigned char>(n[0]);
            return r.name < n;
        });
    // lower_bound lands on the first row not less than `name`, and only an equal name is a hit. In
    // kNamedOperators both "lim" and "li" land on "lim"; the first is found, the second misses.
    if (it == std::end(rows) || it->name != name) return std::nullopt;
    // The value is returned by copy. For the string_view tables that copy views a string literal,
    // so it stays valid for the whole program.
    return it->value;
}

// Each table is sorted by the bytes of its names, for the binary search above.

constexpr SymbolRow kLetterlike[] = {
    {"aleph", "ℵ"},       // U+2135
    {"ell", "ℓ"},         // U+2113
    {"emptyset", "∅"},    // U+2205
    {"exists", "∃"},      // U+2203
    {"forall", "∀"},      // U+2200
    {"hbar", "ℏ"},        // U+210F
    {"infty", "∞"},       // U+221E
    {"nabla", "∇"},       // U+2207
    {"partial", "∂"},     // U+2202
    {"varnothing", "∅"},  // U+2205
};
// Fails the build if a row is added out of order; otherwise find would miss names without any
// error.
static_assert(is_sorted_by_name(kLetterlike));

// Capitals come first because uppercase ASCII bytes are below lowercase ones, so "Xi" precedes
// "alpha".
constexpr SymbolRow kGreek[] = {
    {"Delta", "Δ"},       // U+0394
    {"Gamma", "Γ"},       // U+0393
    {"Lambda", "Λ"},      // U+039B
    {"Omega", "Ω"},       // U+03A9
    {"Phi", "Φ"},         // U+03A6
    {"Pi", "Π"},          // U+03A0
    {"Psi", "Ψ"},         // U+03A8
    {"Sigma", "Σ"},       // U+03A3
    {"Theta", "Θ"},       // U+0398
    {"Upsilon", "Υ"},     // U+03A5
    {"Xi", "Ξ"},          // U+039E
    {"alpha", "α"},       // U+03B1
    {"beta", "β"},        // U+03B2
    {"chi", "χ"},         // U+03C7
    {"delta", "δ"},       // U+03B4
    {"epsilon", "ε"},     // U+03B5
    {"eta", "η"},         // U+03B7
    {"gamma", "γ"},       // U+03B3
    {"iota", "ι"},        // U+03B9
    {"kappa", "κ"},       // U+03BA
    {"lambda", "λ"},      // U+03BB
    {"mu", "μ"},          // U+03BC
    {"nu", "ν"},          // U+03BD
    {"omega", "ω"},       // U+03C9
    {"phi", "φ"},         // U+03C6
    {"pi", "π"},          // U+03C0
    {"psi", "ψ"},         // U+03C8
    {"rho", "ρ"},         // U+03C1
    {"sigma", "σ"},       // U+03C3
    {"tau", "τ"},         // U+03C4
    {"theta", "θ"},       // U+03B8
    {"upsilon", "υ"},     // U+03C5
    {"varepsilon", "ε"},  // U+03B5
    {"varphi", "φ"},      // U+03C6
    {"varpi", "ϖ"},       // U+03D6
    {"varrho", "ϱ"},      // U+03F1
    {"varsigma", "ς"},    // U+03C2
    {"vartheta", "ϑ"},    // U+03D1
    {"xi", "ξ"},          // U+03BE
    {"zeta", "ζ"},        // U+03B6
};
static_assert(is_sorted_by_name(kGreek));

// Each OperatorSymbol pairs the shown text with the operator's kind. Several names share one
// symbol, e.g. "ge" and "geq", "ne" and "neq", "to" and "rightarrow", "iff" and "Leftrightarrow".
// "Leftarrow" and "Rightarrow" sit before "approx" by the same byte order as in kGreek.
constexpr OperatorRow kOperators[] = {
    {"Leftarrow", {"⇐", OperatorKind::Relation}},       // U+21D0
    {"Leftrightarrow", {"⟺", OperatorKind::Relation}},  // U+27FA
    {"Rightarrow", {"⇒", OperatorKind::Relation}},      // U+21D2
    {"approx", {"≈", OperatorKind::Relation}},          // U+2248
    {"cap", {"∩", OperatorKind::Binary}},               // U+2229
    {"cdot", {"·", OperatorKind::Binary}},              // U+00B7
    {"cdots", {"⋯", OperatorKind::Punctuation}},        // U+22EF
    {"colon", {":", OperatorKind::Punctuation}},
    {"cong", {"≅", OperatorKind::Relation}},            // U+2245
    {"cup", {"∪", OperatorKind::Binary}},               // U+222A
    {"ddots", {"⋱", OperatorKind::Punctuation}},        // U+22F1
    {"div", {"÷", OperatorKind::Binary}},               // U+00F7
    {"dots", {"…", OperatorKind::Punctuation}},         // U+2026
    {"downarrow", {"↓", OperatorKind::Relation}},       // U+2193
    {"equiv", {"≡", OperatorKind::Relation}},           // U+2261
    {"ge", {"≥", OperatorKind::Relation}},              // U+2265
    {"geq", {"≥", OperatorKind::Relation}},             // U+2265
    {"hookleftarrow", {"↩", OperatorKind::Relation}},   // U+21A9
    {"hookrightarrow", {"↪", OperatorKind::Relation}},  // U+21AA
    {"iff", {"⟺", OperatorKind::Relation}},             // U+27FA
    {"implies", {"⟹", OperatorKind::Relation}},         // U+27F9
    {"in", {"∈", OperatorKind::Relation}},              // U+2208
    {"land", {"∧", OperatorKind::Binary}},              // U+2227
    {"ldots", {"…", OperatorKind::Punctuation}},        // U+2026
    {"le", {"≤", OperatorKind::Relation}},              // U+2264
    {"leftarrow", {"←", OperatorKind::Relation}},       // U+2190
    {"leftrightarrow", {"↔", OperatorKind::Relation}},  // U+2194
    {"leq", {"≤", OperatorKind::Relation}},             // U+2264
    {"lnot", {"¬", OperatorKind::Prefix}},              // U+00AC
    {"lor", {"∨", OperatorKind::Binary}},               // U+2228
    {"mapsto", {"↦", OperatorKind::Relation}},          // U+21A6
    {"mp", {"∓", OperatorKind::Binary}},                // U+2213
    {"ne", {"≠", OperatorKind::Relation}},              // U+2260
    {"neg", {"¬", OperatorKind::Prefix}},               // U+00AC
    {"neq", {"≠", OperatorKind::Relation}},             // U+2260
    {"notin", {"∉", OperatorKind::Relation}},           // U+2209
    {"pm", {"±", OperatorKind::Binary}},                // U+00B1
    {"propto", {"∝", OperatorKind::Relation}},          // U+221D
    {"rightarrow", {"→", OperatorKind::Relation}},      // U+2192
    {"sim", {"∼", OperatorKind::Relation}},             // U+223C
    {"subset", {"⊂", OperatorKind::Relation}},          // U+2282
    {"subseteq", {"⊆", OperatorKind::Relation}},        // U+2286
    {"supset", {"⊃", OperatorKind::Relation}},          // U+2283
    {"supseteq", {"⊇", OperatorKind::Relation}},        // U+2287
    {"times", {"×", OperatorKind::Binary}},             // U+00D7
    {"to", {"→", OperatorKind::Relation}},              // U+2192
    {"uparrow", {"↑", OperatorKind::Relation}},         // U+2191
    {"vdots", {"⋮", OperatorKind::Punctuation}},        // U+22EE
};
static_assert(is_sorted_by_name(kOperators));

// "iiint" precedes "iint" because their third bytes are 'i' and 'n', and 'i' is the lower one.
constexpr SymbolRow kLargeOperators[] = {
    {"bigcap", "⋂"},     // U+22C2
    {"bigcup", "⋃"},     // U+22C3
    {"bigoplus", "⊕"},   // U+2295
    {"bigotimes", "⊗"},  // U+2297
    {"bigsqcup", "⊔"},   // U+2294
    {"biguplus", "⊎"},   // U+228E
    {"bigvee", "⋁"},     // U+22C1
    {"bigwedge", "⋀"},   // U+22C0
    {"iiint", "∭"},      // U+222D
    {"iint", "∬"},       // U+222C
    {"int", "∫"},        // U+222B
    {"oint", "∮"},       // U+222E
    {"prod", "∏"},       // U+220F
    {"sum", "∑"},        // U+2211
};
static_assert(is_sorted_by_name(kLargeOperators));

// Each name maps to the text shown for it. That text equals the name except for "liminf" and
// "limsup", which gain a space. "Pr" leads because 'P' is below every lowercase letter.
constexpr SymbolRow kNamedOperators[] = {
    {"Pr", "Pr"},   {"arccos", "arccos"},  {"arcsin", "arcsin"},  {"arctan", "arctan"},
    {"arg", "arg"}, {"cos", "cos"},        {"cot", "cot"},        {"csc", "csc"},
    {"deg", "deg"}, {"det", "det"},        {"dim", "dim"},        {"exp", "exp"},
    {"gcd", "gcd"}, {"hom", "hom"},        {"inf", "inf"},        {"ker", "ker"},
    {"lim", "lim"}, {"liminf", "lim inf"}, {"limsup", "lim sup"}, {"ln", "ln"},
    {"log", "log"}, {"max", "max"},        {"min", "min"},        {"sec", "sec"},
    {"sin", "sin"}, {"sup", "sup"},        {"tan", "tan"},
};
static_assert(is_sorted_by_name(kNamedOperators));

// Several commands share a font: "mathbf" and "boldsymbol" map to Bold; "mathrm", "mbox", "text"
// and "textrm" map to Roman.
constexpr FontRow kFonts[] = {
    {"boldsymbol", MathFont::Bold},  {"mathbb", MathFont::Blackboard},
    {"mathbf", MathFont::Bold},      {"mathcal", MathFont::Calligraphic},
    {"mathfrak", MathFont::Fraktur}, {"mathit", MathFont::Italic},
    {"mathrm", MathFont::Roman},     {"mathscr", MathFont::Script},
    {"mathsf", MathFont::SansSerif}, {"mathtt", MathFont::Monospace},
    {"mbox", MathFont::Roman},       {"text", MathFont::Roman},
    {"textit", MathFont::Italic},    {"textrm", MathFont::Roman},
};
static_assert(is_sorted_by_name(kFonts));

// Each name maps to its own AccentKind; "widehat" and "widetilde" are kinds distinct from "hat"
// and "tilde".
constexpr AccentRow kAccents[] = {
    {"acute", AccentKind::Acute},     {"bar", AccentKind::Bar},
    {"breve", AccentKind::Breve},     {"check", AccentKind::Check},
    {"ddot", AccentKind::Ddot},       {"dot", AccentKind::Dot},
    {"grave", AccentKind::Grave},     {"hat", AccentKind::Hat},
    {"tilde", AccentKind::Tilde},     {"vec", AccentKind::Vec},
    {"widehat", AccentKind::WideHat}, {"widetilde", AccentKind::WideTilde},
};
static_assert(is_sorted_by_name(kAccents));

// The names "{", "|" and "}" are the one-character command names the tokenizer makes from "\{",
// "\|" and "\}". They sort last because those bytes are above every ASCII letter, while "lVert"
// precedes "langle" since 'V' is below 'a'. "lbrace" and "{" map to the same text.
constexpr FallbackRow kFallback[] = {
    {"angle", {"∠", false}},                                // U+2220
    {"because", {"∵", false}},                              // U+2235
    {"bullet", {"•", true}},                                // U+2022
    {"checkmark", {"✓", false}},                            // U+2713
    {"circ", {"∘", true}},                                  // U+2218
    {"lVert", {"‖", false}},                                // U+2016
    {"langle", {"⟨", false}},                               // U+27E8
    {"lbrace", {"{", false}},    {"lceil", {"⌈", false}},   // U+2308
    {"lfloor", {"⌊", false}},                               // U+230A
    {"lvert", {"|", false}},     {"perp", {"⊥", false}},    // U+22A5
    {"prime", {"′", false}},                                // U+2032
    {"rVert", {"‖", false}},                                // U+2016
    {"rangle", {"⟩", false}},                               // U+27E9
    {"rbrace", {"}", false}},    {"rceil", {"⌉", false}},   // U+2309
    {"rfloor", {"⌋", false}},                               // U+230B
    {"rvert", {"|", false}},     {"square", {"□", false}},  // U+25A1
    {"star", {"⋆", true}},                                  // U+22C6
    {"therefore", {"∴", false}},                            // U+2234
    {"top", {"⊤", false}},                                  // U+22A4
    {"triangle", {"△", false}},                             // U+25B3
    {"{", {"{", false}},         {"|", {"|", false}},      {"}", {"}", false}},
};
static_assert(is_sorted_by_name(kFallback));

}  // namespace

namespace symbols {

// Each public lookup binds find to one table; they differ only in the table and the value type
// returned.
std::optional<std::string_view> greek_letter(std::string_view name) { return find(kGreek, name); }
std::optional<OperatorSymbol> operator_symbol(std::string_view name) {
    return find(kOperators, name);
}
std::optional<std::string_view> large_operator(std::string_view name) {
    return find(kLargeOperators, name);
}
std::optional<std::string_view> named_operator(std::string_view name) {
    return find(kNamedOperators, name);
}
std::optional<MathFont> font_override_command(std::string_view name) { return find(kFonts, name); }

}  // namespace symbols

namespace parser {

// These three live in the parser namespace rather than symbols, but search the same kind of sorted
// table.
std::optional<std::string_view> letterlike_symbol(std::string_view name) {
    return find(kLetterlike, name);
}
std::optional<AccentKind> accent_kind(std::string_view name) { return find(kAccents, name); }
std::optional<FallbackSymbol> fallback_symbol(std::string_view name) {
    return find(kFallback, name);
}

}  // namespace parser

}  // namespace ovra_math

// The math tree: the structured form of one formula.
//
// `MathExpr` is a tagged union of 34 kinds held in a std::variant whose alternative index is the
// kind's index (`MathKind`). Each kind is a nested record type named after it (`MathExpr::Frac`,
// `MathExpr::Row`, ...); the two kinds that carry a record of their own are the record types
// themselves (`MathExpr::Operator` is `MathOperator`, `MathExpr::Space` is `MathSpace`).
//
// Trees are owned and move-only. Destroying a tree never recurses: the destructor moves the
// subtree into a heap worklist and tears it down level by level, so arbitrarily deep trees are safe.
//
// Building, e.g. x^2:
//   MathExpr e = MathExpr::Superscript{box(MathExpr::Ident{"x"}), box(MathExpr::Number{"2"})};
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ovra_ast {

// ---------------------------------------------------------------------------------------------
// Enumerations. Each has one table of dictionary names, in value order (`EnumNames<E>::names`).

enum class Delimiter : std::uint8_t {
    Paren,
    Bracket,
    Brace,
    Angle,
    Pipe,
    DoublePipe,
    Floor,
    Ceil,
    None
};
enum class FracStyle : std::uint8_t { Display, Text, Auto };
enum class AccentKind : std::uint8_t {
    Hat,
    Tilde,
    Vec,
    Dot,
    Ddot,
    Bar,
    Acute,
    Grave,
    Breve,
    Check,
    WideHat,
    WideTilde
};
enum class MatrixDelimiters : std::uint8_t { Plain, Paren, Bracket, Brace, Pipe, DoublePipe };
enum class SmashMode : std::uint8_t { Top, Bottom, Both };
enum class MathStyle : std::uint8_t { Display, Text, Script, ScriptScript };
enum class MathFont : std::uint8_t {
    Roman,
    Bold,
    Italic,
    BoldItalic,
    SansSerif,
    Monospace,
    Blackboard,
    Calligraphic,
    Fraktur,
    Script
};
enum class LimitStyle : std::uint8_t { DisplayLimits, Limits, NoLimits };
enum class ColumnAlign : std::uint8_t { Left, Center, Right };
enum class OperatorKind : std::uint8_t { Binary, Relation, Prefix, Postfix, Large, Punctuation };

template <class E>
struct EnumNames;  // specialised below: static constexpr std::array<std::string_view, N> names

template <>
struct EnumNames<Delimiter> {
    static constexpr std::array<std::string_view, 9> names = {
        "paren", "bracket", "brace", "angle", "pipe", "double_pipe", "floor", "ceil", "none"};
};
template <>
struct EnumNames<FracStyle> {
    static constexpr std::array<std::string_view, 3> names = {"display", "text", "auto"};
};
template <>
struct EnumNames<AccentKind> {
    static constexpr std::array<std::string_view, 12> names = {
        "hat",   "tilde", "vec",   "dot",   "ddot",     "bar",
        "acute", "grave", "breve", "check", "wide_hat", "wide_tilde"};
};
template <>
struct EnumNames<MatrixDelimiters> {
    static constexpr std::array<std::string_view, 6> names = {"plain", "paren", "bracket",
                                                              "brace", "pipe",  "double_pipe"};
};
template <>
struct EnumNames<SmashMode> {
    static constexpr std::array<std::string_view, 3> names = {"top", "bottom", "both"};
};
template <>
struct EnumNames<MathStyle> {
    static constexpr std::array<std::string_view, 4> names = {"display", "text", "script",
                                                              "script_script"};
};
template <>
struct EnumNames<MathFont> {
    static constexpr std::array<std::string_view, 10> names = {
        "roman",     "bold",       "italic",       "bold_italic", "sans_serif",
        "monospace", "blackboard", "calligraphic", "fraktur",     "script"};
};
template <>
struct EnumNames<LimitStyle> {
    static constexpr std::array<std::string_view, 3> names = {"display_limits", "limits",
                                                              "no_limits"};
};
template <>
struct EnumNames<ColumnAlign> {
    static constexpr std::array<std::string_view, 3> names = {"left", "center", "right"};
};
template <>
struct EnumNames<OperatorKind> {
    static constexpr std::array<std::string_view, 6> names = {"binary",  "relation", "prefix",
                                                              "postfix", "large",    "punctuation"};
};

// The dictionary name of an enumeration value.
template <class E>
constexpr std::string_view enum_name(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The value whose dictionary name is exactly `name` (case counts, nothing trimmed).
template <class E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Records held directly by kinds.

struct MathOperator {
    std::string symbol;
    OperatorKind kind = OperatorKind::Binary;
};

// The amount of a space: six fixed amounts and one custom amount that carries its text.
struct MathSpace {
    enum Kind : std::uint8_t { Thin, Medium, Thick, Quad, QQuad, NegThin, Custom };
    Kind kind = Thin;
    std::string custom;  // the text of a Custom amount; empty otherwise
};
inline constexpr std::array<std::string_view, 7> kMathSpaceNames = {
    "thin", "medium", "thick", "quad", "q_quad", "neg_thin", "custom"};

// Kinds in their fixed order; the value is the index of the kind's alternative in MathExpr::Data.
enum class MathKind : std::uint8_t {
    Ident,
    Number,
    Operator,
    Text,
    Row,
    Fenced,
    Superscript,
    Subscript,
    Subsuperscript,
    Frac,
    Sqrt,
    Overline,
    Underline,
    Overbrace,
    Underbrace,
    Overset,
    Underset,
    Accent,
    BigOperator,
    Matrix,
    Cases,
    Array,
    Align,
    Gather,
    Space,
    Phantom,
    HPhantom,
    VPhantom,
    Smash,
    StyleOverride,
    FontOverride,
    Color,
    Chem,
    Error
};
inline constexpr std::array<std::string_view, 34> kMathKindNames = {
    "ident",         "number",    "operator",       "text",      "row",      "fenced",
    "superscript",   "subscript", "subsuperscript", "frac",      "sqrt",     "overline",
    "underline",     "overbrace", "underbrace",     "overset",   "underset", "accent",
    "big_operator",  "matrix",    "cases",          "array",     "align",    "gather",
    "space",         "phantom",   "h_phantom",      "v_phantom", "smash",    "style_override",
    "font_override", "color",     "chem",           "error"};

inline constexpr std::string_view math_kind_name(MathKind k) {
    return kMathKindNames[static_cast<std::size_t>(k)];
}
inline constexpr std::optional<MathKind> math_kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kMathKindNames.size(); ++i)
        if (kMathKindNames[i] == name) return static_cast<MathKind>(i);
    return std::nullopt;
}

struct CaseRow;   // defined after MathExpr (holds MathExpr by value)
struct AlignRow;  // likewise

class MathExpr {
public:
    using Box =
        std::unique_ptr<MathExpr>;  // exclusively owned child; empty = absent (optional ones)
    using List = std::vector<MathExpr>;
    using Grid = std::vector<std::vector<MathExpr>>;

    struct Ident {
        std::string value;
    };
    struct Number {
        std::string value;
    };
    using Operator = MathOperator;
    struct Text {
        std::string value;
    };
    struct Row {
        List children;
    };
    struct Fenced {
        Delimiter open = Delimiter::Paren;
        Delimiter close = Delimiter::Paren;
        List body;
    };
    struct Superscript {
        Box base;
        Box script;
    };
    struct Subscript {
        Box base;
        Box script;
    };
    struct Subsuperscript {
        Box base;
        Box sub;
        Box sup;
    };
    struct Frac {
        Box numerator;
        Box denominator;
        FracStyle style = FracStyle::Auto;
    };
    struct Sqrt {
        Box index;
        Box body;
    };  // index optional
    struct Overline {
        Box body;
    };
    struct Underline {
        Box body;
    };
    struct Overbrace {
        Box body;
        Box annotation;
    };  // annotation optional
    struct Underbrace {
        Box body;
        Box annotation;
    };  // annotation optional
    struct Overset {
        Box over;
        Box base;
    };
    struct Underset {
        Box under;
        Box base;
    };
    struct Accent {
        AccentKind kind = AccentKind::Hat;
        Box body;
    };
    struct BigOperator {
        MathOperator op;
        LimitStyle limits = LimitStyle::DisplayLimits;
        Box lower;
        Box upper;
    };  // lower, upper optional
    struct Matrix {
        Grid rows;
        MatrixDelimiters delimiters = MatrixDelimiters::Plain;
    };
    struct Cases {
        std::vector<CaseRow> rows;
    };
    struct Array {
        std::vector<ColumnAlign> columns;
        Grid rows;
    };
    struct Align {
        std::vector<AlignRow> rows;
        bool numbered = false;
    };
    struct Gather {
        List rows;
        bool numbered = false;
    };
    using Space = MathSpace;
    struct Phantom {
        Box body;
    };
    struct HPhantom {
        Box body;
    };
    struct VPhantom {
        Box body;
    };
    struct Smash {
        Box body;
        SmashMode mode = SmashMode::Both;
    };
    struct StyleOverride {
        MathStyle style = MathStyle::Display;
        Box body;
    };
    struct FontOverride {
        MathFont font = MathFont::Roman;
        Box body;
    };
    struct Color {
        std::string color;
        Box body;
    };
    struct Chem {
        std::string value;
    };
    struct Error {
        std::string raw;
        std::string message;
    };

    // Alternatives in kind order: Data::index() == static_cast<size_t>(kind()).
    using Data = std::variant<Ident, Number, Operator, Text, Row, Fenced, Superscript, Subscript,
                              Subsuperscript, Frac, Sqrt, Overline, Underline, Overbrace,
                              Underbrace, Overset, Underset, Accent, BigOperator, Matrix, Cases,
                              Array, Align, Gather, Space, Phantom, HPhantom, VPhantom, Smash,
                              StyleOverride, FontOverride, Color, Chem, Error>;

    Data data;

    // An empty row (the tree of an empty formula).
    MathExpr();
    // Implicit from any kind record: `MathExpr e = MathExpr::Ident{"x"};`
    template <class K>
    requires(!std::is_same_v<std::remove_cvref_t<K>, MathExpr> &&
             std::is_constructible_v<Data, K&&>) MathExpr(K&& kind_record);

    MathExpr(MathExpr&&) noexcept;
    MathExpr& operator=(MathExpr&&) noexcept;
    MathExpr(const MathExpr&) = delete;
    MathExpr& operator=(const MathExpr&) = delete;
    ~MathExpr();  // iterative: never recurses into the subtree

    MathKind kind() const { return static_cast<MathKind>(data.index()); }
    std::string_view kind_name() const { return math_kind_name(kind()); }

    template <class K>
    bool is() const {
        return std::holds_alternative<K>(data);
    }
    template <class K>
    K* get_if() {
        return std::get_if<K>(&data);
    }
    template <class K>
    const K* get_if() const {
        return std::get_if<K>(&data);
    }
    template <class K>
    K& as() {
        return std::get<K>(data);
    }
    template <class K>
    const K& as() const {
        return std::get<K>(data);
    }
};

struct CaseRow {
    MathExpr expr;
    std::optional<MathExpr> condition;
};

struct AlignRow {
    std::vector<MathExpr> cells;
    std::optional<std::string> label;
};

// Defined here, where CaseRow and AlignRow are complete (the variant's members need them).
inline MathExpr::MathExpr() : data(std::in_place_type<Row>) {}
template <class K>
requires(!std::is_same_v<std::remove_cvref_t<K>, MathExpr> &&
         std::is_constructible_v<MathExpr::Data, K&&>) inline MathExpr::MathExpr(K&& kind_record)
    : data(std::forward<K>(kind_record)) {}
inline MathExpr::MathExpr(MathExpr&&) noexcept = default;
inline MathExpr& MathExpr::operator=(MathExpr&&) noexcept = default;

// Moves `e` into an owned child pointer.
inline MathExpr::Box box(MathExpr e) { return std::make_unique<MathExpr>(std::move(e)); }

}  // namespace ovra_ast

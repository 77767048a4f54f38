// The fields of each node record and math kind: its key in the dictionary form, its member and how absence is
// written and read, in declaration order (the order in which the reader reports the first missing
// field). The dictionary writer and reader, and the Python module's direct build and direct read,
// all walk these tables, so each record's fields are written down once; the key order of a written
// object (ascending bytes, "type" among them) is derived here, never listed by hand.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ovra_ast/ast.hpp"
#include "ovra_ast/math.hpp"

namespace ovra_ast::fields {

enum class Presence : std::uint8_t {
    Required,     // always written; a missing key fails the reading
    Optional,     // written only when present; a missing key or null reads as absent
    OmitIfEmpty,  // a string written only when not empty; a missing key reads as empty, null fails
    Nullable,     // always written, null when absent; a missing key or null reads as absent
};

template <class R, class T>
struct Field {
    std::string_view key;
    T R::*member;
    Presence presence = Presence::Required;

    using Type = T;
    constexpr bool required() const { return presence == Presence::Required; }
};
// Spelled out for compilers without deduction for aggregates.
template <class R, class T>
Field(std::string_view, T R::*) -> Field<R, T>;
template <class R, class T>
Field(std::string_view, T R::*, Presence) -> Field<R, T>;

// Of<R>::list: the fields of record R, a tuple of Field<R, ...>. A record that is not a kind of
// its union also has Of<R>::expected, the description of what a reader expects in its place.
template <class R>
struct Of;

constexpr Presence kOpt = Presence::Optional;

// The records around the nodes. The root's "type" is its one value, "root"; its frontmatter is the
// one optional field of the document tree that is written as null.
template <>
struct Of<Point> {
    static constexpr std::string_view expected = "struct Point";
    static constexpr std::tuple list{Field{"line", &Point::line}, Field{"column", &Point::column},
                                     Field{"offset", &Point::offset}};
};
template <>
struct Of<Position> {
    static constexpr std::string_view expected = "struct Position";
    static constexpr std::tuple list{Field{"start", &Position::start},
                                     Field{"end", &Position::end}};
};
template <>
struct Of<Root> {
    static constexpr std::string_view expected = "struct Root";
    static constexpr std::tuple list{
        Field{"type", &Root::type}, Field{"frontmatter", &Root::frontmatter, Presence::Nullable},
        Field{"children", &Root::children}, Field{"position", &Root::position}};
};
template <>
struct Of<CitationKey> {
    static constexpr std::string_view expected = "struct CitationKey";
    static constexpr std::tuple list{Field{"id", &CitationKey::id},
                                     Field{"prefix", &CitationKey::prefix, kOpt},
                                     Field{"locator", &CitationKey::locator, kOpt}};
};
template <>
struct Of<AttributeNode> {
    static constexpr std::string_view expected = "struct AttributeNode";
    static constexpr std::tuple list{Field{"name", &AttributeNode::name},
                                     Field{"value", &AttributeNode::value},
                                     Field{"position", &AttributeNode::position}};
};

// The records of the node kinds.

template <>
struct Of<TextNode> {
    static constexpr std::tuple list{Field{"value", &TextNode::value},
                                     Field{"position", &TextNode::position}};
};
template <>
struct Of<CodeInlineNode> {
    static constexpr std::tuple list{Field{"value", &CodeInlineNode::value},
                                     Field{"lang", &CodeInlineNode::lang, kOpt},
                                     Field{"position", &CodeInlineNode::position}};
};
template <>
struct Of<CodeBlockNode> {
    static constexpr std::tuple list{
        Field{"value", &CodeBlockNode::value},
        Field{"lang", &CodeBlockNode::lang, kOpt},
        Field{"meta", &CodeBlockNode::meta, kOpt},
        Field{"title", &CodeBlockNode::title, kOpt},
        Field{"highlight", &CodeBlockNode::highlight, kOpt},
        Field{"showLineNumbers", &CodeBlockNode::showLineNumbers, kOpt},
        Field{"diff", &CodeBlockNode::diff, kOpt},
        Field{"caption", &CodeBlockNode::caption, kOpt},
        Field{"position", &CodeBlockNode::position}};
};
template <>
struct Of<StandardBlockNode> {
    static constexpr std::tuple list{Field{"depth", &StandardBlockNode::depth, kOpt},
                                     Field{"ordered", &StandardBlockNode::ordered, kOpt},
                                     Field{"checked", &StandardBlockNode::checked, kOpt},
                                     Field{"id", &StandardBlockNode::id, kOpt},
                                     Field{"children", &StandardBlockNode::children},
                                     Field{"position", &StandardBlockNode::position}};
};
template <>
struct Of<LinkNode> {
    static constexpr std::tuple list{
        Field{"url", &LinkNode::url}, Field{"title", &LinkNode::title, kOpt},
        Field{"children", &LinkNode::children}, Field{"position", &LinkNode::position}};
};
template <>
struct Of<ImageNode> {
    static constexpr std::tuple list{
        Field{"url", &ImageNode::url}, Field{"title", &ImageNode::title, kOpt},
        Field{"alt", &ImageNode::alt, kOpt}, Field{"children", &ImageNode::children},
        Field{"position", &ImageNode::position}};
};
template <>
struct Of<FootnoteNode> {
    static constexpr std::tuple list{Field{"label", &FootnoteNode::label},
                                     Field{"children", &FootnoteNode::children},
                                     Field{"position", &FootnoteNode::position}};
};
template <>
struct Of<MathNode> {
    static constexpr std::tuple list{Field{"raw", &MathNode::raw}, Field{"tree", &MathNode::tree},
                                     Field{"position", &MathNode::position}};
};
template <>
struct Of<MathDisplayNode> {
    static constexpr std::tuple list{Field{"raw", &MathDisplayNode::raw},
                                     Field{"tree", &MathDisplayNode::tree},
                                     Field{"label", &MathDisplayNode::label, kOpt},
                                     Field{"position", &MathDisplayNode::position}};
};
template <>
struct Of<CitationNode> {
    static constexpr std::tuple list{Field{"keys", &CitationNode::keys},
                                     Field{"position", &CitationNode::position}};
};
template <>
struct Of<CrossRefNode> {
    static constexpr std::tuple list{Field{"target", &CrossRefNode::target},
                                     Field{"position", &CrossRefNode::position}};
};
template <>
struct Of<ComponentNode> {
    static constexpr std::tuple list{
        Field{"name", &ComponentNode::name},
        Field{"isInline", &ComponentNode::isInline},
        Field{"attributes", &ComponentNode::attributes},
        Field{"children", &ComponentNode::children},
        Field{"rawContent", &ComponentNode::rawContent, Presence::OmitIfEmpty},
        Field{"position", &ComponentNode::position}};
};
template <>
struct Of<VariableNode> {
    static constexpr std::tuple list{Field{"path", &VariableNode::path},
                                     Field{"position", &VariableNode::position}};
};
template <>
struct Of<ErrorNode> {
    static constexpr std::tuple list{Field{"message", &ErrorNode::message},
                                     Field{"rawContent", &ErrorNode::rawContent},
                                     Field{"position", &ErrorNode::position}};
};

// The math kinds, with the records they hold. A math tree writes every field: an absent child as
// null (a table's Optional only says that reading takes a missing key or null as absent), except
// an align row's label, which is left out like the document tree's optional strings. The kind
// "space" has no table: its one key names its amount.
template <>
struct Of<MathOperator> {
    static constexpr std::string_view expected = "struct MathOperator";
    static constexpr std::tuple list{Field{"symbol", &MathOperator::symbol},
                                     Field{"kind", &MathOperator::kind}};
};
template <>
struct Of<CaseRow> {
    static constexpr std::string_view expected = "struct CaseRow";
    static constexpr std::tuple list{Field{"expr", &CaseRow::expr},
                                     Field{"condition", &CaseRow::condition, kOpt}};
};
template <>
struct Of<AlignRow> {
    static constexpr std::string_view expected = "struct AlignRow";
    static constexpr std::tuple list{Field{"cells", &AlignRow::cells},
                                     Field{"label", &AlignRow::label, kOpt}};
};
template <>
struct Of<MathExpr::Ident> {
    static constexpr std::tuple list{Field{"value", &MathExpr::Ident::value}};
};
template <>
struct Of<MathExpr::Number> {
    static constexpr std::tuple list{Field{"value", &MathExpr::Number::value}};
};
template <>
struct Of<MathExpr::Text> {
    static constexpr std::tuple list{Field{"value", &MathExpr::Text::value}};
};
template <>
struct Of<MathExpr::Chem> {
    static constexpr std::tuple list{Field{"value", &MathExpr::Chem::value}};
};
template <>
struct Of<MathExpr::Row> {
    static constexpr std::tuple list{Field{"children", &MathExpr::Row::children}};
};
template <>
struct Of<MathExpr::Fenced> {
    static constexpr std::tuple list{Field{"open", &MathExpr::Fenced::open},
                                     Field{"close", &MathExpr::Fenced::close},
                                     Field{"body", &MathExpr::Fenced::body}};
};
template <>
struct Of<MathExpr::Superscript> {
    static constexpr std::tuple list{Field{"base", &MathExpr::Superscript::base},
                                     Field{"script", &MathExpr::Superscript::script}};
};
template <>
struct Of<MathExpr::Subscript> {
    static constexpr std::tuple list{Field{"base", &MathExpr::Subscript::base},
                                     Field{"script", &MathExpr::Subscript::script}};
};
template <>
struct Of<MathExpr::Subsuperscript> {
    static constexpr std::tuple list{Field{"base", &MathExpr::Subsuperscript::base},
                                     Field{"sub", &MathExpr::Subsuperscript::sub},
                                     Field{"sup", &MathExpr::Subsuperscript::sup}};
};
template <>
struct Of<MathExpr::Frac> {
    static constexpr std::tuple list{Field{"numerator", &MathExpr::Frac::numerator},
                                     Field{"denominator", &MathExpr::Frac::denominator},
                                     Field{"style", &MathExpr::Frac::style}};
};
template <>
struct Of<MathExpr::Sqrt> {
    static constexpr std::tuple list{Field{"index", &MathExpr::Sqrt::index, kOpt},
                                     Field{"body", &MathExpr::Sqrt::body}};
};
template <>
struct Of<MathExpr::Overline> {
    static constexpr std::tuple list{Field{"body", &MathExpr::Overline::body}};
};
template <>
struct Of<MathExpr::Underline> {
    static constexpr std::tuple list{Field{"body", &MathExpr::Underline::body}};
};
template <>
struct Of<MathExpr::Overbrace> {
    static constexpr std::tuple list{Field{"body", &MathExpr::Overbrace::body},
                                     Field{"annotation", &MathExpr::Overbrace::annotation, kOpt}};
};
template <>
struct Of<MathExpr::Underbrace> {
    static constexpr std::tuple list{Field{"body", &MathExpr::Underbrace::body},
                                     Field{"annotation", &MathExpr::Underbrace::annotation, kOpt}};
};
template <>
struct Of<MathExpr::Overset> {
    static constexpr std::tuple list{Field{"over", &MathExpr::Overset::over},
                                     Field{"base", &MathExpr::Overset::base}};
};
template <>
struct Of<MathExpr::Underset> {
    static constexpr std::tuple list{Field{"under", &MathExpr::Underset::under},
                                     Field{"base", &MathExpr::Underset::base}};
};
template <>
struct Of<MathExpr::Accent> {
    static constexpr std::tuple list{Field{"kind", &MathExpr::Accent::kind},
                                     Field{"body", &MathExpr::Accent::body}};
};
template <>
struct Of<MathExpr::BigOperator> {
    static constexpr std::tuple list{Field{"op", &MathExpr::BigOperator::op},
                                     Field{"limits", &MathExpr::BigOperator::limits},
                                     Field{"lower", &MathExpr::BigOperator::lower, kOpt},
                                     Field{"upper", &MathExpr::BigOperator::upper, kOpt}};
};
template <>
struct Of<MathExpr::Matrix> {
    static constexpr std::tuple list{Field{"rows", &MathExpr::Matrix::rows},
                                     Field{"delimiters", &MathExpr::Matrix::delimiters}};
};
template <>
struct Of<MathExpr::Cases> {
    static constexpr std::tuple list{Field{"rows", &MathExpr::Cases::rows}};
};
template <>
struct Of<MathExpr::Array> {
    static constexpr std::tuple list{Field{"columns", &MathExpr::Array::columns},
                                     Field{"rows", &MathExpr::Array::rows}};
};
template <>
struct Of<MathExpr::Align> {
    static constexpr std::tuple list{Field{"rows", &MathExpr::Align::rows},
                                     Field{"numbered", &MathExpr::Align::numbered}};
};
template <>
struct Of<MathExpr::Gather> {
    static constexpr std::tuple list{Field{"rows", &MathExpr::Gather::rows},
                                     Field{"numbered", &MathExpr::Gather::numbered}};
};
template <>
struct Of<MathExpr::Phantom> {
    static constexpr std::tuple list{Field{"body", &MathExpr::Phantom::body}};
};
template <>
struct Of<MathExpr::HPhantom> {
    static constexpr std::tuple list{Field{"body", &MathExpr::HPhantom::body}};
};
template <>
struct Of<MathExpr::VPhantom> {
    static constexpr std::tuple list{Field{"body", &MathExpr::VPhantom::body}};
};
template <>
struct Of<MathExpr::Smash> {
    static constexpr std::tuple list{Field{"body", &MathExpr::Smash::body},
                                     Field{"mode", &MathExpr::Smash::mode}};
};
template <>
struct Of<MathExpr::StyleOverride> {
    static constexpr std::tuple list{Field{"style", &MathExpr::StyleOverride::style},
                                     Field{"body", &MathExpr::StyleOverride::body}};
};
template <>
struct Of<MathExpr::FontOverride> {
    static constexpr std::tuple list{Field{"font", &MathExpr::FontOverride::font},
                                     Field{"body", &MathExpr::FontOverride::body}};
};
template <>
struct Of<MathExpr::Color> {
    static constexpr std::tuple list{Field{"color", &MathExpr::Color::color},
                                     Field{"body", &MathExpr::Color::body}};
};
template <>
struct Of<MathExpr::Error> {
    static constexpr std::tuple list{Field{"raw", &MathExpr::Error::raw},
                                     Field{"message", &MathExpr::Error::message}};
};

template <class R>
inline constexpr std::size_t kCount = std::tuple_size_v<std::remove_const_t<decltype(Of<R>::list)>>;

// Key and whether it is required, per field, in declaration order.
struct KeyRule {
    std::string_view key;
    bool required;
};
template <class R>
inline constexpr std::array<KeyRule, kCount<R>> kKeyRules = std::apply(
    [](const auto&... f) {
        return std::array<KeyRule, kCount<R>>{KeyRule{f.key, f.required()}...};
    },
    Of<R>::list);

// Calls f(field) for every field, in declaration order.
template <class R, class F>
constexpr void for_each(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, Of<R>::list);
}

// f(field) for the field of index i; false when there is none.
template <class R, class F>
constexpr bool with_field(std::size_t i, F&& f) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        bool result = false;
        (void)((i == I ? (result = f(std::get<I>(Of<R>::list)), true) : false) || ...);
        return result;
    }
    (std::make_index_sequence<kCount<R>>{});
}

namespace detail {

// The indexes 0 .. n-1 of `keys`, ordered by ascending bytes of their keys.
template <std::size_t N>
constexpr std::array<std::size_t, N> byte_order(const std::array<std::string_view, N>& keys) {
    std::array<std::size_t, N> order{};
    for (std::size_t i = 0; i < N; ++i) order[i] = i;
    for (std::size_t i = 1; i < N; ++i)
        for (std::size_t j = i; j > 0 && keys[order[j]] < keys[order[j - 1]]; --j)
            std::swap(order[j], order[j - 1]);
    return order;
}

}  // namespace detail

// The fields in the order in which a written object lists its keys (ascending bytes).
template <class R>
inline constexpr std::array<std::size_t, kCount<R>> kKeyOrder = [] {
    std::array<std::string_view, kCount<R>> keys{};
    for (std::size_t i = 0; i < kCount<R>; ++i) keys[i] = kKeyRules<R>[i].key;
    return detail::byte_order(keys);
}();

// The same for a kind of a tagged union, whose object also holds "type": index kCount<R> stands
// for "type".
template <class R>
inline constexpr std::array<std::size_t, kCount<R> + 1> kWrittenOrder = [] {
    std::array<std::string_view, kCount<R> + 1> keys{};
    for (std::size_t i = 0; i < kCount<R>; ++i) keys[i] = kKeyRules<R>[i].key;
    keys[kCount<R>] = "type";
    return detail::byte_order(keys);
}();

// Every kind's record has its field table: a kind added to the kind table with a record of its
// own needs one before anything builds.
#define OVRA_KIND_HAS_TABLE(kind, name, record, ...) \
    static_assert(kCount<record> > 0, "the record of kind " name " has no field table");
OVRA_NODE_KINDS(OVRA_KIND_HAS_TABLE)
#undef OVRA_KIND_HAS_TABLE

// f(std::type_identity<R>{}) for the record type R of kind k.
template <class F>
constexpr decltype(auto) with_record_type(NodeKind k, F&& f) {
    switch (k) {
#define OVRA_KIND_CASE(kind, name, record, ...) \
    case NodeKind::kind: return f(std::type_identity<record>{});
        OVRA_NODE_KINDS(OVRA_KIND_CASE)
#undef OVRA_KIND_CASE
    }
    __builtin_unreachable();  // the cases above are every enumerator there is
}

// A node of kind k made from its record.
template <class R>
Node make_node(NodeKind k, R&& r) {
    return Node(k, std::forward<R>(r));
}

}  // namespace ovra_ast::fields

// The document tree: the value types in which one parsed OVRA document is held.
//
// `Node` is a tagged union of 30 kinds: `Node::kind` (a `NodeKind`) plus a std::variant of the
// 14 record types (the six largest held on the heap; the accessors hide it). Kinds that share a record (sixteen `StandardBlockNode` kinds, two
// `FootnoteNode` kinds) are told apart by `kind` only. Fields are public and set directly; nothing
// enforces invariants. Trees are owned and move-only; destroying a node never recurses without
// bound (deep subtrees are dismantled through a heap worklist), so arbitrarily deep trees are safe.
//
// Building:
//   Node t = TextNode{"hello", pos};                                // unique records convert
//   Node p = Node::block(NodeKind::Paragraph, std::move(kids), pos);
//   Node f(NodeKind::FootnoteReference, FootnoteNode{"1", {}, pos});
//   if (auto* kids = node.children()) ...                           // nullptr for leaf kinds
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ovra_ast/json.hpp"
#include "ovra_ast/math.hpp"

namespace ovra_ast {

struct Point {
    std::uint64_t line = 0;    // from 1; only a line feed ends a line
    std::uint64_t column = 0;  // from 1, in bytes from the line start
    std::uint64_t offset = 0;  // from 0, in bytes from the start of the whole input
    friend bool operator==(const Point&, const Point&) = default;
};

struct Position {
    Point start;
    Point end;  // just after the span's last byte
    friend bool operator==(const Position&, const Position&) = default;
};

// Every node kind, one row each, in the fixed kind order (also the order in which error texts list
// the names): its enumerator, its name, its record, and one column for each walk that enters a set
// of kinds of its own, 1 where that walk enters the kind's children:
//   tree   ovra_ast::walk and collect_text (walk.hpp; the transforms' walk, query_all)
//   slug   auto-slug, looking for headings to give ids (not in definition lists)
//   merge  the parser's passes over a Markdown region's nodes (citation re-read, code languages)
//   check  schema validation (a component's children only when its schema is known)
//   links  the GitHub references transform
// The enumeration, the names, the record of each kind, the sets of the walks, the alternatives of
// the node's variant and which of them hold children all come from this table and the records; a
// record without a field table (fields.hpp) stops the build.
// clang-format off
#define OVRA_NODE_KINDS(X)                                                                         \
    /* kind                  name                      record             tree slug merge check links */ \
    X(Text,                  "text",                   TextNode,            0,   0,   0,    0,    0)  \
    X(CodeInline,            "code_inline",            CodeInlineNode,      0,   0,   0,    0,    0)  \
    X(CodeBlock,             "code_block",             CodeBlockNode,       0,   0,   0,    0,    0)  \
    X(Paragraph,             "paragraph",              StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(Heading,               "heading",                StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(List,                  "list",                   StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(ListItem,              "list_item",              StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(Blockquote,            "blockquote",             StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(ThematicBreak,         "thematic_break",         StandardBlockNode,   1,   1,   0,    1,    1)  \
    X(Html,                  "html",                   StandardBlockNode,   1,   1,   0,    1,    1)  \
    X(Table,                 "table",                  StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(TableRow,              "table_row",              StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(TableCell,             "table_cell",             StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(Link,                  "link",                   LinkNode,            1,   1,   1,    1,    0)  \
    X(Image,                 "image",                  ImageNode,           1,   1,   1,    1,    0)  \
    X(Emphasis,              "emphasis",               StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(Strong,                "strong",                 StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(Strikethrough,         "strikethrough",          StandardBlockNode,   1,   1,   1,    1,    1)  \
    X(DefinitionList,        "definition_list",        StandardBlockNode,   1,   0,   0,    1,    1)  \
    X(DefinitionTerm,        "definition_term",        StandardBlockNode,   1,   0,   0,    1,    1)  \
    X(DefinitionDescription, "definition_description", StandardBlockNode,   1,   0,   0,    1,    1)  \
    X(FootnoteDefinition,    "footnote_definition",    FootnoteNode,        1,   1,   0,    1,    1)  \
    X(FootnoteReference,     "footnote_reference",     FootnoteNode,        0,   0,   0,    0,    0)  \
    X(MathInline,            "math_inline",            MathNode,            0,   0,   0,    0,    0)  \
    X(MathDisplay,           "math_display",           MathDisplayNode,     0,   0,   0,    0,    0)  \
    X(Citation,              "citation",               CitationNode,        0,   0,   0,    0,    0)  \
    X(CrossRef,              "cross_ref",              CrossRefNode,        0,   0,   0,    0,    0)  \
    X(Component,             "component",              ComponentNode,       1,   1,   0,    1,    1)  \
    X(Variable,              "variable",               VariableNode,        0,   0,   0,    0,    0)  \
    X(Error,                 "error",                  ErrorNode,           0,   0,   0,    0,    0)
// clang-format on

enum class NodeKind : std::uint8_t {
#define OVRA_KIND_ENUMERATOR(kind, ...) kind,
    OVRA_NODE_KINDS(OVRA_KIND_ENUMERATOR)
#undef OVRA_KIND_ENUMERATOR
};
inline constexpr auto kNodeKindNames = std::to_array<std::string_view>({
#define OVRA_KIND_NAME(kind, name, ...) name,
    OVRA_NODE_KINDS(OVRA_KIND_NAME)
#undef OVRA_KIND_NAME
});
inline constexpr std::size_t kNodeKindCount = kNodeKindNames.size();
static_assert(kNodeKindCount <= 32, "the kind sets below are masks of 32 bits");

inline constexpr std::string_view node_kind_name(NodeKind k) {
    return kNodeKindNames[static_cast<std::size_t>(k)];
}
// The kind whose name is exactly `name` (case counts, nothing trimmed).
inline constexpr std::optional<NodeKind> node_kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kNodeKindNames.size(); ++i)
        if (kNodeKindNames[i] == name) return static_cast<NodeKind>(i);
    return std::nullopt;
}

// The walks of the table above that enter a set of kinds of their own.
enum class Walk : std::uint8_t { Tree, Slug, Merge, Check, Links };

namespace detail {

constexpr std::uint32_t kind_bit(NodeKind k) {
    return std::uint32_t{1} << static_cast<unsigned>(k);
}
constexpr bool in_mask(std::uint32_t mask, NodeKind k) {
    return ((mask >> static_cast<unsigned>(k)) & 1u) != 0;
}

// The kinds whose children `w` enters, one bit per kind.
constexpr std::uint32_t walk_mask(Walk w) {
    const unsigned column = static_cast<unsigned>(w);
    std::uint32_t mask = 0;
#define OVRA_KIND_WALKS(kind, name, record, tree, slug, merge, check, links) \
    if (std::array<int, 5>{tree, slug, merge, check, links}[column] != 0)    \
        mask |= kind_bit(NodeKind::kind);
    OVRA_NODE_KINDS(OVRA_KIND_WALKS)
#undef OVRA_KIND_WALKS
    return mask;
}
template <Walk W>
inline constexpr std::uint32_t kWalkMask = walk_mask(W);

}  // namespace detail

// True when walk `W` enters the children of kind `k`.
template <Walk W>
inline constexpr bool enters(NodeKind k) {
    return detail::in_mask(detail::kWalkMask<W>, k);
}

struct Node;

struct TextNode {
    std::string value;
    Position position;
};

struct CodeInlineNode {
    std::string value;
    std::optional<std::string> lang;
    Position position;
};

struct CodeBlockNode {
    std::string value;
    std::optional<std::string> lang;
    std::optional<std::string> meta;
    std::optional<std::string> title;
    std::optional<std::vector<std::uint32_t>> highlight;
    std::optional<bool> showLineNumbers;
    std::optional<bool> diff;
    std::optional<std::string> caption;
    Position position;
};

struct StandardBlockNode {
    std::optional<std::uint8_t> depth;
    std::optional<bool> ordered;
    std::optional<bool> checked;
    std::optional<std::string> id;
    std::vector<Node> children;
    Position position;
};

struct LinkNode {
    std::string url;
    std::optional<std::string> title;
    std::vector<Node> children;
    Position position;
};

struct ImageNode {
    std::string url;
    std::optional<std::string> title;
    std::optional<std::string> alt;
    std::vector<Node> children;
    Position position;
};

struct FootnoteNode {
    std::string label;
    std::vector<Node> children;
    Position position;
};

struct MathNode {
    std::string raw;
    MathExpr tree;
    Position position;
};

struct MathDisplayNode {
    std::string raw;
    MathExpr tree;
    std::optional<std::string> label;
    Position position;
};

struct CitationKey {
    std::string id;
    std::optional<std::string> prefix;
    std::optional<std::string> locator;
};

struct CitationNode {
    std::vector<CitationKey> keys;
    Position position;
};

struct CrossRefNode {
    std::string target;
    Position position;
};

struct VariableNode {
    std::string path;
    Position position;
};

// A component attribute value. The alternative index is the variant's number:
// 0 Null, 1 Bool, 2 Number, 3 String, 4 Array, 5 Object, 6 Variable.
// Number holds a JSON number (unsigned for 0 and up, signed for negatives, or a finite double);
// Array holds a JSON array value, Object a JSON object value (owners that take them apart
// without allocating).
struct AttributeValue {
    struct Null {};
    using Bool = bool;
    struct Number {
        Json value;
    };
    using String = std::string;
    struct Array {
        OwnedJson value;
    };
    struct Object {
        OwnedJson value;
    };
    using Variable = VariableNode;
    enum Kind : std::uint8_t {
        NullKind,
        BoolKind,
        NumberKind,
        StringKind,
        ArrayKind,
        ObjectKind,
        VariableKind
    };

    std::variant<Null, Bool, Number, String, Array, Object, Variable> data;

    Kind kind() const { return static_cast<Kind>(data.index()); }
    bool is_null() const { return data.index() == NullKind; }
    const bool* as_bool() const { return std::get_if<Bool>(&data); }
    const Json* as_number() const {
        auto* n = std::get_if<Number>(&data);
        return n ? &n->value : nullptr;
    }
    const std::string* as_string() const { return std::get_if<String>(&data); }
    const Json* as_array() const {
        auto* a = std::get_if<Array>(&data);
        return a ? &*a->value : nullptr;
    }
    const Json* as_object() const {
        auto* o = std::get_if<Object>(&data);
        return o ? &*o->value : nullptr;
    }
    const VariableNode* as_variable() const { return std::get_if<Variable>(&data); }

    static AttributeValue null() { return {Null{}}; }
    static AttributeValue boolean(bool b) { return {b}; }
    static AttributeValue number(Json n) { return {Number{std::move(n)}}; }
    static AttributeValue string(std::string s) { return {std::move(s)}; }
    static AttributeValue array(OwnedJson a) { return {Array{std::move(a)}}; }
    static AttributeValue object(OwnedJson o) { return {Object{std::move(o)}}; }
    static AttributeValue variable(VariableNode v) { return {std::move(v)}; }
};

struct AttributeNode {
    std::string name;
    AttributeValue value;
    Position position;
};

struct ComponentNode {
    std::string name;
    bool isInline = false;
    std::vector<AttributeNode> attributes;
    std::vector<Node> children;
    std::string rawContent;  // empty for a self-closing tag
    Position position;
};

struct ErrorNode {
    std::string message;
    std::string rawContent;
    Position position;
};

namespace detail {

// The kinds whose record is R, one bit per kind.
template <class R>
constexpr std::uint32_t record_mask() {
    std::uint32_t mask = 0;
#define OVRA_KIND_RECORD(kind, name, record, ...) \
    if (std::is_same_v<record, R>) mask |= kind_bit(NodeKind::kind);
    OVRA_NODE_KINDS(OVRA_KIND_RECORD)
#undef OVRA_KIND_RECORD
    return mask;
}
template <class R>
inline constexpr std::uint32_t kRecordMask = record_mask<R>();

// A record holds children when it has a member `children` that is a list of nodes. Whether a
// kind has children, whether its node's `children()` finds them, which alternatives of the node's
// variant the teardown looks into: all of it is read from the records through this one test.
template <class R>
concept NamesChildren = requires {
    &R::children;
};
template <class R>
concept HasChildren = NamesChildren<R> && std::is_same_v<decltype(R::children), std::vector<Node>>;

// The kinds whose record holds a `children` list.
constexpr std::uint32_t children_mask() {
    std::uint32_t mask = 0;
#define OVRA_KIND_CHILDREN(kind, name, record, ...) \
    if (HasChildren<record>) mask |= kind_bit(NodeKind::kind);
    OVRA_NODE_KINDS(OVRA_KIND_CHILDREN)
#undef OVRA_KIND_CHILDREN
    return mask;
}
inline constexpr std::uint32_t kChildrenMask = children_mask();

// A list of `children` that no walk and no teardown would find is a fault of the record, and a
// walk that enters a kind without children is a fault of the table: both stop the build.
#define OVRA_KIND_CHECK_CHILDREN(kind, name, record, tree, slug, merge, check, links)         \
    static_assert(!NamesChildren<record> || HasChildren<record>,                              \
                  "the record of kind " name " names children that are not a list of nodes"); \
    static_assert(HasChildren<record> || (tree | slug | merge | check | links) == 0,          \
                  "a walk enters kind " name ", whose record holds no children");
OVRA_NODE_KINDS(OVRA_KIND_CHECK_CHILDREN)
#undef OVRA_KIND_CHECK_CHILDREN

}  // namespace detail

// True for the sixteen kinds whose record is StandardBlockNode.
inline constexpr bool is_standard_block_kind(NodeKind k) {
    return detail::in_mask(detail::kRecordMask<StandardBlockNode>, k);
}
inline constexpr bool is_footnote_kind(NodeKind k) {
    return detail::in_mask(detail::kRecordMask<FootnoteNode>, k);
}
// True for the twenty-one kinds that hold a `children` list.
inline constexpr bool kind_has_children(NodeKind k) {
    return detail::in_mask(detail::kChildrenMask, k);
}

namespace detail {

// One record on the heap. The records of the rarer kinds are several times the size of a text
// node; holding them here keeps every node small, so the vectors of nodes that make up a tree
// move and scan less memory. A moved-from box is empty; Node's accessors hide that.
template <class R>
class Boxed {
public:
    explicit Boxed(R&& r) : p_(std::make_unique<R>(std::move(r))) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(Boxed&&) noexcept = default;
    R* get() const noexcept { return p_.get(); }
    // The record, made afresh (default values) when the box was moved from.
    R& ensure() {
        if (!p_) p_ = std::make_unique<R>();
        return *p_;
    }

private:
    std::unique_ptr<R> p_;
};

// A node is 128 bytes: its variant's storage, then the variant's index and the kind in the tail.
// A record larger than that storage lives in a box, so the records that are boxed follow from
// their sizes and never from a list.
inline constexpr std::size_t kInlineRecordBytes = 120;
template <class R>
inline constexpr bool kBoxed = sizeof(R) > kInlineRecordBytes;
// What `Node::data` holds for record type R.
template <class R>
using Stored = std::conditional_t<kBoxed<R>, Boxed<R>, R>;

template <class S>
inline constexpr bool kIsBox = false;
template <class R>
inline constexpr bool kIsBox<Boxed<R>> = true;

// The distinct records of the kind table, in the order of their first kind.
template <class... R>
struct Records {};
template <class List, class... R>
struct Distinct {
    using type = List;
};
template <class... Seen, class R, class... Rest>
struct Distinct<Records<Seen...>, R, Rest...>
    : Distinct<std::conditional_t<(std::is_same_v<Seen, R> || ...), Records<Seen...>,
                                  Records<Seen..., R>>,
               Rest...> {};
#define OVRA_KIND_RECORD_TYPE(kind, name, record, ...) , record
using KindRecords = Distinct<Records<> OVRA_NODE_KINDS(OVRA_KIND_RECORD_TYPE)>::type;
#undef OVRA_KIND_RECORD_TYPE

template <class List>
struct DataOf;
template <class... R>
struct DataOf<Records<R...>> {
    using type = std::variant<Stored<R>...>;
    // Alternatives that hold a children list, one bit per alternative index.
    static constexpr unsigned children_indexes() {
        constexpr std::array<bool, sizeof...(R)> holds{HasChildren<R>...};
        unsigned bits = 0;
        for (std::size_t i = 0; i < holds.size(); ++i)
            if (holds[i]) bits |= 1u << i;
        return bits;
    }
};
using NodeData = DataOf<KindRecords>::type;
static_assert(std::variant_size_v<NodeData> <= 32, "the alternatives below are masks of 32 bits");
inline constexpr unsigned kChildrenIndexes = DataOf<KindRecords>::children_indexes();

// A record that stands for exactly one kind: a node converts from it.
template <class R>
concept UniqueRecord = std::has_single_bit(kRecordMask<R>);
template <class R>
concept KindRecord = (kRecordMask<R> != 0);
template <UniqueRecord R>
inline constexpr NodeKind kKindOf = static_cast<NodeKind>(std::countr_zero(kRecordMask<R>));

// The record of a moved-from boxed node, as read through a const node.
template <class R>
const R& empty_record() {
    static const R r{};
    return r;
}

}  // namespace detail

struct Node {
    // Alternatives of `data`; their order is an implementation detail, `kind` is the tag. The
    // larger records are boxed (see detail::Boxed): use the accessors below, which hand out the
    // records themselves, or `visit`.
    using Data = detail::NodeData;

    // Kind constants under the node's own scope: Node::Paragraph == NodeKind::Paragraph.
#define OVRA_KIND_CONSTANT(kind, ...) static constexpr NodeKind kind = NodeKind::kind;
    OVRA_NODE_KINDS(OVRA_KIND_CONSTANT)
#undef OVRA_KIND_CONSTANT

    // `kind` follows `data` so that it can sit in the variant's tail padding.
    [[no_unique_address]] Data data;
    NodeKind kind = NodeKind::Text;

    Node() = default;  // an empty text node
    // A kind with a record of its own converts from it: Node t = TextNode{...}.
    template <detail::UniqueRecord R>
    Node(R r)
        : data(std::in_place_type<detail::Stored<R>>, std::move(r)), kind(detail::kKindOf<R>) {}
    // Any record with one of its kinds, which `k` must be.
    template <detail::KindRecord R>
    Node(NodeKind k, R r) : data(std::in_place_type<detail::Stored<R>>, std::move(r)), kind(k) {}

    Node(Node&&) noexcept = default;
    Node& operator=(Node&&) noexcept = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Never recurses without bound into the subtree, however deep (see tree.cpp).
    ~Node() {
        if (may_have_children()) release_children();
    }

    // A StandardBlockNode kind with only children and a position.
    static Node block(NodeKind k, std::vector<Node> children, Position position) {
        StandardBlockNode r;
        r.children = std::move(children);
        r.position = position;
        return Node(k, std::move(r));
    }
    static Node text(std::string value, Position position) {
        return Node(TextNode{std::move(value), position});
    }

    std::string_view kind_name() const { return node_kind_name(kind); }

    template <class R>
    bool holds() const {
        return std::holds_alternative<detail::Stored<R>>(data);
    }
    template <class R>
    R* get_if() {
        auto* s = std::get_if<detail::Stored<R>>(&data);
        if constexpr (detail::kBoxed<R>)
            return s ? &s->ensure() : nullptr;
        else
            return s;
    }
    template <class R>
    const R* get_if() const {
        auto* s = std::get_if<detail::Stored<R>>(&data);
        if constexpr (detail::kBoxed<R>)
            return s ? unbox(*s) : nullptr;
        else
            return s;
    }
    template <class R>
    R& as() {
        if constexpr (detail::kBoxed<R>)
            return std::get<detail::Boxed<R>>(data).ensure();
        else
            return std::get<R>(data);
    }
    template <class R>
    const R& as() const {
        if constexpr (detail::kBoxed<R>)
            return *unbox(std::get<detail::Boxed<R>>(data));
        else
            return std::get<R>(data);
    }

    // Calls `f` with the node's record (boxed records unboxed).
    template <class F>
    decltype(auto) visit(F&& f) {
        return std::visit(
            [&f](auto& s) -> decltype(auto) {
                if constexpr (detail::kIsBox<std::remove_cvref_t<decltype(s)>>)
                    return f(s.ensure());
                else
                    return f(s);
            },
            data);
    }
    template <class F>
    decltype(auto) visit(F&& f) const {
        return std::visit(
            [&f](const auto& s) -> decltype(auto) {
                if constexpr (detail::kIsBox<std::remove_cvref_t<decltype(s)>>)
                    return f(*unbox(s));
                else
                    return f(s);
            },
            data);
    }

    // The children list of the twenty-one kinds that hold one; nullptr for the leaf kinds.
    std::vector<Node>* children() { return may_have_children() ? children_slow() : nullptr; }
    const std::vector<Node>* children() const {
        return may_have_children() ? children_slow() : nullptr;
    }
    // Every record has a position.
    Position& position();
    const Position& position() const;

private:
    template <class R>
    static const R* unbox(const detail::Boxed<R>& b) {
        const R* r = b.get();
        return r ? r : &detail::empty_record<R>();
    }
    bool may_have_children() const noexcept {
        const std::size_t i = data.index();
        return i < 32 && ((detail::kChildrenIndexes >> i) & 1u) != 0;
    }
    std::vector<Node>* children_slow();
    const std::vector<Node>* children_slow() const;
    void release_children() noexcept;
};

struct Root {
    enum class RootType : std::uint8_t { Root };
    RootType type = RootType::Root;
    OptionalJson frontmatter;
    std::vector<Node> children;
    Position position;
};
using RootType = Root::RootType;

}  // namespace ovra_ast

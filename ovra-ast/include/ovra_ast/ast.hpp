// The document tree: the value types in which one parsed OVRA document is held.
//
// `Node` is a tagged union of 30 kinds: `Node::kind` (a `NodeKind`) plus a std::variant of the
// 14 record types. Kinds that share a record (sixteen `StandardBlockNode` kinds, two
// `FootnoteNode` kinds) are told apart by `kind` only. Fields are public and set directly; nothing
// enforces invariants. Trees are owned and move-only; destroying a node never recurses (the
// destructor dismantles the subtree through a heap worklist), so arbitrarily deep trees are safe.
//
// Building:
//   Node t = TextNode{"hello", pos};                                // unique records convert
//   Node p = Node::block(NodeKind::Paragraph, std::move(kids), pos);
//   Node f(NodeKind::FootnoteReference, FootnoteNode{"1", {}, pos});
//   if (auto* kids = node.children()) ...                           // nullptr for leaf kinds
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Kinds in their fixed order (also the order in which error texts list the names).
enum class NodeKind : std::uint8_t {
  Text, CodeInline, CodeBlock, Paragraph, Heading, List, ListItem, Blockquote, ThematicBreak, Html,
  Table, TableRow, TableCell, Link, Image, Emphasis, Strong, Strikethrough, DefinitionList,
  DefinitionTerm, DefinitionDescription, FootnoteDefinition, FootnoteReference, MathInline,
  MathDisplay, Citation, CrossRef, Component, Variable, Error
};
inline constexpr std::size_t kNodeKindCount = 30;
inline constexpr std::array<std::string_view, kNodeKindCount> kNodeKindNames = {
    "text", "code_inline", "code_block", "paragraph", "heading", "list", "list_item", "blockquote",
    "thematic_break", "html", "table", "table_row", "table_cell", "link", "image", "emphasis",
    "strong", "strikethrough", "definition_list", "definition_term", "definition_description",
    "footnote_definition", "footnote_reference", "math_inline", "math_display", "citation",
    "cross_ref", "component", "variable", "error"};

inline constexpr std::string_view node_kind_name(NodeKind k) {
  return kNodeKindNames[static_cast<std::size_t>(k)];
}
// The kind whose name is exactly `name` (case counts, nothing trimmed).
inline constexpr std::optional<NodeKind> node_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNodeKindNames.size(); ++i)
    if (kNodeKindNames[i] == name) return static_cast<NodeKind>(i);
  return std::nullopt;
}

// True for the sixteen kinds whose record is StandardBlockNode.
inline constexpr bool is_standard_block_kind(NodeKind k) {
  switch (k) {
    case NodeKind::Paragraph: case NodeKind::Heading: case NodeKind::List: case NodeKind::ListItem:
    case NodeKind::Blockquote: case NodeKind::ThematicBreak: case NodeKind::Html:
    case NodeKind::Table: case NodeKind::TableRow: case NodeKind::TableCell:
    case NodeKind::Emphasis: case NodeKind::Strong: case NodeKind::Strikethrough:
    case NodeKind::DefinitionList: case NodeKind::DefinitionTerm:
    case NodeKind::DefinitionDescription:
      return true;
    default:
      return false;
  }
}
inline constexpr bool is_footnote_kind(NodeKind k) {
  return k == NodeKind::FootnoteDefinition || k == NodeKind::FootnoteReference;
}
// True for the twenty-one kinds that hold a `children` list.
inline constexpr bool kind_has_children(NodeKind k) {
  return is_standard_block_kind(k) || is_footnote_kind(k) || k == NodeKind::Link ||
         k == NodeKind::Image || k == NodeKind::Component;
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
// Array holds a JSON array value, Object a JSON object value.
struct AttributeValue {
  struct Null {};
  using Bool = bool;
  struct Number { Json value; };
  using String = std::string;
  struct Array { Json value; };
  struct Object { Json value; };
  using Variable = VariableNode;
  enum Kind : std::uint8_t { NullKind, BoolKind, NumberKind, StringKind, ArrayKind, ObjectKind, VariableKind };

  std::variant<Null, Bool, Number, String, Array, Object, Variable> data;

  Kind kind() const { return static_cast<Kind>(data.index()); }
  bool is_null() const { return data.index() == NullKind; }
  const bool* as_bool() const { return std::get_if<Bool>(&data); }
  const Json* as_number() const { auto* n = std::get_if<Number>(&data); return n ? &n->value : nullptr; }
  const std::string* as_string() const { return std::get_if<String>(&data); }
  const Json* as_array() const { auto* a = std::get_if<Array>(&data); return a ? &a->value : nullptr; }
  const Json* as_object() const { auto* o = std::get_if<Object>(&data); return o ? &o->value : nullptr; }
  const VariableNode* as_variable() const { return std::get_if<Variable>(&data); }

  static AttributeValue null() { return {Null{}}; }
  static AttributeValue boolean(bool b) { return {b}; }
  static AttributeValue number(Json n) { return {Number{std::move(n)}}; }
  static AttributeValue string(std::string s) { return {std::move(s)}; }
  static AttributeValue array(Json a) { return {Array{std::move(a)}}; }
  static AttributeValue object(Json o) { return {Object{std::move(o)}}; }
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

struct Node {
  // Alternatives of `data`; their order is an implementation detail, `kind` is the tag.
  using Data = std::variant<TextNode, CodeInlineNode, CodeBlockNode, StandardBlockNode, LinkNode,
                            ImageNode, FootnoteNode, MathNode, MathDisplayNode, CitationNode,
                            CrossRefNode, ComponentNode, VariableNode, ErrorNode>;

  // Kind constants under the node's own scope: Node::Paragraph == NodeKind::Paragraph.
  static constexpr NodeKind Text = NodeKind::Text, CodeInline = NodeKind::CodeInline,
      CodeBlock = NodeKind::CodeBlock, Paragraph = NodeKind::Paragraph, Heading = NodeKind::Heading,
      List = NodeKind::List, ListItem = NodeKind::ListItem, Blockquote = NodeKind::Blockquote,
      ThematicBreak = NodeKind::ThematicBreak, Html = NodeKind::Html, Table = NodeKind::Table,
      TableRow = NodeKind::TableRow, TableCell = NodeKind::TableCell, Link = NodeKind::Link,
      Image = NodeKind::Image, Emphasis = NodeKind::Emphasis, Strong = NodeKind::Strong,
      Strikethrough = NodeKind::Strikethrough, DefinitionList = NodeKind::DefinitionList,
      DefinitionTerm = NodeKind::DefinitionTerm,
      DefinitionDescription = NodeKind::DefinitionDescription,
      FootnoteDefinition = NodeKind::FootnoteDefinition,
      FootnoteReference = NodeKind::FootnoteReference, MathInline = NodeKind::MathInline,
      MathDisplay = NodeKind::MathDisplay, Citation = NodeKind::Citation,
      CrossRef = NodeKind::CrossRef, Component = NodeKind::Component, Variable = NodeKind::Variable,
      Error = NodeKind::Error;

  NodeKind kind = NodeKind::Text;
  Data data;

  Node() = default;  // an empty text node
  // Kinds with a record of their own.
  Node(TextNode r) : kind(NodeKind::Text), data(std::move(r)) {}
  Node(CodeInlineNode r) : kind(NodeKind::CodeInline), data(std::move(r)) {}
  Node(CodeBlockNode r) : kind(NodeKind::CodeBlock), data(std::move(r)) {}
  Node(LinkNode r) : kind(NodeKind::Link), data(std::move(r)) {}
  Node(ImageNode r) : kind(NodeKind::Image), data(std::move(r)) {}
  Node(MathNode r) : kind(NodeKind::MathInline), data(std::move(r)) {}
  Node(MathDisplayNode r) : kind(NodeKind::MathDisplay), data(std::move(r)) {}
  Node(CitationNode r) : kind(NodeKind::Citation), data(std::move(r)) {}
  Node(CrossRefNode r) : kind(NodeKind::CrossRef), data(std::move(r)) {}
  Node(ComponentNode r) : kind(NodeKind::Component), data(std::move(r)) {}
  Node(VariableNode r) : kind(NodeKind::Variable), data(std::move(r)) {}
  Node(ErrorNode r) : kind(NodeKind::Error), data(std::move(r)) {}
  // Shared records: `k` must be one of the record's kinds.
  Node(NodeKind k, StandardBlockNode r) : kind(k), data(std::move(r)) {}
  Node(NodeKind k, FootnoteNode r) : kind(k), data(std::move(r)) {}

  Node(Node&&) noexcept = default;
  Node& operator=(Node&&) noexcept = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();  // iterative: never recurses into the subtree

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

  template <class R> bool holds() const { return std::holds_alternative<R>(data); }
  template <class R> R* get_if() { return std::get_if<R>(&data); }
  template <class R> const R* get_if() const { return std::get_if<R>(&data); }
  template <class R> R& as() { return std::get<R>(data); }
  template <class R> const R& as() const { return std::get<R>(data); }

  // The children list of the twenty-one kinds that hold one; nullptr for the leaf kinds.
  std::vector<Node>* children();
  const std::vector<Node>* children() const;
  // Every record has a position.
  Position& position();
  const Position& position() const;
};

struct Root {
  enum class RootType : std::uint8_t { Root };
  RootType type = RootType::Root;
  std::optional<Json> frontmatter;
  std::vector<Node> children;
  Position position;
};
using RootType = Root::RootType;

}  // namespace ovra_ast

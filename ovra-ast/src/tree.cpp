// Ownership plumbing of the two trees: accessors and the non-recursive destructors.
#include <iterator>
#include <type_traits>

#include "ovra_ast/ast.hpp"
#include "ovra_ast/math.hpp"

namespace ovra_ast {

namespace {

template <class R>
concept HasChildren = requires(R& r) { r.children; } && std::is_same_v<decltype(R::children), std::vector<Node>>;

}  // namespace

std::vector<Node>* Node::children() {
  return std::visit(
      [](auto& r) -> std::vector<Node>* {
        if constexpr (HasChildren<std::remove_cvref_t<decltype(r)>>) return &r.children;
        else return nullptr;
      },
      data);
}

const std::vector<Node>* Node::children() const {
  return const_cast<Node*>(this)->children();
}

Position& Node::position() {
  return std::visit([](auto& r) -> Position& { return r.position; }, data);
}

const Position& Node::position() const {
  return const_cast<Node*>(this)->position();
}

// A deep tree would make the implicit destructor recurse once per level. Instead, when any child
// has children of its own, the whole subtree is moved into a worklist and dismantled one node at
// a time; each node is destroyed only after its children were moved out, so no destructor nests.
Node::~Node() {
  std::vector<Node>* kids = children();
  if (kids == nullptr || kids->empty()) return;
  bool deep = false;
  for (const Node& c : *kids) {
    const std::vector<Node>* g = c.children();
    if (g != nullptr && !g->empty()) {
      deep = true;
      break;
    }
  }
  if (!deep) return;
  std::vector<Node> work = std::move(*kids);
  kids->clear();
  while (!work.empty()) {
    Node n = std::move(work.back());
    work.pop_back();
    if (std::vector<Node>* c = n.children(); c != nullptr && !c->empty()) {
      work.insert(work.end(), std::make_move_iterator(c->begin()), std::make_move_iterator(c->end()));
      c->clear();
    }
  }
}

namespace {

void take_box(MathExpr::Box& b, std::vector<MathExpr>& out) {
  if (b) {
    out.push_back(std::move(*b));
    b.reset();
  }
}

void take_list(std::vector<MathExpr>& list, std::vector<MathExpr>& out) {
  if (list.empty()) return;
  out.insert(out.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  list.clear();
}

void take_grid(std::vector<std::vector<MathExpr>>& grid, std::vector<MathExpr>& out) {
  for (auto& row : grid) take_list(row, out);
  grid.clear();
}

}  // namespace

void take_math_children(MathExpr& e, std::vector<MathExpr>& out) {
  using M = MathExpr;
  std::visit(
      [&out](auto& k) {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<K, M::Row>) {
          take_list(k.children, out);
        } else if constexpr (std::is_same_v<K, M::Fenced>) {
          take_list(k.body, out);
        } else if constexpr (std::is_same_v<K, M::Superscript> || std::is_same_v<K, M::Subscript>) {
          take_box(k.base, out);
          take_box(k.script, out);
        } else if constexpr (std::is_same_v<K, M::Subsuperscript>) {
          take_box(k.base, out);
          take_box(k.sub, out);
          take_box(k.sup, out);
        } else if constexpr (std::is_same_v<K, M::Frac>) {
          take_box(k.numerator, out);
          take_box(k.denominator, out);
        } else if constexpr (std::is_same_v<K, M::Sqrt>) {
          take_box(k.index, out);
          take_box(k.body, out);
        } else if constexpr (std::is_same_v<K, M::Overbrace> || std::is_same_v<K, M::Underbrace>) {
          take_box(k.body, out);
          take_box(k.annotation, out);
        } else if constexpr (std::is_same_v<K, M::Overset>) {
          take_box(k.over, out);
          take_box(k.base, out);
        } else if constexpr (std::is_same_v<K, M::Underset>) {
          take_box(k.under, out);
          take_box(k.base, out);
        } else if constexpr (std::is_same_v<K, M::BigOperator>) {
          take_box(k.lower, out);
          take_box(k.upper, out);
        } else if constexpr (std::is_same_v<K, M::Matrix> || std::is_same_v<K, M::Array>) {
          take_grid(k.rows, out);
        } else if constexpr (std::is_same_v<K, M::Cases>) {
          for (CaseRow& r : k.rows) {
            out.push_back(std::move(r.expr));
            if (r.condition) {
              out.push_back(std::move(*r.condition));
              r.condition.reset();
            }
          }
          k.rows.clear();
        } else if constexpr (std::is_same_v<K, M::Align>) {
          for (AlignRow& r : k.rows) take_list(r.cells, out);
          k.rows.clear();
        } else if constexpr (std::is_same_v<K, M::Gather>) {
          take_list(k.rows, out);
        } else if constexpr (requires { k.body; }) {
          // Overline, Underline, Accent, Phantom, HPhantom, VPhantom, Smash, StyleOverride,
          // FontOverride, Color.
          take_box(k.body, out);
        }
        // Leaves: Ident, Number, Operator, Text, Space, Chem, Error.
      },
      e.data);
}

// Same idea as Node::~Node: the subtree is dismantled through a worklist. Nodes popped from the
// worklist have had their children moved out before they die, so their destructors do nothing deep.
MathExpr::~MathExpr() {
  switch (kind()) {
    case MathKind::Ident: case MathKind::Number: case MathKind::Operator: case MathKind::Text:
    case MathKind::Space: case MathKind::Chem: case MathKind::Error:
      return;
    default:
      break;
  }
  std::vector<MathExpr> work;
  take_math_children(*this, work);
  while (!work.empty()) {
    MathExpr e = std::move(work.back());
    work.pop_back();
    take_math_children(e, work);
  }
}

}  // namespace ovra_ast

// Ownership plumbing of the two trees: accessors and the non-recursive destructors.
#include <iterator>
#include <type_traits>

#include "ovra_ast/ast.hpp"
#include "ovra_ast/math.hpp"

namespace ovra_ast {

// Two nodes of ordinary text per 256 bytes: the large records are boxed to keep it so.
static_assert(sizeof(Node) <= 128);

namespace {

template <class R>
concept HasChildren = requires(R& r) { r.children; } && std::is_same_v<decltype(R::children), std::vector<Node>>;

// The children of `n` without making a fresh record for a moved-from box (nullptr then).
std::vector<Node>* existing_children(Node& n) noexcept {
  return std::visit(
      [](auto& s) -> std::vector<Node>* {
        using S = std::remove_cvref_t<decltype(s)>;
        if constexpr (detail::kIsBox<S>) {
          using R = std::remove_pointer_t<decltype(s.get())>;
          if constexpr (HasChildren<R>) return s.get() ? &s.get()->children : nullptr;
          else return nullptr;
        } else if constexpr (HasChildren<S>) {
          return &s.children;
        } else {
          return nullptr;
        }
      },
      n.data);
}

const std::vector<Node> kNoChildren;

}  // namespace

std::vector<Node>* Node::children_slow() {
  return visit([](auto& r) -> std::vector<Node>* {
    if constexpr (HasChildren<std::remove_cvref_t<decltype(r)>>) return &r.children;
    else return nullptr;
  });
}

const std::vector<Node>* Node::children_slow() const {
  // A moved-from box reads as an empty list, as a moved-from record's list would.
  std::vector<Node>* kids = existing_children(const_cast<Node&>(*this));
  if (kids != nullptr || !may_have_children()) return kids;
  return &kNoChildren;
}

Position& Node::position() {
  return visit([](auto& r) -> Position& { return r.position; });
}

const Position& Node::position() const {
  return visit([](const auto& r) -> const Position& { return r.position; });
}

namespace {

// Levels that the teardown below descends on the machine stack before it switches to a worklist.
constexpr int kTeardownDepth = 64;

// Destroys every grandchild of `kids`' subtrees, leaving each node of `kids` without children.
// The nodes themselves are left for their owner to destroy, which is then cheap.
void dismantle(std::vector<Node>& kids, int depth) noexcept {
  for (Node& c : kids) {
    std::vector<Node>* g = existing_children(c);
    if (g == nullptr || g->empty()) continue;
    if (depth > 0) {
      dismantle(*g, depth - 1);
      g->clear();
      continue;
    }
    // Deeper than the stack should go: the subtree moves into a worklist and is taken apart one
    // node at a time; each node dies only after its children were moved out, so no destructor
    // nests.
    std::vector<Node> work = std::move(*g);
    g->clear();
    while (!work.empty()) {
      Node n = std::move(work.back());
      work.pop_back();
      if (std::vector<Node>* w = existing_children(n); w != nullptr && !w->empty()) {
        work.insert(work.end(), std::make_move_iterator(w->begin()), std::make_move_iterator(w->end()));
        w->clear();
      }
    }
  }
}

}  // namespace

// The implicit destructor would recurse once per level of the tree. Here the subtree is taken
// apart bottom-up before the members die, to a bounded depth on the stack and through a heap
// worklist below that; most documents are far shallower than the bound and never allocate.
void Node::release_children() noexcept {
  std::vector<Node>* kids = existing_children(*this);
  if (kids != nullptr && !kids->empty()) dismantle(*kids, kTeardownDepth);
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

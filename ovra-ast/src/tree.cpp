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
concept HasChildren = requires(R& r) {
    r.children;
}
&&std::is_same_v<decltype(R::children), std::vector<Node>>;

// The children of `n` without making a fresh record for a moved-from box (nullptr then).
std::vector<Node>* existing_children(Node& n) noexcept {
    return std::visit(
        [](auto& s) -> std::vector<Node>* {
            using S = std::remove_cvref_t<decltype(s)>;
            if constexpr (detail::kIsBox<S>) {
                using R = std::remove_pointer_t<decltype(s.get())>;
                if constexpr (HasChildren<R>)
                    return s.get() ? &s.get()->children : nullptr;
                else
                    return nullptr;
            } else if constexpr (HasChildren<S>) {
                return &s.children;
            } else {
                return nullptr;
            }
        },
        n.data);
}

const std::vector<Node> kNoChildren;

bool may_hold_children(const Node& n) noexcept {
    const std::size_t i = n.data.index();
    return i < 32 && ((detail::kChildrenIndexes >> i) & 1u) != 0;
}

}  // namespace

std::vector<Node>* Node::children_slow() {
    return visit([](auto& r) -> std::vector<Node>* {
        if constexpr (HasChildren<std::remove_cvref_t<decltype(r)>>)
            return &r.children;
        else
            return nullptr;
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
        // Most nodes are leaves: tell them by the variant's index, without visiting the record.
        if (!may_hold_children(c)) continue;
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
                work.insert(work.end(), std::make_move_iterator(w->begin()),
                            std::make_move_iterator(w->end()));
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

bool is_math_leaf(const MathExpr& e) {
    switch (e.kind()) {
        case MathKind::Ident:
        case MathKind::Number:
        case MathKind::Operator:
        case MathKind::Text:
        case MathKind::Space:
        case MathKind::Chem:
        case MathKind::Error: return true;
        default: return false;
    }
}

// Calls `f` on every direct child of `e`, in place.
template <class F>
void for_each_math_child(MathExpr& e, F&& f) {
    using M = MathExpr;
    std::visit(
        [&f](auto& k) {
            using K = std::remove_cvref_t<decltype(k)>;
            auto box = [&f](M::Box& b) {
                if (b) f(*b);
            };
            auto list = [&f](std::vector<M>& l) {
                for (M& c : l) f(c);
            };
            if constexpr (std::is_same_v<K, M::Row>) {
                list(k.children);
            } else if constexpr (std::is_same_v<K, M::Fenced>) {
                list(k.body);
            } else if constexpr (std::is_same_v<K, M::Superscript> ||
                                 std::is_same_v<K, M::Subscript>) {
                box(k.base);
                box(k.script);
            } else if constexpr (std::is_same_v<K, M::Subsuperscript>) {
                box(k.base);
                box(k.sub);
                box(k.sup);
            } else if constexpr (std::is_same_v<K, M::Frac>) {
                box(k.numerator);
                box(k.denominator);
            } else if constexpr (std::is_same_v<K, M::Sqrt>) {
                box(k.index);
                box(k.body);
            } else if constexpr (std::is_same_v<K, M::Overbrace> ||
                                 std::is_same_v<K, M::Underbrace>) {
                box(k.body);
                box(k.annotation);
            } else if constexpr (std::is_same_v<K, M::Overset>) {
                box(k.over);
                box(k.base);
            } else if constexpr (std::is_same_v<K, M::Underset>) {
                box(k.under);
                box(k.base);
            } else if constexpr (std::is_same_v<K, M::BigOperator>) {
                box(k.lower);
                box(k.upper);
            } else if constexpr (std::is_same_v<K, M::Matrix> || std::is_same_v<K, M::Array>) {
                for (auto& row : k.rows) list(row);
            } else if constexpr (std::is_same_v<K, M::Cases>) {
                for (CaseRow& r : k.rows) {
                    f(r.expr);
                    if (r.condition) f(*r.condition);
                }
            } else if constexpr (std::is_same_v<K, M::Align>) {
                for (AlignRow& r : k.rows) list(r.cells);
            } else if constexpr (std::is_same_v<K, M::Gather>) {
                list(k.rows);
            } else if constexpr (requires { k.body; }) {
                box(k.body);
            }
        },
        e.data);
}

// Destroys the direct children of `e`, which must have no children of their own (so that their
// destructors stay shallow).
void drop_math_children(MathExpr& e) {
    using M = MathExpr;
    std::visit(
        [](auto& k) {
            using K = std::remove_cvref_t<decltype(k)>;
            if constexpr (std::is_same_v<K, M::Row>) {
                k.children.clear();
            } else if constexpr (std::is_same_v<K, M::Fenced>) {
                k.body.clear();
            } else if constexpr (std::is_same_v<K, M::Superscript> ||
                                 std::is_same_v<K, M::Subscript>) {
                k.base.reset();
                k.script.reset();
            } else if constexpr (std::is_same_v<K, M::Subsuperscript>) {
                k.base.reset();
                k.sub.reset();
                k.sup.reset();
            } else if constexpr (std::is_same_v<K, M::Frac>) {
                k.numerator.reset();
                k.denominator.reset();
            } else if constexpr (std::is_same_v<K, M::Sqrt>) {
                k.index.reset();
                k.body.reset();
            } else if constexpr (std::is_same_v<K, M::Overbrace> ||
                                 std::is_same_v<K, M::Underbrace>) {
                k.body.reset();
                k.annotation.reset();
            } else if constexpr (std::is_same_v<K, M::Overset>) {
                k.over.reset();
                k.base.reset();
            } else if constexpr (std::is_same_v<K, M::Underset>) {
                k.under.reset();
                k.base.reset();
            } else if constexpr (std::is_same_v<K, M::BigOperator>) {
                k.lower.reset();
                k.upper.reset();
            } else if constexpr (std::is_same_v<K, M::Matrix> || std::is_same_v<K, M::Array> ||
                                 std::is_same_v<K, M::Cases> || std::is_same_v<K, M::Align> ||
                                 std::is_same_v<K, M::Gather>) {
                k.rows.clear();
            } else if constexpr (requires { k.body; }) {
                k.body.reset();
            }
        },
        e.data);
}

}  // namespace

void take_math_children(MathExpr& e, std::vector<MathExpr>& out) {
    // Moved-from children keep no children of their own, so dropping them afterwards is shallow.
    for_each_math_child(e, [&out](MathExpr& c) { out.push_back(std::move(c)); });
    drop_math_children(e);
}

namespace {

// Leaves every direct child of `e` without children, bottom-up: on the machine stack for
// `depth` levels, through a heap worklist below that.
void dismantle_math(MathExpr& e, int depth) noexcept {
    for_each_math_child(e, [depth](MathExpr& c) {
        if (is_math_leaf(c)) return;
        if (depth > 0) {
            dismantle_math(c, depth - 1);
            drop_math_children(c);
            return;
        }
        std::vector<MathExpr> work;
        take_math_children(c, work);
        while (!work.empty()) {
            MathExpr x = std::move(work.back());
            work.pop_back();
            take_math_children(x, work);
        }
    });
}

}  // namespace

// The implicit destructor would recurse once per level of the formula. As with document nodes,
// the subtree is taken apart bottom-up before the members die: to a bounded depth on the stack,
// which allocates nothing (formulas are shallow, and most are destroyed right after parsing),
// and through a worklist below that.
MathExpr::~MathExpr() {
    if (is_math_leaf(*this)) return;
    dismantle_math(*this, kTeardownDepth);
}

}  // namespace ovra_ast

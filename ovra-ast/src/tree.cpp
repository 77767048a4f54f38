// Ownership plumbing of the two trees: accessors and the non-recursive destructors.
#include <iterator>
#include <type_traits>

#include "ovra_ast/ast.hpp"
#include "ovra_ast/math.hpp"

namespace ovra_ast {

// Two nodes of ordinary text per 256 bytes: the large records are boxed to keep it so.
static_assert(sizeof(Node) <= 128);

namespace {

using detail::HasChildren;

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

// Levels that the teardowns below descend on the machine stack before they switch to a walk that
// needs no stack.
constexpr int kTeardownDepth = 64;

// Takes the subtree below `top` apart, leaving `top` without children, with neither recursion nor
// memory of its own: a destructor must not allocate, also while an exception unwinds. Children
// without children die at once; before the walk goes down into a child that has some, the child's
// slot in its parent takes the way back up, so the chain of parents lives in the slots emptied on
// the way down. Moving a node moves no more than its record.
void dismantle_deep(Node& top) noexcept {
    Node current = std::move(top);
    Node up;  // the parent of `current`; its last child holds the parent's own parent
    std::size_t depth = 0;
    for (;;) {
        std::vector<Node>* kids = existing_children(current);
        if (kids != nullptr && !kids->empty()) {
            Node& last = kids->back();
            std::vector<Node>* grandchildren =
                may_hold_children(last) ? existing_children(last) : nullptr;
            if (grandchildren == nullptr || grandchildren->empty()) {
                kids->pop_back();
                continue;
            }
            Node down = std::move(last);
            last = std::move(up);
            up = std::move(current);
            current = std::move(down);
            ++depth;
            continue;
        }
        if (depth == 0) break;
        std::vector<Node>& up_kids = *existing_children(up);
        Node parent = std::move(up_kids.back());
        up_kids.pop_back();
        current = std::move(up);
        up = std::move(parent);
        --depth;
    }
    top = std::move(current);
}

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
        dismantle_deep(c);
    }
}

}  // namespace

// The implicit destructor would recurse once per level of the tree. Here the subtree is taken
// apart bottom-up before the members die, to a bounded depth on the stack and below that by the
// walk of dismantle_deep; neither allocates.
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

// The last of `e`'s children, in the order of for_each_math_child, or nullptr when it has none.
// Rows of a grid or an alignment that hold no cells are dropped on the way.
MathExpr* last_math_child(MathExpr& e) noexcept {
    using M = MathExpr;
    return std::visit(
        [](auto& k) -> M* {
            using K = std::remove_cvref_t<decltype(k)>;
            auto boxes = [](auto&... b) -> M* {
                M* last = nullptr;
                ((last = b ? b.get() : last), ...);
                return last;
            };
            auto list = [](std::vector<M>& l) -> M* { return l.empty() ? nullptr : &l.back(); };
            if constexpr (std::is_same_v<K, M::Row>) {
                return list(k.children);
            } else if constexpr (std::is_same_v<K, M::Fenced>) {
                return list(k.body);
            } else if constexpr (std::is_same_v<K, M::Superscript> ||
                                 std::is_same_v<K, M::Subscript>) {
                return boxes(k.base, k.script);
            } else if constexpr (std::is_same_v<K, M::Subsuperscript>) {
                return boxes(k.base, k.sub, k.sup);
            } else if constexpr (std::is_same_v<K, M::Frac>) {
                return boxes(k.numerator, k.denominator);
            } else if constexpr (std::is_same_v<K, M::Sqrt>) {
                return boxes(k.index, k.body);
            } else if constexpr (std::is_same_v<K, M::Overbrace> ||
                                 std::is_same_v<K, M::Underbrace>) {
                return boxes(k.body, k.annotation);
            } else if constexpr (std::is_same_v<K, M::Overset>) {
                return boxes(k.over, k.base);
            } else if constexpr (std::is_same_v<K, M::Underset>) {
                return boxes(k.under, k.base);
            } else if constexpr (std::is_same_v<K, M::BigOperator>) {
                return boxes(k.lower, k.upper);
            } else if constexpr (std::is_same_v<K, M::Matrix> || std::is_same_v<K, M::Array>) {
                while (!k.rows.empty() && k.rows.back().empty()) k.rows.pop_back();
                return k.rows.empty() ? nullptr : &k.rows.back().back();
            } else if constexpr (std::is_same_v<K, M::Cases>) {
                if (k.rows.empty()) return nullptr;
                CaseRow& r = k.rows.back();
                return r.condition ? &*r.condition : &r.expr;
            } else if constexpr (std::is_same_v<K, M::Align>) {
                while (!k.rows.empty() && k.rows.back().cells.empty()) k.rows.pop_back();
                return k.rows.empty() ? nullptr : &k.rows.back().cells.back();
            } else if constexpr (std::is_same_v<K, M::Gather>) {
                return list(k.rows);
            } else if constexpr (requires { k.body; }) {
                return boxes(k.body);
            } else {
                return nullptr;
            }
        },
        e.data);
}

// Destroys the child that last_math_child(e) names, which must have no children of its own.
void drop_last_math_child(MathExpr& e) noexcept {
    using M = MathExpr;
    std::visit(
        [](auto& k) {
            using K = std::remove_cvref_t<decltype(k)>;
            // The last box that holds a child, as last_math_child picks it.
            auto boxes = [](auto&... b) {
                M::Box* last = nullptr;
                ((last = b ? &b : last), ...);
                if (last) last->reset();
            };
            if constexpr (std::is_same_v<K, M::Row>) {
                k.children.pop_back();
            } else if constexpr (std::is_same_v<K, M::Fenced>) {
                k.body.pop_back();
            } else if constexpr (std::is_same_v<K, M::Superscript> ||
                                 std::is_same_v<K, M::Subscript>) {
                boxes(k.base, k.script);
            } else if constexpr (std::is_same_v<K, M::Subsuperscript>) {
                boxes(k.base, k.sub, k.sup);
            } else if constexpr (std::is_same_v<K, M::Frac>) {
                boxes(k.numerator, k.denominator);
            } else if constexpr (std::is_same_v<K, M::Sqrt>) {
                boxes(k.index, k.body);
            } else if constexpr (std::is_same_v<K, M::Overbrace> ||
                                 std::is_same_v<K, M::Underbrace>) {
                boxes(k.body, k.annotation);
            } else if constexpr (std::is_same_v<K, M::Overset>) {
                boxes(k.over, k.base);
            } else if constexpr (std::is_same_v<K, M::Underset>) {
                boxes(k.under, k.base);
            } else if constexpr (std::is_same_v<K, M::BigOperator>) {
                boxes(k.lower, k.upper);
            } else if constexpr (std::is_same_v<K, M::Matrix> || std::is_same_v<K, M::Array>) {
                k.rows.back().pop_back();
            } else if constexpr (std::is_same_v<K, M::Cases>) {
                CaseRow& r = k.rows.back();
                if (r.condition)
                    r.condition.reset();
                else
                    k.rows.pop_back();
            } else if constexpr (std::is_same_v<K, M::Align>) {
                k.rows.back().cells.pop_back();
            } else if constexpr (std::is_same_v<K, M::Gather>) {
                k.rows.pop_back();
            } else if constexpr (requires { k.body; }) {
                boxes(k.body);
            }
        },
        e.data);
}

// The walk of dismantle_deep for formulas: takes the subtree below `top` apart, leaving `top`
// without children, with neither recursion nor memory of its own.
void dismantle_math_deep(MathExpr& top) noexcept {
    MathExpr current = std::move(top);
    MathExpr up;  // the parent of `current`; its last child holds the parent's own parent
    std::size_t depth = 0;
    for (;;) {
        if (MathExpr* last = last_math_child(current)) {
            if (last_math_child(*last) == nullptr) {
                drop_last_math_child(current);
                continue;
            }
            MathExpr down = std::move(*last);
            *last = std::move(up);
            up = std::move(current);
            current = std::move(down);
            ++depth;
            continue;
        }
        if (depth == 0) break;
        MathExpr parent = std::move(*last_math_child(up));
        drop_last_math_child(up);
        current = std::move(up);
        up = std::move(parent);
        --depth;
    }
    top = std::move(current);
}

// Leaves every direct child of `e` without children, bottom-up: on the machine stack for
// `depth` levels, by the walk of dismantle_math_deep below that.
void dismantle_math(MathExpr& e, int depth) noexcept {
    for_each_math_child(e, [depth](MathExpr& c) {
        if (is_math_leaf(c)) return;
        if (depth > 0) {
            dismantle_math(c, depth - 1);
            drop_math_children(c);
            return;
        }
        dismantle_math_deep(c);
    });
}

}  // namespace

// The implicit destructor would recurse once per level of the formula. As with document nodes,
// the subtree is taken apart bottom-up before the members die: to a bounded depth on the stack
// and by a walk that needs no stack below that; neither allocates.
MathExpr::~MathExpr() {
    if (is_math_leaf(*this)) return;
    dismantle_math(*this, kTeardownDepth);
}

}  // namespace ovra_ast

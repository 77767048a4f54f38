// The document tree straight into Python objects, in the form the JSON value route gives.
#include "tree_to_py.hpp"

#include "convert.hpp"

#include <ovra_ast/fields.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovra_py {

namespace {

using namespace ovra_ast;

// Every key a written tree can hold. Kind and enumeration names are kept in tables of their own.
// clang-format off
#define OVRA_KEYS(X)                                                                               \
    X(alt) X(annotation) X(attributes) X(base) X(body) X(caption) X(cells) X(checked)              \
    X(children) X(close) X(color) X(column) X(columns) X(condition) X(delimiters) X(denominator)   \
    X(depth) X(diff) X(end) X(expr) X(font) X(frontmatter) X(highlight) X(id) X(index)             \
    X(isInline) X(keys) X(kind) X(label) X(lang) X(limits) X(line) X(locator) X(lower)             \
    X(message) X(meta) X(mode) X(name) X(numbered) X(numerator) X(offset) X(op) X(open)            \
    X(ordered) X(over) X(path) X(position) X(prefix) X(raw) X(rawContent) X(rows) X(script)        \
    X(showLineNumbers) X(start) X(style) X(sub) X(sup) X(symbol) X(target) X(title) X(tree)        \
    X(type) X(under) X(upper) X(url) X(value)
// clang-format on

enum Key : std::uint16_t {
#define OVRA_KEY_ENUM(k) k_##k,
    OVRA_KEYS(OVRA_KEY_ENUM)
#undef OVRA_KEY_ENUM
        kKeyCount
};

constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
#define OVRA_KEY_NAME(k) #k,
    OVRA_KEYS(OVRA_KEY_NAME)
#undef OVRA_KEY_NAME
};

// The key of a table's field; a key missing from OVRA_KEYS stops the build.
consteval Key key_of(std::string_view text) {
    for (std::size_t i = 0; i < kKeyCount; ++i)
        if (kKeyNames[i] == text) return static_cast<Key>(i);
    throw "a field's key is missing from OVRA_KEYS";
}

template <class E>
constexpr std::size_t enum_offset() {
    std::size_t off = 0;
    auto step = [&](auto tag) {
        using T = decltype(tag);
        if constexpr (std::is_same_v<T, E>) return true;
        off += EnumNames<T>::names.size();
        return false;
    };
    (void)(step(Delimiter{}) || step(FracStyle{}) || step(AccentKind{}) ||
           step(MatrixDelimiters{}) || step(SmashMode{}) || step(MathStyle{}) || step(MathFont{}) ||
           step(LimitStyle{}) || step(ColumnAlign{}) || step(OperatorKind{}));
    return off;
}

constexpr std::size_t kRootSlot = kKeyCount;
constexpr std::size_t kNodeKindBase = kRootSlot + 1;
constexpr std::size_t kMathKindBase = kNodeKindBase + kNodeKindCount;
constexpr std::size_t kSpaceBase = kMathKindBase + kMathKindNames.size();
constexpr std::size_t kEnumBase = kSpaceBase + kMathSpaceNames.size();
constexpr std::size_t kEnumCount =
    EnumNames<Delimiter>::names.size() + EnumNames<FracStyle>::names.size() +
    EnumNames<AccentKind>::names.size() + EnumNames<MatrixDelimiters>::names.size() +
    EnumNames<SmashMode>::names.size() + EnumNames<MathStyle>::names.size() +
    EnumNames<MathFont>::names.size() + EnumNames<LimitStyle>::names.size() +
    EnumNames<ColumnAlign>::names.size() + EnumNames<OperatorKind>::names.size();
constexpr std::size_t kSlotCount = kEnumBase + kEnumCount;

// The text of every slot of the name table, in slot order.
std::array<std::string_view, kSlotCount> slot_texts() {
    std::array<std::string_view, kSlotCount> t{};
    for (std::size_t i = 0; i < kKeyCount; ++i) t[i] = kKeyNames[i];
    t[kRootSlot] = "root";
    for (std::size_t i = 0; i < kNodeKindCount; ++i)
        t[kNodeKindBase + i] = node_kind_name(static_cast<NodeKind>(i));
    for (std::size_t i = 0; i < kMathKindNames.size(); ++i)
        t[kMathKindBase + i] = math_kind_name(static_cast<MathKind>(i));
    for (std::size_t i = 0; i < kMathSpaceNames.size(); ++i) t[kSpaceBase + i] = kMathSpaceNames[i];
    auto add = [&](auto tag) {
        using E = decltype(tag);
        const auto& names = EnumNames<E>::names;
        for (std::size_t i = 0; i < names.size(); ++i)
            t[kEnumBase + enum_offset<E>() + i] = enum_name(static_cast<E>(i));
    };
    add(Delimiter{}), add(FracStyle{}), add(AccentKind{}), add(MatrixDelimiters{}),
        add(SmashMode{}), add(MathStyle{}), add(MathFont{}), add(LimitStyle{}), add(ColumnAlign{}),
        add(OperatorKind{});
    return t;
}

// The fixed strings of one build (keys, kind and enumeration names), each made and interned the
// first time the build needs it, so a small tree pays only for the names it holds and a large one
// holds one object per distinct name. A failed make leaves the slot empty and gives nullptr with
// the exception set.
class NameTable {
public:
    NameTable() { slots_.fill(nullptr); }
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    ~NameTable() {
        for (PyObject* o : slots_) Py_XDECREF(o);
    }

    PyObject* key(Key k) { return get(k); }
    PyObject* root() { return get(kRootSlot); }
    PyObject* node_kind(NodeKind k) { return get(kNodeKindBase + static_cast<std::size_t>(k)); }
    PyObject* math_kind(MathKind k) { return get(kMathKindBase + static_cast<std::size_t>(k)); }
    PyObject* space(MathSpace::Kind k) { return get(kSpaceBase + static_cast<std::size_t>(k)); }
    template <class E>
    PyObject* enum_value(E v) {
        return get(kEnumBase + enum_offset<E>() + static_cast<std::size_t>(v));
    }

private:
    PyObject* get(std::size_t slot) {
        PyObject*& s = slots_[slot];
        if (!s) {
            static const std::array<std::string_view, kSlotCount> texts = slot_texts();
            const std::string_view text = texts[slot];
            s = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
            if (s) PyUnicode_InternInPlace(&s);  // lookups with literal keys then match by identity
        }
        return s;
    }

    std::array<PyObject*, kSlotCount> slots_;
};

// Recently made ints above CPython's own small-int range. Positions repeat their numbers a lot
// (a parent starts where its first child starts, a node ends where the next one begins, many
// nodes share a line), and ints are immutable, so one object can stand for all of them.
class IntCache {
public:
    // A document of n bytes has no offset above n; a small one needs only a few slots, and a call
    // then sets up and clears only those.
    explicit IntCache(std::uint64_t input_size) {
        while (mask_ + 1 < kMaxSlots && (mask_ + 1) * 16 < input_size) mask_ = mask_ * 2 + 1;
        for (std::size_t i = 0; i <= mask_; ++i) slots_[i] = Slot{0, nullptr};
    }
    IntCache(const IntCache&) = delete;
    IntCache& operator=(const IntCache&) = delete;
    ~IntCache() {
        for (std::size_t i = 0; i <= mask_; ++i) Py_XDECREF(slots_[i].obj);
    }

    PyObject* get(std::uint64_t v) {
        if (v <= 256) return PyLong_FromUnsignedLongLong(v);  // immortal small ints
        Slot& s = slots_[v & mask_];
        if (s.obj && s.value == v) return Py_NewRef(s.obj);
        PyObject* o = PyLong_FromUnsignedLongLong(v);
        if (!o) return nullptr;
        Py_XDECREF(s.obj);
        s.value = v;
        s.obj = Py_NewRef(o);
        return o;
    }

private:
    static constexpr std::size_t kMaxSlots = 512;
    struct Slot {
        std::uint64_t value;
        PyObject* obj;
    };
    std::size_t mask_ = 15;
    std::array<Slot, kMaxSlots> slots_;  // only [0, mask_] are set up
};

// Freed native memory goes back to the heap, not to the system, while the Python objects that take
// its place come from the interpreter's own arenas: without handing it back now and then, a large
// tree would cost its native size on top of its Python size at the peak. Counted in nodes freed.
constexpr std::size_t kReturnMemoryEvery = std::size_t{1} << 16;

class Builder {
public:
    Builder(NameTable& names, bool consume, std::uint64_t input_size)
        : names_(names), consume_(consume), ints_(input_size) {}

    PyObject* root(Root& r) {
        Ref d(new_dict());
        if (!d || !put_record(d, r)) return nullptr;
        if (consume_) r.frontmatter.reset();
        if (!run()) return nullptr;
        return d.release();
    }

    PyObject* node_list(const std::vector<const Node*>& list) {
        Ref l(new_list(list.size()));
        if (!l) return nullptr;
        if (!list.empty())
            stack_.push_back(Work{Work::NodePtrs, l.get(), list.data(), list.size(), 0});
        if (!run()) return nullptr;
        return l.release();
    }

private:
    // One container of the result whose items are still to be built. `target` is owned by its
    // parent object (or by the caller's root reference), so it lives as long as the build.
    struct Work {
        enum Kind : std::uint8_t { Nodes, NodePtrs, MathItems, MathFields } kind;
        PyObject* target;  // the list to fill; for MathFields the dict to fill
        const void* src;   // Node[n]; const Node*[n]; MathExpr[n]; one MathExpr
        std::size_t n;
        std::size_t i;
    };

    NameTable& names_;
    const bool consume_;
    IntCache ints_;
    std::vector<Work> stack_;
    std::size_t freed_ = 0;

    // Builds the next item of the list on top of the stack with `make(i)`, or pops the list when it
    // is full. `make` may push work, so the top entry is not read after it runs.
    template <class Make>
    bool fill_next(Make&& make) {
        Work& w = stack_.back();
        if (w.i == w.n) {
            stack_.pop_back();
            return true;
        }
        PyObject* list = w.target;
        const std::size_t i = w.i++;
        PyObject* d = make(i);
        if (!d) return false;
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), d);
        return true;
    }

    // Items are built in document order and a node's whole subtree is done before its next sibling
    // starts, so a node can be freed as soon as the list moves past it.
    bool run() {
        while (!stack_.empty()) {
            Work& w = stack_.back();
            switch (w.kind) {
                case Work::Nodes: {
                    const Node* items = static_cast<const Node*>(w.src);
                    if (consume_ && w.i > 0) release(items[w.i - 1]);
                    if (!fill_next([&](std::size_t i) { return node(items[i]); })) return false;
                    break;
                }
                case Work::NodePtrs: {
                    const Node* const* items = static_cast<const Node* const*>(w.src);
                    if (!fill_next([&](std::size_t i) { return node(*items[i]); })) return false;
                    break;
                }
                case Work::MathItems: {
                    const MathExpr* items = static_cast<const MathExpr*>(w.src);
                    if (!fill_next([&](std::size_t i) { return math(items[i]); })) return false;
                    break;
                }
                case Work::MathFields: {
                    PyObject* d = w.target;
                    const MathExpr& e = *static_cast<const MathExpr*>(w.src);
                    stack_.pop_back();
                    if (!math_fields(d, e)) return false;
                    break;
                }
            }
        }
        return true;
    }

    void release(const Node& built) {
        // Only a consumed build gets here, and the caller handed over a tree it owns.
        const_cast<Node&>(built) = Node();
#if defined(__GLIBC__)
        if (++freed_ % kReturnMemoryEvery == 0) malloc_trim(0);
#endif
    }

    // The JSON conversion reports a dict or list the interpreter could not make as a ValueError
    // carrying the interpreter's text; the direct build does the same.
    static PyObject* new_dict() {
        PyObject* d = PyDict_New();
        if (!d) raise_value_error_from_pending();
        return d;
    }
    static PyObject* new_list(std::size_t n) {
        PyObject* l = PyList_New(static_cast<Py_ssize_t>(n));
        if (!l) raise_value_error_from_pending();
        return l;
    }

    // Inserts `value` (a new reference, or nullptr after a failure) under a fixed key.
    bool put(Ref& d, Key k, PyObject* value) { return put(d.get(), k, value); }
    bool put(PyObject* d, Key k, PyObject* value) {
        if (!value) return false;
        PyObject* key = names_.key(k);
        const int rc = key ? PyDict_SetItem(d, key, value) : -1;
        Py_DECREF(value);
        return rc == 0;
    }
    // Inserts a shared name (borrowed from the table).
    bool put_name(Ref& d, Key k, PyObject* name) { return put_name(d.get(), k, name); }
    bool put_name(PyObject* d, Key k, PyObject* name) {
        PyObject* key = names_.key(k);
        return key && name && PyDict_SetItem(d, key, name) == 0;
    }
    bool put_str(Ref& d, Key k, const std::string& s) { return put(d, k, make_str(s)); }
    bool put_str(PyObject* d, Key k, const std::string& s) { return put(d, k, make_str(s)); }
    bool put_opt_str(Ref& d, Key k, const std::optional<std::string>& s) {
        return !s || put_str(d, k, *s);
    }
    bool put_bool(Ref& d, Key k, bool b) { return put(d, k, Py_NewRef(b ? Py_True : Py_False)); }
    bool put_bool(PyObject* d, Key k, bool b) {
        return put(d, k, Py_NewRef(b ? Py_True : Py_False));
    }
    bool put_opt_bool(Ref& d, Key k, const std::optional<bool>& b) {
        return !b || put_bool(d, k, *b);
    }
    bool put_uint(Ref& d, Key k, std::uint64_t v) { return put(d, k, ints_.get(v)); }
    bool put_type(Ref& d, const Node& n) { return put_name(d, k_type, names_.node_kind(n.kind)); }

    // A list of the children's dicts, filled once the node itself is done.
    bool put_children(Ref& d, Key k, const std::vector<Node>& kids) {
        Ref l(new_list(kids.size()));
        if (!l) return false;
        // Held until `d` takes it: growing the stack may throw.
        if (!kids.empty())
            stack_.push_back(Work{Work::Nodes, l.get(), kids.data(), kids.size(), 0});
        return put(d, k, l.release());
    }

    // One field's value under its key, by the field's type; absent optional fields are left out.
    template <class R, class T>
    bool put_field(Ref& d, const fields::Field<R, T>& field, Key k, const T& v) {
        if constexpr (std::is_same_v<T, std::string>) {
            return (field.presence == fields::Presence::OmitIfEmpty && v.empty()) ||
                   put_str(d, k, v);
        } else if constexpr (std::is_same_v<T, bool>) {
            return put_bool(d, k, v);
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            return put_opt_str(d, k, v);
        } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
            return put_opt_bool(d, k, v);
        } else if constexpr (std::is_same_v<T, std::optional<std::uint8_t>>) {
            return !v || put_uint(d, k, *v);
        } else if constexpr (std::is_same_v<T, std::optional<std::vector<std::uint32_t>>>) {
            return !v || put(d, k, list_of(*v, [](std::uint32_t line) {
                                 return PyLong_FromUnsignedLong(line);
                             }));
        } else if constexpr (std::is_same_v<T, std::vector<Node>>) {
            return put_children(d, k, v);
        } else if constexpr (std::is_same_v<T, std::vector<CitationKey>> ||
                             std::is_same_v<T, std::vector<AttributeNode>>) {
            return put(d, k, list_of(v, [&](const auto& item) { return record_dict(item); }));
        } else if constexpr (std::is_same_v<T, AttributeValue>) {
            return put(d, k, attribute_value(v));
        } else if constexpr (std::is_same_v<T, MathExpr>) {
            return put(d, k, math(v));
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {  // a point's fields
            return put_uint(d, k, v);
        } else if constexpr (std::is_same_v<T, RootType>) {
            return put_name(d, k, names_.root());
        } else if constexpr (std::is_same_v<T, OptionalJson>) {
            return put(d, k, v ? json_to_py(*v) : Py_NewRef(Py_None));  // null when absent
        } else {
            static_assert(std::is_same_v<T, Position> || std::is_same_v<T, Point>);
            return put(d, k, record_dict(v));
        }
    }

    // The field of index J under its key.
    template <class R, std::size_t J>
    bool put_field_at(Ref& d, const R& r) {
        constexpr const auto& field = std::get<J>(fields::Of<R>::list);
        constexpr Key k = key_of(field.key);
        return put_field(d, field, k, r.*field.member);
    }

    // The fields of a record that is not a kind of a union, in ascending key order, so the dict
    // iterates exactly like the written object.
    template <class R>
    bool put_record(Ref& d, const R& r) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (put_field_at<R, fields::kKeyOrder<R>[I]>(d, r) && ...);
        }
        (std::make_index_sequence<fields::kCount<R>>{});
    }
    template <class R>
    PyObject* record_dict(const R& r) {
        Ref d(new_dict());
        if (!d || !put_record(d, r)) return nullptr;
        return d.release();
    }
    // A list of `make(item)` for every item; nullptr once one fails.
    template <class T, class Make>
    PyObject* list_of(const std::vector<T>& items, Make&& make) {
        Ref l(new_list(items.size()));
        if (!l) return nullptr;
        for (std::size_t i = 0; i < items.size(); ++i) {
            PyObject* x = make(items[i]);
            if (!x) return nullptr;
            PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), x);
        }
        return l.release();
    }

    // The field of written position J (or the node's "type").
    template <class R, std::size_t J>
    bool put_written(Ref& d, const Node& n, const R& r) {
        if constexpr (J == fields::kCount<R>)
            return put_type(d, n);
        else
            return put_field_at<R, J>(d, r);
    }

    // Keys go in ascending byte order, so the dict iterates exactly like the written object.
    PyObject* node(const Node& n) {
        Ref d(new_dict());
        if (!d) return nullptr;
        const bool ok = n.visit([&]<class R>(const R& r) {
            return [&]<std::size_t... I>(std::index_sequence<I...>) {
                return (put_written<R, fields::kWrittenOrder<R>[I]>(d, n, r) && ...);
            }
            (std::make_index_sequence<fields::kCount<R> + 1>{});
        });
        return ok ? d.release() : nullptr;
    }

    PyObject* attribute_value(const AttributeValue& v) {
        switch (v.kind()) {
            case AttributeValue::NullKind: return Py_NewRef(Py_None);
            case AttributeValue::BoolKind: return Py_NewRef(*v.as_bool() ? Py_True : Py_False);
            case AttributeValue::NumberKind: return json_to_py(*v.as_number());
            case AttributeValue::StringKind: return make_str(*v.as_string());
            case AttributeValue::ArrayKind: return json_to_py(*v.as_array());
            case AttributeValue::ObjectKind: return json_to_py(*v.as_object());
            case AttributeValue::VariableKind: return record_dict(*v.as_variable());
        }
        raise_internal_fault("an attribute value of an unknown kind");
        return nullptr;
    }

    // ---- math trees: every field written, absent children as None ------------------------------
    //
    // A math node's dict is made where its parent needs it and filled later from the work stack,
    // so nesting costs no native stack.

    // The dict of `e`, its fields to come (an operator, which has no children, comes complete).
    PyObject* math(const MathExpr& e) {
        if (const auto* op = e.get_if<MathExpr::Operator>()) return record_object(*op, &e);
        Ref d(new_dict());
        if (d) stack_.push_back(Work{Work::MathFields, d.get(), &e, 1, 0});
        return d.release();
    }
    // A required child is always present in a tree that the parser or reader made; should one be
    // missing, writing None keeps the build total, as the writer's null does.
    PyObject* opt_math(const MathExpr::Box& b) { return b ? math(*b) : Py_NewRef(Py_None); }

    PyObject* math_list(const MathExpr::List& list) {
        Ref l(new_list(list.size()));
        if (l && !list.empty())
            stack_.push_back(Work{Work::MathItems, l.get(), list.data(), list.size(), 0});
        return l.release();
    }

    PyObject* grid(const MathExpr::Grid& g) {
        return list_of(g, [&](const MathExpr::List& row) { return math_list(row); });
    }

    bool put_math_type(PyObject* d, const MathExpr& e) {
        return put_name(d, k_type, names_.math_kind(e.kind()));
    }
    template <class E>
    bool put_enum(PyObject* d, Key k, E v) {
        return put_name(d, k, names_.enum_value(v));
    }

    // One field of a math kind or of a record inside one, by the field's type: every field is
    // written, an absent child as None, except an align row's absent label.
    template <class T>
    bool put_math_field(PyObject* d, Key k, const T& v) {
        if constexpr (std::is_same_v<T, std::string>) {
            return put_str(d, k, v);
        } else if constexpr (std::is_same_v<T, bool>) {
            return put_bool(d, k, v);
        } else if constexpr (std::is_enum_v<T>) {
            return put_enum(d, k, v);
        } else if constexpr (std::is_same_v<T, MathExpr::Box>) {
            return put(d, k, opt_math(v));
        } else if constexpr (std::is_same_v<T, MathExpr>) {
            return put(d, k, math(v));
        } else if constexpr (std::is_same_v<T, std::optional<MathExpr>>) {
            return put(d, k, v ? math(*v) : Py_NewRef(Py_None));
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            return !v || put_str(d, k, *v);
        } else if constexpr (std::is_same_v<T, MathExpr::List>) {
            return put(d, k, math_list(v));
        } else if constexpr (std::is_same_v<T, MathExpr::Grid>) {
            return put(d, k, grid(v));
        } else if constexpr (std::is_same_v<T, std::vector<ColumnAlign>>) {
            return put(d, k, column_list(v));
        } else if constexpr (std::is_same_v<T, MathOperator>) {
            return put(d, k, record_object(v, nullptr));
        } else {
            static_assert(std::is_same_v<T, std::vector<CaseRow>> ||
                          std::is_same_v<T, std::vector<AlignRow>>);
            return put(d, k,
                       list_of(v, [&](const auto& row) { return record_object(row, nullptr); }));
        }
    }

    // The fields of a math kind (with its "type" when `as_node` is given) or of a record inside
    // one, in ascending key order.
    template <class R>
    bool put_math_record(PyObject* d, const R& r, const MathExpr* as_node) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (put_math_written<R, fields::kWrittenOrder<R>[I]>(d, r, as_node) && ...);
        }
        (std::make_index_sequence<fields::kCount<R> + 1>{});
    }
    template <class R, std::size_t J>
    bool put_math_written(PyObject* d, const R& r, const MathExpr* as_node) {
        if constexpr (J == fields::kCount<R>) {
            return !as_node || put_math_type(d, *as_node);
        } else {
            constexpr const auto& field = std::get<J>(fields::Of<R>::list);
            return put_math_field(d, key_of(field.key), r.*field.member);
        }
    }

    template <class R>
    PyObject* record_object(const R& r, const MathExpr* as_node) {
        Ref d(new_dict());
        if (!d || !put_math_record(d.get(), r, as_node)) return nullptr;
        return d.release();
    }

    bool math_fields(PyObject* d, const MathExpr& e) {
        return std::visit(
            [&]<class K>(const K& k) {
                if constexpr (std::is_same_v<K, MathSpace>) {
                    // The one key names the amount ("custom" ... "thin", all before "type").
                    PyObject* v =
                        k.kind == MathSpace::Custom ? make_str(k.custom) : Py_NewRef(Py_None);
                    if (!v) return false;
                    PyObject* key = names_.space(k.kind);
                    const int rc = key ? PyDict_SetItem(d, key, v) : -1;
                    Py_DECREF(v);
                    return rc == 0 && put_math_type(d, e);
                } else {
                    return put_math_record(d, k, &e);
                }
            },
            e.data);
    }

    PyObject* column_list(const std::vector<ColumnAlign>& cols) {
        return list_of(cols, [&](ColumnAlign c) {
            PyObject* name = names_.enum_value(c);
            return name ? Py_NewRef(name) : nullptr;
        });
    }
};

}  // namespace

PyObject* root_to_py(Root&& root) {
    NameTable names;
    Builder b(names, true, root.position.end.offset);
    return b.root(root);
}

PyObject* nodes_to_py(const std::vector<const Node*>& nodes) {
    NameTable names;
    Builder b(names, false, std::uint64_t{1} << 20);
    return b.node_list(nodes);
}

}  // namespace ovra_py

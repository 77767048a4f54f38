// The direct read of a tree argument. It accepts exactly the trees that converting the argument
// and reading the converted value accept, and only when every object is of a plain type; for those
// it builds the same tree. The argument for that:
// - Plain objects convert without calling any code of the caller's, each into one JSON value that
//   this reader mirrors: None null, bool a boolean, an int from -2^63 to 2^64-1 an integer, a
//   finite float a double (any other float null), str its UTF-8 text, list an array, dict an object.
//   Every other object, and an int or str that the conversion refuses, makes this reader give up.
// - Every object of the argument is looked at, the values of keys that name no field included, so
//   nothing that would fail the conversion goes unseen.
// - A record's fields are read as the tree reader reads them; the order in which keys are met only
//   decides which fault the reader reports first, and any fault makes this reader give up.
// - Each level that the tree reader counts against its depth bound is a container nested in the
//   one before, so giving up beyond that many containers gives up wherever the reader would fail
//   on depth, and long before the conversion's own bound.
// - Math trees, attribute values and the frontmatter are converted the plain way and handed to the
//   tree reader's own code.
#include "tree_from_py.hpp"

#include <ovra_ast/dict.hpp>
#include <ovra_ast/fields.hpp>
#include <ovra_base/stack.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace ovra_py {

namespace {

using namespace ovra_ast;

class DirectReader {
public:
    bool root(PyObject* v, Root& out) { return record_dict(v, out); }

private:
    std::size_t depth_ = 0;  // containers entered, the whole argument counting as 1
    ovra_base::StackHeadroom headroom_;

    class Enter {
    public:
        explicit Enter(DirectReader& r) : r_(r) { ++r_.depth_; }
        ~Enter() { --r_.depth_; }
        Enter(const Enter&) = delete;
        Enter& operator=(const Enter&) = delete;
        // Gives up where the tree reader fails on depth, and where this thread's stack runs low:
        // the exact way then reads the tree, or fails on depth with its own check.
        bool ok() const { return within_bound() && !r_.headroom_.low(); }
        bool within_bound() const { return r_.depth_ <= kMaxReadDepth; }

    private:
        DirectReader& r_;
    };

    // --- plain values ----------------------------------------------------------------------------

    // The UTF-8 text of an exact str, in place when it is ASCII.
    static bool key_text(PyObject* s, Utf8Arg& holder, std::string_view& out) {
        if (!PyUnicode_CheckExact(s)) return false;
        if (PyUnicode_IS_COMPACT_ASCII(s)) {
            out = std::string_view(static_cast<const char*>(PyUnicode_DATA(s)),
                                   static_cast<std::size_t>(PyUnicode_GET_LENGTH(s)));
            return true;
        }
        if (!holder.read(s)) {
            PyErr_Clear();  // a lone surrogate: the exact way reports it
            return false;
        }
        out = holder.text();
        return true;
    }

    static bool str(PyObject* v, std::string& out) {
        Utf8Arg holder;
        std::string_view text;
        if (!key_text(v, holder, text)) return false;
        out.assign(text);
        return true;
    }
    static bool opt_str(PyObject* v, std::optional<std::string>& out) {
        if (v == Py_None) {
            out.reset();
            return true;
        }
        return str(v, out.emplace());
    }
    static bool boolean(PyObject* v, bool& out) {
        if (v != Py_True && v != Py_False) return false;
        out = v == Py_True;
        return true;
    }
    static bool opt_boolean(PyObject* v, std::optional<bool>& out) {
        if (v == Py_None) {
            out.reset();
            return true;
        }
        return boolean(v, out.emplace());
    }
    // An exact int from 0 to `max`.
    [[gnu::always_inline]] static bool uint(PyObject* v, std::uint64_t max, std::uint64_t& out) {
        if (!PyLong_CheckExact(v)) return false;
        if (PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(v))) {
            const Py_ssize_t n = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(v));
            if (n < 0) return false;
            out = static_cast<std::uint64_t>(n);
        } else {
            const unsigned long long u = PyLong_AsUnsignedLongLong(v);
            if (u == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
                PyErr_Clear();
                return false;
            }
            out = u;
        }
        return out <= max;
    }

    // The JSON value that the conversion makes of a plain object.
    bool to_json(PyObject* v, Json& out) {
        if (v == Py_None) {
            out = nullptr;
            return true;
        }
        if (v == Py_True || v == Py_False) {
            out = v == Py_True;
            return true;
        }
        if (PyLong_CheckExact(v)) {
            int overflow = 0;
            const long long n = PyLong_AsLongLongAndOverflow(v, &overflow);
            if (n == -1 && PyErr_Occurred()) {
                PyErr_Clear();
                return false;
            }
            if (overflow == 0) {
                if (n >= 0)
                    out = static_cast<std::uint64_t>(n);
                else
                    out = static_cast<std::int64_t>(n);
                return true;
            }
            if (overflow < 0) return false;
            std::uint64_t u = 0;
            if (!uint(v, std::numeric_limits<std::uint64_t>::max(), u)) return false;
            out = u;
            return true;
        }
        if (PyFloat_CheckExact(v)) {
            const double d = PyFloat_AS_DOUBLE(v);
            if (std::isfinite(d))
                out = d;
            else
                out = nullptr;
            return true;
        }
        if (PyUnicode_CheckExact(v)) {
            std::string s;
            if (!str(v, s)) return false;
            out = std::move(s);
            return true;
        }
        if (PyList_CheckExact(v)) {
            Enter enter(*this);
            if (!enter.ok()) return false;
            out = Json::array();
            auto& arr = out.get_ref<Json::array_t&>();
            const Py_ssize_t n = PyList_GET_SIZE(v);
            arr.reserve(static_cast<std::size_t>(n));
            for (Py_ssize_t i = 0; i < n; ++i) {
                arr.emplace_back();
                if (!to_json(PyList_GET_ITEM(v, i), arr.back())) return false;
            }
            return true;
        }
        if (PyDict_CheckExact(v)) {
            Enter enter(*this);
            if (!enter.ok()) return false;
            out = Json::object();
            auto& obj = out.get_ref<Json::object_t&>();
            Py_ssize_t pos = 0;
            PyObject* key = nullptr;
            PyObject* value = nullptr;
            while (PyDict_Next(v, &pos, &key, &value)) {
                Utf8Arg holder;
                std::string_view text;
                if (!key_text(key, holder, text)) return false;
                if (!to_json(value, obj[std::string(text)])) return false;
            }
            return true;
        }
        return false;
    }

    // Whether the conversion takes `v` (the value of a key that names no field): scalars are looked
    // at in place, containers converted.
    bool is_plain(PyObject* v) {
        if (PyUnicode_CheckExact(v)) {
            Utf8Arg holder;
            std::string_view text;
            return key_text(v, holder, text);
        }
        OwnedJson ignored;
        return to_json(v, *ignored);
    }

    // --- records ---------------------------------------------------------------------------------

    // Reads the fields of the exact dict `d` (its level already entered); the value of every other
    // key must still be plain.
    template <class Rule, std::size_t N, class F>
    bool record(PyObject* d, const std::array<Rule, N>& fields, F&& read_field) {
        static_assert(N <= 32);
        std::uint32_t seen = 0;
        Py_ssize_t pos = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(d, &pos, &key, &value)) {
            Utf8Arg holder;
            std::string_view text;
            if (!key_text(key, holder, text)) return false;
            std::size_t i = 0;
            while (i < N && fields[i].key != text) ++i;
            if (i < N) {
                seen |= std::uint32_t{1} << i;
                if (!read_field(i, value)) return false;
            } else if (!is_plain(value)) {
                return false;
            }
        }
        for (std::size_t i = 0; i < N; ++i)
            if (fields[i].required && !(seen & (std::uint32_t{1} << i))) return false;
        return true;
    }

    // The fields of record R from the exact dict `d` (its level already entered), each by its type.
    template <class R>
    bool fields_of(PyObject* d, R& r) {
        return record(d, fields::kKeyRules<R>, [&](std::size_t i, PyObject* f) {
            return fields::with_field<R>(
                i, [&](const auto& field) { return value(f, r.*field.member); });
        });
    }

    // A record that is not a kind of a union (the root, a position, a point). Out of line: every
    // node record calls the one copy, which keeps the reading code small enough to stay fast.
    template <class R>
    [[gnu::noinline]] bool record_dict(PyObject* v, R& out) {
        if (!PyDict_CheckExact(v)) return false;
        Enter enter(*this);
        // Records (the root, positions, points, attributes) recurse only through the nodes,
        // lists and values that they hold, which check the stack: the hottest read skips it.
        if (!enter.within_bound()) return false;
        return fields_of(v, out);
    }

    bool children(PyObject* v, std::vector<Node>& out) {
        if (!PyList_CheckExact(v)) return false;
        Enter enter(*this);
        if (!enter.ok()) return false;
        const Py_ssize_t n = PyList_GET_SIZE(v);
        out.clear();
        out.reserve(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            out.emplace_back();
            if (!node(PyList_GET_ITEM(v, i), out.back())) return false;
        }
        return true;
    }

    bool math(PyObject* v, MathExpr& out) {
        OwnedJson value;
        if (!to_json(v, *value)) return false;
        auto read = read_math(*value);
        if (!read) return false;
        out = std::move(read).value();
        return true;
    }

    bool highlight(PyObject* v, std::optional<std::vector<std::uint32_t>>& out) {
        if (v == Py_None) {
            out.reset();
            return true;
        }
        if (!PyList_CheckExact(v)) return false;
        Enter enter(*this);
        if (!enter.ok()) return false;
        const Py_ssize_t n = PyList_GET_SIZE(v);
        std::vector<std::uint32_t> lines;
        lines.reserve(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            std::uint64_t line = 0;
            if (!uint(PyList_GET_ITEM(v, i), std::numeric_limits<std::uint32_t>::max(), line))
                return false;
            lines.push_back(static_cast<std::uint32_t>(line));
        }
        out = std::move(lines);
        return true;
    }

    // A list of records (citation keys, attributes).
    template <class R>
    bool record_list(PyObject* v, std::vector<R>& out) {
        if (!PyList_CheckExact(v)) return false;
        Enter enter(*this);
        if (!enter.ok()) return false;
        const Py_ssize_t n = PyList_GET_SIZE(v);
        out.reserve(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            out.emplace_back();
            if (!record_dict(PyList_GET_ITEM(v, i), out.back())) return false;
        }
        return true;
    }

    // One field's value, by the field's type.
    bool value(PyObject* v, std::string& out) { return str(v, out); }
    bool value(PyObject* v, std::optional<std::string>& out) { return opt_str(v, out); }
    bool value(PyObject* v, bool& out) { return boolean(v, out); }
    bool value(PyObject* v, std::optional<bool>& out) { return opt_boolean(v, out); }
    bool value(PyObject* v, std::optional<std::uint8_t>& out) {
        if (v == Py_None) {
            out.reset();
            return true;
        }
        std::uint64_t d = 0;
        if (!uint(v, 255, d)) return false;
        out = static_cast<std::uint8_t>(d);
        return true;
    }
    bool value(PyObject* v, std::optional<std::vector<std::uint32_t>>& out) {
        return highlight(v, out);
    }
    bool value(PyObject* v, std::vector<Node>& out) { return children(v, out); }
    bool value(PyObject* v, std::vector<CitationKey>& out) { return record_list(v, out); }
    bool value(PyObject* v, std::vector<AttributeNode>& out) { return record_list(v, out); }
    bool value(PyObject* v, AttributeValue& out) {
        OwnedJson json;
        if (!to_json(v, *json)) return false;
        out = read_attribute_value(*json);
        return true;
    }
    bool value(PyObject* v, MathExpr& out) { return math(v, out); }
    bool value(PyObject* v, Position& out) { return record_dict(v, out); }
    bool value(PyObject* v, Point& out) { return record_dict(v, out); }
    bool value(PyObject* v, std::uint64_t& out) {  // a point's line, column and offset
        return uint(v, std::numeric_limits<std::uint64_t>::max(), out);
    }
    bool value(PyObject* v, RootType&) {
        std::string_view name;
        Utf8Arg holder;
        return key_text(v, holder, name) && name == "root";
    }
    bool value(PyObject* v, OptionalJson& out) {
        if (v == Py_None) {
            out.reset();
            return true;
        }
        OwnedJson json;
        if (!to_json(v, *json)) return false;
        if (json->is_null())
            out.reset();  // a NaN converts to null, read as none
        else
            out = json.take();
        return true;
    }

    // One kind's record, in a frame of its own, so that the recursion through children passes
    // only through the record being read.
    template <class R>
    [[gnu::noinline]] bool node_record(PyObject* d, NodeKind k, Node& out) {
        R r{};
        if (!fields_of(d, r)) return false;
        out = fields::make_node(k, std::move(r));
        return true;
    }

    // The kind named by the node's "type"; every key must be an exact str.
    static bool node_type(PyObject* d, NodeKind& out) {
        Py_ssize_t pos = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        bool found = false;
        while (PyDict_Next(d, &pos, &key, &value)) {
            if (!PyUnicode_CheckExact(key)) return false;
            if (!PyUnicode_IS_COMPACT_ASCII(key) || PyUnicode_GET_LENGTH(key) != 4 ||
                std::string_view(static_cast<const char*>(PyUnicode_DATA(key)), 4) != "type")
                continue;
            Utf8Arg holder;
            std::string_view name;
            if (!key_text(value, holder, name)) return false;
            const std::optional<NodeKind> kind = node_kind_from_name(name);
            if (!kind) return false;
            out = *kind;
            found = true;
        }
        return found;
    }

    bool node(PyObject* v, Node& out) {
        if (!PyDict_CheckExact(v)) return false;
        Enter enter(*this);
        if (!enter.ok()) return false;
        NodeKind k{};
        if (!node_type(v, k)) return false;
        return fields::with_record_type(
            k, [&]<class R>(std::type_identity<R>) { return node_record<R>(v, k, out); });
    }
};

}  // namespace

std::optional<Root> read_plain_tree(PyObject* obj) {
#ifdef Py_GIL_DISABLED
    // Without the GIL another thread may change the caller's containers while they are read in
    // place; the exact way copies them first.
    (void)obj;
    return std::nullopt;
#else
    // A failed allocation goes on to the caller: the exact way would need more memory still.
    Root root;
    if (DirectReader().root(obj, root)) return root;
    PyErr_Clear();
    return std::nullopt;
#endif
}

}  // namespace ovra_py

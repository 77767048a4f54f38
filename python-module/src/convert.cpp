// Conversions between Python objects and the JSON value model, each walked with its own stack.
#include "convert.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ovra_py {

namespace {

// One conversion from Python. Containers are walked with an explicit stack of frames, so the
// native stack stays flat whatever the nesting; the depth bound only limits memory.
class FromPython {
public:
    std::string error;

    bool run(PyObject* obj, Json& out) {
        if (!start(obj, out)) return false;
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            Ref item;
            Json* slot = nullptr;
            switch (f.kind) {
                case Frame::List:
                    if (f.i >= f.n) {
                        stack_.pop_back();
                        continue;
                    }
                    // A strong reference: converting an item may run Python code that shrinks the list.
                    item = Ref(PyList_GetItemRef(f.src.get(), f.i++));
                    break;
                case Frame::Tuple:
                    if (f.i >= f.n) {
                        stack_.pop_back();
                        continue;
                    }
                    item = Ref::borrow(PyTuple_GET_ITEM(f.src.get(), f.i++));
                    break;
                case Frame::Index:
                    if (f.i >= f.n) {
                        stack_.pop_back();
                        continue;
                    }
                    item = Ref(PySequence_GetItem(f.src.get(), f.i++));
                    break;
                case Frame::Iter:
                    item = Ref(PyIter_Next(f.src.get()));
                    if (!item && !PyErr_Occurred()) {
                        stack_.pop_back();
                        continue;
                    }
                    break;
                case Frame::Entries: {
                    if (f.i >= f.n) {
                        stack_.pop_back();
                        continue;
                    }
                    // The i-th key with the i-th value; keys must be str.
                    Ref key(PySequence_GetItem(f.src.get(), f.i));
                    if (!key) return fail_pending();
                    if (!PyUnicode_Check(key.get()))
                        return fail("unexpected type: " + not_instance_text(key.get(), "str"));
                    if (!string(key.get(), key_)) return false;
                    item = Ref(PySequence_GetItem(f.values.get(), f.i++));
                    if (!item) return fail_pending();
                    slot =
                        &f.target
                             ->get_ref<Json::object_t&>()[key_];  // a key met twice keeps the last
                    ovra_ast::release_json(*slot);
                    break;
                }
            }
            if (!item) return fail_pending();
            if (!slot) {
                auto& arr = f.target->get_ref<Json::array_t&>();
                arr.emplace_back();
                slot =
                    &arr.back();  // stays valid: this array grows again only after the item is done
            }
            if (!start(item.get(), *slot))
                return false;  // may push a frame: `f` is stale from here
        }
        return true;
    }

private:
    struct Frame {
        enum Kind : std::uint8_t { List, Tuple, Index, Iter, Entries } kind;
        Ref src;     // the list, tuple or sequence; the iterator; or the key list
        Ref values;  // the value list of Entries
        Py_ssize_t n = 0;
        Py_ssize_t i = 0;
        Json* target = nullptr;  // the array or object being filled
    };

    std::vector<Frame> stack_;
    std::string key_;
    Ref sequence_abc_;
    Ref mapping_abc_;

    bool fail(std::string text) {
        error = std::move(text);
        return false;
    }
    bool fail_pending() {
        if (!take_error_text(error)) error.clear();  // a request to stop goes on as it is
        return false;
    }

    bool push(Frame::Kind kind, Ref src, Ref values, Py_ssize_t n, Json& out) {
        if (stack_.size() >= kMaxFromPythonDepth) return fail(kTooDeepText);
        if (kind == Frame::Entries) {
            out = Json::object();
        } else {
            out = Json::array();
            // Only an exact list or tuple holds the items it counts, so only its room is taken ahead;
            // any other length is a claim, and the array grows as the items come.
            if (n > 0 && (kind == Frame::List || kind == Frame::Tuple))
                out.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(n));
        }
        stack_.push_back(Frame{kind, std::move(src), std::move(values), n, 0, &out});
        return true;
    }

    static int optional_attr(PyObject* obj, const char* name, Ref& out) {
        PyObject* raw = nullptr;
        const int rc = PyObject_GetOptionalAttrString(obj, name, &raw);
        out = Ref(raw);
        return rc;
    }

    int abc_instance(PyObject* obj, const char* name, Ref& cache) {
        if (!cache) {
            Ref module(PyImport_ImportModule("collections.abc"));
            if (!module) return -1;
            cache = Ref(PyObject_GetAttrString(module.get(), name));
            if (!cache) return -1;
        }
        return PyObject_IsInstance(obj, cache.get());
    }

    // Converts a scalar into `out`, or pushes the frame that will fill the container `out`.
    bool start(PyObject* obj, Json& out) {
        if (obj == Py_None) {
            out = nullptr;
            return true;
        }
        if (PyBool_Check(obj)) {  // bool cannot be subclassed: this is "exactly bool"
            out = (obj == Py_True);
            return true;
        }
        if (PyLong_Check(obj)) return integer(obj, out);
        if (PyList_CheckExact(obj))
            return push(Frame::List, Ref::borrow(obj), Ref(), PyList_GET_SIZE(obj), out);
        if (PyTuple_CheckExact(obj))
            return push(Frame::Tuple, Ref::borrow(obj), Ref(), PyTuple_GET_SIZE(obj), out);
        if (PyList_Check(obj) || PyTuple_Check(obj)) return by_index(obj, out);
        if (PyDict_Check(obj)) {
            if (!PyDict_CheckExact(obj)) {  // an exact dict has no attributes of its own
                Ref fields;
                if (optional_attr(obj, "__dataclass_fields__", fields) < 0) return fail_pending();
                if (fields) return dataclass(obj, fields.get(), out);
            }
            return mapping(obj, out);
        }
        if (PyUnicode_Check(obj)) {
            std::string s;
            if (!string(obj, s)) return false;
            out = std::move(s);
            return true;
        }
        if (PyBytes_Check(obj))
            return fail("invalid type: byte array, expected any valid JSON value");
        if (PyByteArray_Check(obj))
            return fail("unexpected type: " + not_instance_text(obj, "bytes"));
        if (PyFloat_Check(obj)) {
            const double d = PyFloat_AS_DOUBLE(obj);
            if (std::isfinite(d))
                out = d;
            else
                out = nullptr;
            return true;
        }
        if (PyAnySet_Check(obj)) {
            Ref it(PyObject_GetIter(obj));
            if (!it) return fail_pending();
            return push(Frame::Iter, std::move(it), Ref(), 0, out);
        }
        int is = abc_instance(obj, "Sequence", sequence_abc_);
        if (is < 0) return fail_pending();
        if (is) return by_index(obj, out);
        is = abc_instance(obj, "Mapping", mapping_abc_);
        if (is < 0) return fail_pending();
        Ref fields;
        if (optional_attr(obj, "__dataclass_fields__", fields) < 0) return fail_pending();
        if (fields) return dataclass(obj, fields.get(), out);
        if (is) return mapping(obj, out);
        return fail("unsupported type " + type_qualname(obj));
    }

    bool string(PyObject* obj, std::string& out) {
        Utf8Arg utf8;
        if (!utf8.read(obj)) return fail_pending();
        out.assign(utf8.text());
        return true;
    }

    bool integer(PyObject* obj, Json& out) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
        if (v == -1 && PyErr_Occurred()) return fail_pending();
        if (overflow == 0) {
            if (v >= 0)
                out = static_cast<std::uint64_t>(v);
            else
                out = static_cast<std::int64_t>(v);
            return true;
        }
        if (overflow > 0) {
            const unsigned long long u = PyLong_AsUnsignedLongLong(obj);
            if (!(u == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
                out = static_cast<std::uint64_t>(u);
                return true;
            }
            PyErr_Clear();
        }
        // Beyond 64 bits: what still fits in 128 bits is out of the JSON range, the rest too large.
        unsigned char buf[16];
        const int flags =
            Py_ASNATIVEBYTES_NATIVE_ENDIAN | (overflow > 0 ? Py_ASNATIVEBYTES_UNSIGNED_BUFFER : 0);
        const Py_ssize_t need = PyLong_AsNativeBytes(obj, buf, sizeof buf, flags);
        if (need < 0) return fail_pending();
        if (static_cast<std::size_t>(need) <= sizeof buf) return fail("JSON number out of range");
        return fail("OverflowError: Python int larger than 128 bits");
    }

    // The length, then each item by index.
    bool by_index(PyObject* obj, Json& out) {
        const Py_ssize_t n = PySequence_Size(obj);
        if (n < 0) return fail_pending();
        // No array can hold that many items, whatever they are. The interpreter answers such a length
        // (list(range(10**18))) with a MemoryError before it reads an item; so does the conversion.
        if (static_cast<std::size_t>(n) > Json::array_t().max_size()) {
            PyErr_NoMemory();
            return fail_pending();
        }
        return push(Frame::Index, Ref::borrow(obj), Ref(), n, out);
    }

    // Keys and values taken from the mapping with its length, paired by position.
    bool mapping(PyObject* obj, Json& out) {
        Ref keys, values;
        Py_ssize_t n;
        if (PyDict_CheckExact(obj)) {
            n = PyDict_GET_SIZE(obj);
            keys = Ref(PyDict_Keys(obj));
            if (!keys) return fail_pending();
            values = Ref(PyDict_Values(obj));
        } else {
            n = PyMapping_Size(obj);
            if (n < 0) return fail_pending();
            keys = Ref(PyMapping_Keys(obj));
            if (!keys) return fail_pending();
            values = Ref(PyMapping_Values(obj));
        }
        if (!values) return fail_pending();
        return push(Frame::Entries, std::move(keys), std::move(values), n, out);
    }

    // One entry per key of __dataclass_fields__, its value from the instance's __dict__.
    bool dataclass(PyObject* obj, PyObject* fields, Json& out) {
        if (!PyDict_Check(fields))
            return fail("unexpected type: " + not_instance_text(fields, "dict"));
        Ref dict(PyObject_GetAttrString(obj, "__dict__"));
        if (!dict) return fail_pending();
        if (!PyDict_Check(dict.get()))
            return fail("unexpected type: " + not_instance_text(dict.get(), "dict"));
        Ref keys(PyDict_Keys(fields));
        if (!keys) return fail_pending();
        const Py_ssize_t n = PyList_GET_SIZE(keys.get());
        Ref values(PyList_New(n));
        if (!values) return fail_pending();
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* key = PyList_GET_ITEM(keys.get(), i);
            PyObject* value = nullptr;
            const int found = PyDict_GetItemRef(dict.get(), key, &value);
            if (found < 0) return fail_pending();
            if (found == 0) {
                PyErr_SetObject(PyExc_KeyError, key);
                return fail_pending();
            }
            PyList_SET_ITEM(values.get(), i, value);
        }
        return push(Frame::Entries, std::move(keys), std::move(values), n, out);
    }
};

// ---------------------------------------------------------------------------------------------
// JSON to Python, with an explicit stack so that no depth can exhaust the native one.

PyObject* new_container(const Json& v) {
    PyObject* made = v.is_array() ? PyList_New(static_cast<Py_ssize_t>(v.size())) : PyDict_New();
    if (!made) raise_value_error_from_pending();
    return made;
}

PyObject* scalar_to_py(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return Py_NewRef(Py_None);
        case Json::value_t::boolean:
            return Py_NewRef(v.get_ref<const Json::boolean_t&>() ? Py_True : Py_False);
        case Json::value_t::number_unsigned:
            return PyLong_FromUnsignedLongLong(v.get_ref<const Json::number_unsigned_t&>());
        case Json::value_t::number_integer:
            return PyLong_FromLongLong(v.get_ref<const Json::number_integer_t&>());
        case Json::value_t::number_float:
            return PyFloat_FromDouble(v.get_ref<const Json::number_float_t&>());
        case Json::value_t::string: {
            const auto& s = v.get_ref<const Json::string_t&>();
            return make_str(s.data(), s.size());
        }
        default:
            raise_internal_fault("a JSON value of a kind the module cannot convert");
            return nullptr;
    }
}

struct Frame {
    PyObject* target;  // list or dict being filled; owned by its parent (or the root Ref)
    Json::const_iterator it;
    Json::const_iterator end;
    Py_ssize_t index;
    bool is_list;
};

}  // namespace

bool py_to_json(PyObject* obj, Json& out, std::string& error) {
    FromPython conv;
    if (conv.run(obj, out)) return true;
    error = std::move(conv.error);
    return false;
}

bool arg_to_json(PyObject* obj, Json& out) {
    std::string error;
    if (py_to_json(obj, out, error)) return true;
    if (!PyErr_Occurred()) raise_value_error(error);
    return false;
}

std::optional<ovra_ast::Root> read_tree_arg(PyObject* obj) {
    ovra_ast::OwnedJson value;
    if (!arg_to_json(obj, *value)) return std::nullopt;
    auto root = ovra_ast::read_root(*value);
    if (!root) {
        raise_value_error(root.error());
        return std::nullopt;
    }
    return std::move(root).value();
}

PyObject* json_to_py(const Json& value) {
    if (!value.is_array() && !value.is_object()) return scalar_to_py(value);
    Ref root(new_container(value));
    if (!root) return nullptr;
    std::vector<Frame> stack;
    stack.push_back({root.get(), value.cbegin(), value.cend(), 0, value.is_array()});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.it == f.end) {
            stack.pop_back();
            continue;
        }
        const Json& child = *f.it;
        const bool nested = child.is_array() || child.is_object();
        PyObject* obj = nested ? new_container(child) : scalar_to_py(child);
        if (!obj) return nullptr;
        PyObject* target = f.target;
        if (f.is_list) {
            PyList_SET_ITEM(target, f.index++, obj);  // steals
        } else {
            const auto& k = f.it.key();
            Ref key(make_str(k.data(), k.size()));
            if (!key) {
                Py_DECREF(obj);
                return nullptr;
            }
            const int rc = PyDict_SetItem(target, key.get(), obj);
            Py_DECREF(obj);  // the dict holds it now
            if (rc < 0) return nullptr;
        }
        ++f.it;
        if (nested) stack.push_back({obj, child.cbegin(), child.cend(), 0, child.is_array()});
    }
    return root.release();
}

}  // namespace ovra_py

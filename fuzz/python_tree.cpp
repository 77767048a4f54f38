// The tree that the module builds straight from a parsed document must be the very objects that
// writing the tree and converting the written value give, key order included. The direct build
// consumes the tree as it goes, so this is also where freeing it half-way is exercised.
#include "convert.hpp"
#include "embedded_python.hpp"
#include "tree_to_py.hpp"

#include <ovra_ast/dict.hpp>
#include <ovra_parser/parser.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_embedded_python();
    return 0;
}

namespace {

// repr keeps the insertion order of every dict; a tree too deep for it gives nullptr.
PyObject* repr_or_null(PyObject* o) {
    PyObject* r = PyObject_Repr(o);
    if (!r) PyErr_Clear();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!is_str_text(input.data(), size)) return 0;
    PyObject* direct = ovra_py::root_to_py(ovra_parser::parse(input));
    if (!direct) std::abort();  // only exhausted memory may fail here
    PyObject* written = ovra_py::json_to_py(ovra_ast::write_root(ovra_parser::parse(input)));
    if (!written) std::abort();
    PyObject* a = repr_or_null(direct);
    PyObject* b = repr_or_null(written);
    if (a && b && PyUnicode_Compare(a, b) != 0) std::abort();
    Py_XDECREF(a);
    Py_XDECREF(b);
    Py_DECREF(direct);
    Py_DECREF(written);
    return 0;
}

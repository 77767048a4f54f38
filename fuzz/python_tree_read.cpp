// The functions that take a tree must give the same result or the same exception (type and text),
// and make the same calls on the caller's objects, whether the tree is read straight from the
// caller's objects or converted into a JSON value first. The input is a document: its parsed tree
// is mutated by the tests' mutator (python-module/tests/tree_mutator.py), seeded by the input.
#include "embedded_python.hpp"
#include "tree_functions.hpp"
#include "tree_to_py.hpp"

#include <ovra_parser/parser.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

PyObject* g_mutator = nullptr;  // the module tree_mutator

PyObject* checked(PyObject* o) {
    if (!o) {
        PyErr_Print();
        std::abort();
    }
    return o;
}

// What one call gave: the repr of its result, or the exception's type and text; and the calls
// the stand-ins logged.
struct Outcome {
    bool raised = false;
    std::string text;
    std::string calls;
};

std::string repr_text(PyObject* o) {
    PyObject* r = PyObject_Repr(o);
    if (!r) {  // nested too deep for repr: compare nothing more of it
        PyErr_Clear();
        return "<no repr>";
    }
    std::string s = PyUnicode_AsUTF8(r);
    Py_DECREF(r);
    return s;
}

template <class F>
Outcome run(F&& call) {
    PyObject* calls = checked(PyObject_GetAttrString(g_mutator, "CALLS"));
    checked(PySequence_DelSlice(calls, 0, PY_SSIZE_T_MAX) == 0 ? Py_None : nullptr);
    Outcome out;
    PyObject* result = call();
    if (result) {
        out.text = repr_text(result);
        Py_DECREF(result);
    } else {
        PyObject* exc = PyErr_GetRaisedException();
        out.raised = true;
        out.text = std::string(Py_TYPE(exc)->tp_name) + ": " + repr_text(exc);
        Py_DECREF(exc);
    }
    out.calls = repr_text(calls);
    Py_DECREF(calls);
    return out;
}

void same(const Outcome& direct, const Outcome& exact, const char* what) {
    if (direct.raised == exact.raised && direct.text == exact.text && direct.calls == exact.calls)
        return;
    std::fprintf(stderr, "%s differs:\n direct: %s\n calls %s\n exact: %s\n calls %s\n", what,
                 direct.text.substr(0, 400).c_str(), direct.calls.substr(0, 400).c_str(),
                 exact.text.substr(0, 400).c_str(), exact.calls.substr(0, 400).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_embedded_python();
    PyObject* path = checked(PySys_GetObject("path"));  // borrowed
    PyObject* dir = checked(PyUnicode_FromString(OVRA_PY_TESTS_DIR));
    checked(PyList_Insert(path, 0, dir) == 0 ? Py_None : nullptr);
    Py_DECREF(dir);
    g_mutator = checked(PyImport_ImportModule("tree_mutator"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ovra_py;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!is_str_text(input.data(), size)) return 0;
    PyObject* tree = checked(root_to_py(ovra_parser::parse(input)));
    // The mutations, the node kind and the schema, all drawn from a generator seeded by the input.
    PyObject* seed =
        checked(PyBytes_FromStringAndSize(input.data(), static_cast<Py_ssize_t>(size)));
    PyObject* random = checked(PyImport_ImportModule("random"));
    PyObject* rng = checked(PyObject_CallMethod(random, "Random", "O", seed));
    PyObject* mutator = checked(PyObject_CallMethod(g_mutator, "Mutator", "O", rng));
    PyObject* count = checked(PyObject_CallMethod(rng, "randint", "ii", 0, 4));
    PyObject* ast = checked(PyObject_CallMethod(mutator, "mutate", "OO", tree, count));
    PyObject* kinds = checked(PyObject_GetAttrString(g_mutator, "KIND_NAMES"));
    PyObject* kind = checked(PyObject_CallMethod(rng, "choice", "(O)", kinds));
    PyObject* schemas = checked(PyObject_GetAttrString(g_mutator, "SCHEMAS"));
    PyObject* schema = checked(PyObject_CallMethod(rng, "choice", "(O)", schemas));
    const std::string node_type = PyUnicode_AsUTF8(kind);

    same(run([&] { return collect_text_of(ast, TreeRoute::Direct); }),
         run([&] { return collect_text_of(ast, TreeRoute::Exact); }), "collect_text");
    same(run([&] { return query_all_of(ast, node_type, TreeRoute::Direct); }),
         run([&] { return query_all_of(ast, node_type, TreeRoute::Exact); }), "query_all");
    same(run([&] { return validate_of(ast, schema, TreeRoute::Direct); }),
         run([&] { return validate_of(ast, schema, TreeRoute::Exact); }), "validate");

    for (PyObject* o : {tree, seed, random, rng, mutator, count, ast, kinds, kind, schemas, schema})
        Py_DECREF(o);
    return 0;
}

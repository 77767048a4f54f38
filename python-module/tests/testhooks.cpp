// A companion module for the tests only: reaches the conversions on their own, and the build of a
// parsed tree through the tree writer, which the direct build must match object for object.
#include "convert.hpp"
#include "frame.hpp"
#include "tree_from_py.hpp"
#include "tree_functions.hpp"
#include "tree_to_py.hpp"

#include <ovra_ast/dict.hpp>

#include <ovra_parser/parser.hpp>

#include "entered_kinds.hpp"

#include <memory>
#include <string>

namespace {

using namespace ovra_py;

// Python -> JSON -> Python; ValueError with the conversion's text on failure.
PyObject* roundtrip(PyObject*, PyObject* obj) {
    return guarded([&]() -> PyObject* {
        Json value;
        if (!arg_to_json(obj, value)) return nullptr;
        return json_to_py(value);
    });
}

// JSON text -> JSON value -> Python, for values of any depth.
PyObject* from_json_text(PyObject*, PyObject* arg) {
    Utf8Arg text;
    if (!text.extract(arg, "text")) return nullptr;
    return guarded([&]() -> PyObject* { return json_to_py(Json::parse(text.text())); });
}

// parse() built from the written JSON value instead of straight from the tree.
PyObject* parse_via_writer(PyObject*, PyObject* arg) {
    Utf8Arg text;
    if (!text.extract(arg, "input")) return nullptr;
    return guarded([&]() -> PyObject* {
        const ovra_ast::Root root = ovra_parser::parse(text.text());
        return json_to_py(ovra_ast::write_root(root));
    });
}

// The native parse alone, its tree discarded: the share of parse() that builds no Python object.
PyObject* parse_native_only(PyObject*, PyObject* arg) {
    Utf8Arg text;
    if (!text.extract(arg, "input")) return nullptr;
    return guarded([&]() -> PyObject* {
        const ovra_ast::Root root = ovra_parser::parse(text.text());
        return PyLong_FromSize_t(root.children.size());
    });
}

// The direct build of a tree read back from its written form (exercises every value the reader
// accepts, also those the parser never makes).
PyObject* rebuild(PyObject*, PyObject* obj) {
    return guarded([&]() -> PyObject* {
        auto root = read_tree_arg(obj);
        if (!root) return nullptr;
        return root_to_py(std::move(*root));
    });
}

// The same tree as rebuild(), through the writer and the JSON conversion.
PyObject* rewrite(PyObject*, PyObject* obj) {
    return guarded([&]() -> PyObject* {
        auto root = read_tree_arg(obj);
        if (!root) return nullptr;
        return json_to_py(ovra_ast::write_root(*root));
    });
}

// The functions that take a tree, on the way that converts the argument into a JSON value first:
// the reference that the direct read must match. Arguments are positional and already of the
// right type (the binding is the module's own and not under test here).
PyObject* collect_text_exact(PyObject*, PyObject* ast) {
    return guarded([&]() -> PyObject* { return collect_text_of(ast, TreeRoute::Exact); });
}

PyObject* query_all_exact(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_SetString(PyExc_TypeError, "query_all_exact(ast, node_type)");
        return nullptr;
    }
    Utf8Arg node_type;
    if (!node_type.extract(args[1], "node_type")) return nullptr;
    return guarded(
        [&]() -> PyObject* { return query_all_of(args[0], node_type.text(), TreeRoute::Exact); });
}

PyObject* validate_exact(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_SetString(PyExc_TypeError, "validate_exact(ast, schema)");
        return nullptr;
    }
    return guarded([&]() -> PyObject* { return validate_of(args[0], args[1], TreeRoute::Exact); });
}

// The tree that the direct read makes of the argument, written back through the tree writer (the
// counterpart of rewrite()); None when the direct read does not take the argument.
PyObject* read_directly(PyObject*, PyObject* ast) {
    return guarded([&]() -> PyObject* {
        auto root = read_plain_tree(ast);
        if (!root) return Py_NewRef(Py_None);
        return json_to_py(ovra_ast::write_root(*root));
    });
}

// The names of the node kinds in the kind table's order: the one list of kinds of the suites.
PyObject* node_kinds(PyObject*, PyObject*) {
    return guarded([]() -> PyObject* {
        Json names = Json::array();
        for (std::string_view name : ovra_ast::kNodeKindNames) names.push_back(std::string(name));
        return json_to_py(names);
    });
}

// For every kind that holds children: its name, whether query_all enters its children (by the
// hand-written table that the C++ suites check their passes against), and a tree whose one node is
// of that kind and holds one text node, "probe".
PyObject* entered_kind_probes(PyObject*, PyObject*) {
    return guarded([]() -> PyObject* {
        Json out = Json::array();
        for (const entered_kinds::Row& row : entered_kinds::kTable) {
            std::vector<ovra_ast::Node> kids;
            kids.push_back(ovra_ast::Node::text("probe", {}));
            ovra_ast::Root root;
            root.children.push_back(entered_kinds::node_holding(row.kind, std::move(kids)));
            out.push_back(Json::array({std::string(ovra_ast::node_kind_name(row.kind)),
                                       row.entered[entered_kinds::QueryAll] == 1,
                                       ovra_ast::write_root(root)}));
        }
        return json_to_py(out);
    });
}

PyObject* raise_fault(PyObject*, PyObject*) {
    return guarded([]() -> PyObject* { throw std::runtime_error("simulated fault"); });
}

PyMethodDef g_methods[] = {
    {"roundtrip", roundtrip, METH_O, nullptr},
    {"from_json_text", from_json_text, METH_O, nullptr},
    {"parse_via_writer", parse_via_writer, METH_O, nullptr},
    {"rebuild", rebuild, METH_O, nullptr},
    {"parse_native_only", parse_native_only, METH_O, nullptr},
    {"rewrite", rewrite, METH_O, nullptr},
    {"raise_fault", raise_fault, METH_NOARGS, nullptr},
    {"collect_text_exact", collect_text_exact, METH_O, nullptr},
    {"query_all_exact",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(query_all_exact)), METH_FASTCALL,
     nullptr},
    {"validate_exact", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(validate_exact)),
     METH_FASTCALL, nullptr},
    {"read_directly", read_directly, METH_O, nullptr},
    {"node_kinds", node_kinds, METH_NOARGS, nullptr},
    {"entered_kind_probes", entered_kind_probes, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

int exec_module(PyObject* m) {
    return PyModule_AddIntConstant(m, "MAX_FROM_PYTHON_DEPTH",
                                   static_cast<long>(kMaxFromPythonDepth));
}

PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef g_module = {PyModuleDef_HEAD_INIT,
                        "_ovra_testhooks",
                        nullptr,
                        0,
                        g_methods,
                        g_slots,
                        nullptr,
                        nullptr,
                        nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__ovra_testhooks(void) { return PyModuleDef_Init(&g_module); }

// The extension module `_ovra`: its definition, the registration of its functions and the
// functions themselves.
#include "convert.hpp"
#include "frame.hpp"
#include "tree_functions.hpp"
#include "tree_to_py.hpp"

#include <ovra_ast/dict.hpp>

#include <ovra_parser/parser.hpp>
#include <ovra_github/github.hpp>
#include <ovra_transform/transform.hpp>
#include <ovra_transform/transforms/slug.hpp>
#include <ovra_transform/transforms/toc.hpp>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovra_py {
namespace {

// sizeof kVersion - 1 in py_version relies on this being an array rather than a pointer, so the
// length handed to Python leaves out the terminating NUL.
constexpr const char kVersion[] = OVRA_VERSION;  // from the file VERSION, through CMake

// The one-name parameter list that parse and parse_with_defaults both bind against, so either
// function accepts input positionally or as input=.
constexpr const char* kInputParam[] = {"input"};

// Binds one argument, reads it as UTF-8 text and parses it. The text is released as soon as the
// parse returns, and the pause is taken only afterwards, so it covers just the building of the
// Python dict tree from the moved root.
PyObject* py_parse(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        static constexpr Signature sig{"parse", kInputParam, 1, 1};
        PyObject* bound[1];
        if (!bind_args(sig, args, nargsf, kwnames, bound)) return nullptr;
        Utf8Arg input;
        if (!input.extract(bound[0], "input")) return nullptr;
        ovra_ast::Root root = ovra_parser::parse(input.text());
        input.release();
        GcPause pause;
        return root_to_py(std::move(root));
    });
}

// Same steps as py_parse; only the call that produces the root differs.
PyObject* py_parse_with_defaults(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                 PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        static constexpr Signature sig{"parse_with_defaults", kInputParam, 1, 1};
        PyObject* bound[1];
        if (!bind_args(sig, args, nargsf, kwnames, bound)) return nullptr;
        Utf8Arg input;
        if (!input.extract(bound[0], "input")) return nullptr;
        ovra_ast::Root root = ovra_transform::parse_with_defaults(input.text());
        input.release();
        GcPause pause;
        return root_to_py(std::move(root));
    });
}

// `transforms` as a list of strings (read from the caller's str objects, which `holders` keeps
// alive for the call).
bool extract_transform_names(PyObject* obj, std::vector<Ref>& holders,
                             std::vector<Utf8Arg>& names) {
    // A str is itself a sequence, so it is refused first; otherwise "toc" would be read as the
    // names "t", "o", "c".
    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
        wrap_argument_error("transforms");
        return false;
    }
    if (!PySequence_Check(obj)) {
        raise_type_error(not_instance_text(obj, "Sequence"));
        wrap_argument_error("transforms");
        return false;
    }
    // Iterating rather than indexing accepts any sequence, but each item may come from the
    // caller's own code, which can raise at any step.
    Ref it(PyObject_GetIter(obj));
    if (!it) {
        wrap_argument_error("transforms");
        return false;
    }
    // PyIter_Next returns null both at the end and on an error, so the loop stops either way and
    // the PyErr_Occurred check after it tells the two apart.
    while (Ref item{PyIter_Next(it.get())}) {
        if (!PyUnicode_Check(item.get())) {
            raise_type_error(not_instance_text(item.get(), "str"));
            wrap_argument_error("transforms");
            return false;
        }
        Utf8Arg name;
        // An encoding failure of one name is passed on as it stands, without the "transforms"
        // argument wrapping the other failures get.
        if (!name.read(item.get())) return false;  // UnicodeEncodeError, unchanged
        names.push_back(std::move(name));
        holders.push_back(std::move(item));
    }
    // Reached only when the iterator itself raised, for example a generator that throws partway;
    // names read before that are discarded with the vectors.
    if (PyErr_Occurred()) {
        wrap_argument_error("transforms");
        return false;
    }
    return true;
}

// The names callers pass to parse_with_transforms. They are the module's own and differ from
// each transform's name(), which the transforms report about themselves.
struct TransformEntry {
    // Matched exactly and case-sensitively by find_transform, so "TOC" or "auto_slug" are unknown.
    std::string_view name;
    // Every entry receives the optional repo, but only the github entry uses it; the other two
    // ignore it.
    std::unique_ptr<ovra_transform::Transform> (*make)(std::optional<std::string_view> repo);
};

constexpr TransformEntry kTransforms[] = {
    {"auto-slug",
     [](std::optional<std::string_view>) -> std::unique_ptr<ovra_transform::Transform> {
         return std::make_unique<ovra_transform::AutoSlug>();
     }},
    {"toc",
     [](std::optional<std::string_view>) -> std::unique_ptr<ovra_transform::Transform> {
         return std::make_unique<ovra_transform::TableOfContents>();
     }},
    {"github",
     [](std::optional<std::string_view> repo) -> std::unique_ptr<ovra_transform::Transform> {
         // repo views the text of a Utf8Arg that lives only for the call, so the transform gets
         // its own std::string copy and can outlive the view.
         if (repo) return std::make_unique<ovra_github::GithubReferences>(std::string(*repo));
         return std::make_unique<ovra_github::GithubReferences>();
     }},
};

// Linear scan over the three entries; returns the first match, or nullptr for an unknown name,
// which the caller turns into ValueError.
const TransformEntry* find_transform(std::string_view name) {
    for (const TransformEntry& entry : kTransforms)
        if (entry.name == name) return &entry;
    return nullptr;
}

constexpr const char* kTransformParams[] = {"input", "transforms", "repo"};

PyObject* py_parse_with_transforms(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                   PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        // Three parameters of which two are required; an omitted repo leaves bound[2] null, which
        // is checked below.
        static constexpr Signature sig{"parse_with_transforms", kTransformParams, 3, 2};
        PyObject* bound[3];
        if (!bind_args(sig, args, nargsf, kwnames, bound)) return nullptr;
        Utf8Arg input;
        if (!input.extract(bound[0], "input")) return nullptr;
        std::vector<Ref> holders;
        std::vector<Utf8Arg> names;
        if (!extract_transform_names(bound[1], holders, names)) return nullptr;
        Utf8Arg repo_arg;
        std::optional<std::string_view> repo;
        // An omitted repo and repo=None both leave repo empty, so the github transform is built
        // with its default constructor.
        if (bound[2] && bound[2] != Py_None) {
            if (!repo_arg.extract(bound[2], "repo")) return nullptr;
            repo = repo_arg.text();
        }
        ovra_transform::Pipeline pipeline;
        // Transforms are added in the caller's list order, and a repeated name adds a second,
        // separate instance. An empty list gives a pipeline with no transforms.
        for (const Utf8Arg& arg : names) {
            const std::string_view name = arg.text();
            const TransformEntry* entry = find_transform(name);
            // Any unknown name aborts before parsing, e.g. ["toc", "foo"] raises ValueError with
            // the message unknown transform: "foo" and the toc transform already added is dropped
            // with the pipeline.
            if (!entry) {
                std::string message = "unknown transform: \"";
                message.append(name);
                message += '"';
                raise_value_error(message);
                return nullptr;
            }
            pipeline.add(entry->make(repo));
        }
        // The pipeline does the parse itself from the input text and hands back the transformed
        // root.
        ovra_ast::Root root = pipeline.run(input.text());
        input.release();
        GcPause pause;
        return root_to_py(std::move(root));
    });
}

constexpr const char* kCollectParams[] = {"ast"};

PyObject* py_collect_text(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        static constexpr Signature sig{"collect_text", kCollectParams, 1, 1};
        PyObject* bound[1];
        if (!bind_args(sig, args, nargsf, kwnames, bound)) return nullptr;
        return collect_text_of(bound[0], TreeRoute::Direct);
    });
}

constexpr const char* kQueryParams[] = {"ast", "node_type"};

PyObject* py_query_all(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        static constexpr Signature sig{"query_all", kQueryParams, 2, 2};
        PyObject* bound[2];
        if (!bind_args(sig, args, nargsf, kwnames, bound)) return nullptr;
        Utf8Arg node_type;
        // node_type must be a str that encodes to UTF-8; the ast argument is passed on unread to
        // query_all_of.
        if (!node_type.extract(bound[1], "node_type")) return nullptr;
        return query_all_of(bound[0], node_type.text(), TreeRoute::Direct);
    });
}

constexpr const char* kValidateParams[] = {"ast", "schema"};

PyObject* py_validate(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        static constexpr Signature sig{"validate", kValidateParams, 2, 2};
        PyObject* bound[2];
        if (!bind_args(sig, args, nargsf, kwnames, bound)) return nullptr;
        return validate_of(bound[0], bound[1], TreeRoute::Direct);
    });
}

// With METH_NOARGS CPython passes null as the second argument, and it is ignored.
PyObject* py_version(PyObject*, PyObject*) {
    return PyUnicode_FromStringAndSize(kVersion, sizeof kVersion - 1);
}

// No METH_STATIC: CPython would then hide the module from `__self__`, and callers see the functions
// as bound to the module. The functions ignore their first argument either way.
constexpr int kFastFlags = METH_FASTCALL | METH_KEYWORDS;

template <class F>
PyCFunction as_cfunction(F f) {
    // The cast goes through the generic function pointer type void (*)() so compilers accept
    // turning a fastcall signature into PyCFunction; CPython calls it back with the real signature
    // chosen by the flags.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// In registration order, which is also the order of `__all__`.
PyMethodDef g_methods[] = {
    {"parse", as_cfunction(py_parse), kFastFlags,
     "parse(input)\n--\n\nParse an OVRA document and return the AST as a Python dict."},
    {"parse_with_defaults", as_cfunction(py_parse_with_defaults), kFastFlags,
     "parse_with_defaults(input)\n--\n\n"
     "Parse with default transforms (auto-slug + table of contents)."},
    {"parse_with_transforms", as_cfunction(py_parse_with_transforms), kFastFlags,
     "parse_with_transforms(input, transforms, repo=None)\n--\n\n"
     "Parse with a specific set of transforms.\n"
     "\n"
     "Supported transform names: ``\"auto-slug\"``, ``\"toc\"``, ``\"github\"``.\n"
     "Pass ``repo=\"owner/repo\"`` for the github transform."},
    {"validate", as_cfunction(py_validate), kFastFlags,
     "validate(ast, schema)\n--\n\n"
     "Validate an AST dict against a schema dict.\n"
     "Returns a list of diagnostic dicts."},
    {"collect_text", as_cfunction(py_collect_text), kFastFlags,
     "collect_text(ast)\n--\n\nExtract plain text from an AST dict."},
    {"query_all", as_cfunction(py_query_all), kFastFlags,
     "query_all(ast, node_type)\n--\n\n"
     "Find all nodes of a given type. Returns a list of node dicts."},
    {"version", as_cfunction(py_version), METH_NOARGS,
     "version()\n--\n\nReturn the OVRA parser version."},
};

// Adds one function: a built-in bound to the module, its name appended to `__all__`.
int add_function(PyObject* module, PyObject* module_name, PyMethodDef* def) {
    // A null defining class makes this a plain built-in: module becomes __self__ and module_name
    // its __module__.
    Ref fn(PyCMethod_New(def, module, module_name, nullptr));
    if (!fn) return -1;
    // The name is read back from the function object, so __all__ holds the same str that becomes
    // the attribute name.
    Ref name(PyObject_GetAttrString(fn.get(), "__name__"));
    if (!name) return -1;
    if (!PyUnicode_Check(name.get())) {
        raise_type_error(not_instance_text(name.get(), "str"));
        return -1;
    }
    PyObject* raw_all = nullptr;
    // An absent __all__ yields 0 with raw_all still null, so only the first function creates the
    // list and each later one appends to it.
    if (PyObject_GetOptionalAttrString(module, "__all__", &raw_all) < 0) return -1;
    Ref all(raw_all);
    if (!all) {
        all = Ref(PyList_New(0));
        if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
    } else if (!PyList_Check(all.get())) {
        raise_type_error(not_instance_text(all.get(), "list"));
        return -1;
    }
    if (PyList_Append(all.get(), name.get()) < 0) return -1;
    return PyObject_SetAttr(module, name.get(), fn.get());
}

int exec_module_body(PyObject* module) {
    // A null module means module creation already failed and set the error, so this only passes
    // the failure on.
    if (!module) return -1;
    if (!PyModule_Check(module)) {
        raise_type_error("'" + type_qualname(module) + "' object is not an instance of 'module'");
        return -1;
    }
    Ref module_name(PyObject_GetAttrString(module, "__name__"));
    if (!module_name) return -1;
    // Functions are added in g_methods order and the first failure stops the loop, leaving the
    // ones added before it in place.
    for (PyMethodDef& def : g_methods)
        if (add_function(module, module_name.get(), &def) < 0) return -1;
    return 0;
}

// C++ exceptions must not unwind into CPython's C frames, so each is turned into a Python error
// and the slot reports -1.
int exec_module(PyObject* module) {
    try {
        return exec_module_body(module);
    } catch (const std::exception& e) {
        raise_internal_fault(e.what());
    } catch (...) {
        raise_internal_fault("unknown internal error");
    }
    return -1;
}

// Py_MOD_GIL_NOT_USED declares the module safe to import without the GIL; in such builds
// read_plain_tree always declines the direct read.
PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

// Multi-phase initialisation with an m_size of 0: the module keeps no per-module state, and
// everything is set up by the exec slot.
PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT,
    "_ovra",
    "OVRA Python module.",
    0,
    nullptr,
    g_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace ovra_py

// PyModuleDef_Init only hands back the definition; CPython then creates the module and runs
// exec_module on it.
PyMODINIT_FUNC PyInit__ovra(void) { return PyModuleDef_Init(&ovra_py::g_module); }

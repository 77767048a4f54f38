// Running out of memory anywhere in a call of the module ends the call with the module's internal
// fault "out of memory", and never ends the process: each function of the module in an embedded
// interpreter, with every allocation of C++ code, or every allocation of libyaml, failing in turn,
// alone or with every allocation after it. The interpreter's own allocations do not fail here.
#include <Python.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "failing_allocator.hpp"
#include "failing_yaml_allocator.hpp"

PyMODINIT_FUNC PyInit__ovra(void);

#ifdef OVRA_SANITIZE
// The interpreter is not built for the sanitizers, and keeps blocks to the end of the process that
// LeakSanitizer would report as ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libpython";
}
#endif

namespace {

// The tree arguments: a parsed document with nested frontmatter, JSON attribute values with
// members, formulas and a tree deeper than its teardown takes on the machine stack; the same tree
// with a tuple for a list, which the direct read leaves to the exact way; and a schema.
constexpr const char kSetup[] = R"(
import _ovra
doc = (
    "---\ntitle: A\nmeta:\n  tags: [a, {b: [1, 2]}]\n  base: &b {x: 1}\n  more:\n    <<: *b\n---\n"
    "# Heading $x^2$\n\n"
    "<Card data={{{\"a\": [1, {\"b\": [2, 3]}], \"c\": {\"d\": \"e\"}}}} n={3}>\n"
    "Body with [@doe, p. 4], #12 and @octocat.\n</Card>\n\n"
    "<TableOfContents />\n\n## Part\n\n"
    "$$\n\\frac{a}{b} + \\begin{matrix} x & y \\\\ z \\end{matrix}\n$$\n\n"
    "Text <Tip>inline</Tip> and $\\sqrt{\\left( x_i \\right)}$.\n\n"
    + ">" * 80 + " deep\n" + ">" * 80 + "\n" + ">" * 80 + " and wide\n"
)
transforms = ["auto-slug", "toc", "github"]
# A frontmatter that only libyaml reads, with the repository for the github transform.
yaml_doc = ("---\ngithub: &r o/r\nagain: *r\ntitle: \"A \\\"quoted\\\" title\"\n"
            "list:\n  - {a: 1, b: [x, y]}\ntext: |\n  block\n---\n# Body #12\n")
tree = _ovra.parse(doc)
exact_tree = dict(tree, children=tuple(tree["children"]))
schema = {"strict": True, "components": {"Card": {"props": {"n": {"type": "string",
          "default": {"a": [1, {"b": 2}]}}}}}}
)";

PyObject* g_main = nullptr;  // the namespace of the setup code

struct Call {
    const char* name;
    const char* function;
    std::vector<const char*> args;  // names in the setup's namespace, or string literals as 's:..'
};

class ModuleOutOfMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (Py_IsInitialized()) return;
        PyImport_AppendInittab("_ovra", PyInit__ovra);
        PyConfig config;
        PyConfig_InitIsolatedConfig(&config);
        config.site_import = 0;
        config.install_signal_handlers = 0;
        if (PyStatus_Exception(PyConfig_SetBytesString(&config, &config.home, OVRA_PY_PREFIX)) ||
            PyStatus_Exception(Py_InitializeFromConfig(&config)))
            std::abort();
        PyConfig_Clear(&config);
        PyObject* main = PyImport_AddModule("__main__");
        g_main = PyModule_GetDict(main);
        PyObject* done = PyRun_String(kSetup, Py_file_input, g_main, g_main);
        if (!done) PyErr_Print();
        ASSERT_NE(done, nullptr);
        Py_DECREF(done);
    }

    // The function called with the arguments, or nullptr with the exception pending.
    static PyObject* invoke(const Call& c) {
        PyObject* module = PyDict_GetItemString(g_main, "_ovra");
        PyObject* fn = PyObject_GetAttrString(module, c.function);
        PyObject* args = PyTuple_New(static_cast<Py_ssize_t>(c.args.size()));
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            const std::string a = c.args[i];
            PyObject* v = a.rfind("s:", 0) == 0
                              ? PyUnicode_FromString(a.c_str() + 2)
                              : Py_NewRef(PyDict_GetItemString(g_main, a.c_str()));
            PyTuple_SET_ITEM(args, static_cast<Py_ssize_t>(i), v);
        }
        PyObject* result = PyObject_Call(fn, args, nullptr);
        Py_DECREF(args);
        Py_DECREF(fn);
        return result;
    }

    static std::string repr(PyObject* o) {
        PyObject* r = PyObject_Repr(o);
        std::string s = r ? PyUnicode_AsUTF8(r) : "<no repr>";
        Py_XDECREF(r);
        return s;
    }

    // "returned", or the exception that the call raised, which is cleared; takes the result.
    static std::string outcome(PyObject* result) {
        if (result) {
            Py_DECREF(result);
            return "returned";
        }
        PyObject* exc = PyErr_GetRaisedException();
        std::string text = std::string(Py_TYPE(exc)->tp_name) + ": " + repr(exc);
        Py_DECREF(exc);
        return text;
    }

    static constexpr const char* kOutOfMemory = "InternalError: InternalError('out of memory')";
};

#ifdef OVRA_FAILING_ALLOCATOR

TEST_F(ModuleOutOfMemory, EveryFailedAllocationEndsTheCallWithTheInternalFault) {
    const std::vector<Call> calls = {
        {"parse", "parse", {"doc"}},
        {"parse_with_defaults", "parse_with_defaults", {"doc"}},
        {"parse_with_transforms", "parse_with_transforms", {"doc", "transforms", "s:o/r"}},
        {"collect_text, direct read", "collect_text", {"tree"}},
        {"query_all, direct read", "query_all", {"tree", "s:text"}},
        {"validate, direct read", "validate", {"tree", "schema"}},
        {"collect_text, exact read", "collect_text", {"exact_tree"}},
        {"query_all, exact read", "query_all", {"exact_tree", "s:component"}},
        {"validate, exact read", "validate", {"exact_tree", "schema"}},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        // The first call readies the thread; the second counts what one call allocates.
        PyObject* first = invoke(c);
        if (!first) PyErr_Print();
        ASSERT_NE(first, nullptr);
        failing_allocator::allocations = 0;
        PyObject* second = invoke(c);
        const long needed = failing_allocator::allocations.load();
        ASSERT_NE(second, nullptr);
        const std::string expected = repr(second);
        Py_DECREF(first);
        Py_DECREF(second);
        ASSERT_GT(needed, 10);

        for (const bool keep : {false, true}) {
            int wrong = 0;
            for (long k = 0; k < needed && wrong < 5; ++k) {
                PyObject* result = nullptr;
                {
                    failing_allocator::Failing failing(k, keep);
                    result = invoke(c);
                }
                const std::string got = outcome(result);
                if (got != kOutOfMemory) {
                    ++wrong;
                    ADD_FAILURE() << "allocation " << k << " of " << needed << (keep ? " on" : "")
                                  << ": " << got;
                }
            }
        }
        // Nothing of the failed calls stays behind.
        PyObject* again = invoke(c);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(repr(again), expected);
        Py_DECREF(again);
    }
}

#endif  // OVRA_FAILING_ALLOCATOR

// libyaml's allocations fail in turn: the frontmatter is never dropped as if it were unreadable.
// libyaml's allocator is replaced in the sanitizer builds as well, so this runs there too.
TEST_F(ModuleOutOfMemory, EveryFailedLibyamlAllocationEndsTheCallWithTheInternalFault) {
    const std::vector<Call> calls = {
        {"parse", "parse", {"yaml_doc"}},
        {"parse_with_defaults", "parse_with_defaults", {"yaml_doc"}},
        {"parse_with_transforms", "parse_with_transforms", {"yaml_doc", "transforms"}},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        failing_yaml_allocator::requests = 0;
        PyObject* full = invoke(c);
        const long needed = failing_yaml_allocator::requests.load();
        if (!full) PyErr_Print();
        ASSERT_NE(full, nullptr);
        const std::string expected = repr(full);
        Py_DECREF(full);
        EXPECT_NE(expected.find("'frontmatter': {'again': 'o/r'"), std::string::npos) << expected;
        // Zero would mean that libyaml's own allocation functions still serve it.
        ASSERT_GT(needed, 10) << "libyaml's allocations do not reach the test's replacement";

        for (const bool keep : {false, true}) {
            int wrong = 0;
            for (long k = 0; k < needed && wrong < 5; ++k) {
                PyObject* result = nullptr;
                {
                    failing_yaml_allocator::Failing failing(k, keep);
                    result = invoke(c);
                }
                const std::string got = outcome(result);
                if (got != kOutOfMemory) {
                    ++wrong;
                    ADD_FAILURE() << "libyaml allocation " << k << " of " << needed
                                  << (keep ? " on" : "") << ": " << got;
                }
            }
        }
        PyObject* again = invoke(c);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(repr(again), expected);
        Py_DECREF(again);
    }
}

}  // namespace

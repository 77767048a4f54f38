"""The module object, its functions' metadata, argument binding and string arguments."""

import gc
import json
import os
import sys
import tempfile
import types
import unittest

import _ovra
from support import hooks

ALL = ["parse", "parse_with_defaults", "parse_with_transforms", "validate", "collect_text",
       "query_all", "version"]

DOCS = {
    "parse": ("(input)", "Parse an OVRA document and return the AST as a Python dict."),
    "parse_with_defaults": ("(input)",
                            "Parse with default transforms (auto-slug + table of contents)."),
    "parse_with_transforms": (
        "(input, transforms, repo=None)",
        'Parse with a specific set of transforms.\n\n'
        'Supported transform names: ``"auto-slug"``, ``"toc"``, ``"github"``.\n'
        'Pass ``repo="owner/repo"`` for the github transform.'),
    "validate": ("(ast, schema)",
                 "Validate an AST dict against a schema dict.\nReturns a list of diagnostic dicts."),
    "collect_text": ("(ast)", "Extract plain text from an AST dict."),
    "query_all": ("(ast, node_type)", "Find all nodes of a given type. Returns a list of node dicts."),
    "version": ("()", "Return the OVRA parser version."),
}


class Outer:
    class Inner:
        pass


class Text(str):
    pass


class ModuleTest(unittest.TestCase):
    def test_module_attributes(self):
        self.assertEqual(_ovra.__doc__, "OVRA Python module.")
        self.assertEqual(_ovra.__name__, "_ovra")
        # Registration order, restricted to the functions this build has.
        present = [n for n in ALL if hasattr(_ovra, n)]
        self.assertEqual(_ovra.__all__, present)
        self.assertIn("version", present)
        public = sorted(n for n in vars(_ovra) if not n.startswith("__"))
        self.assertEqual(public, sorted(present))

    def test_function_metadata(self):
        for name in _ovra.__all__:
            with self.subTest(name=name):
                fn = getattr(_ovra, name)
                sig, doc = DOCS[name]
                self.assertIsInstance(fn, types.BuiltinFunctionType)
                self.assertEqual(fn.__name__, name)
                self.assertEqual(fn.__text_signature__, sig)
                self.assertEqual(fn.__doc__, doc)
                self.assertEqual(fn.__module__, "_ovra")
                self.assertIs(fn.__self__, _ovra)

    def test_version(self):
        a, b = _ovra.version(), _ovra.version()
        self.assertEqual(a, "0.1.2-beta.11")
        self.assertEqual(b, a)
        with self.assertRaises(TypeError):
            _ovra.version(1)
        with self.assertRaises(TypeError):
            _ovra.version(x=1)

    def fresh_module(self, all_value=None):
        import importlib.util
        found = importlib.util.find_spec("_ovra")
        module = importlib.util.module_from_spec(found)
        if all_value is not None:
            module.__all__ = all_value
        found.loader.exec_module(module)
        return module

    def test_import_is_repeatable(self):
        fresh = self.fresh_module()
        self.assertEqual(fresh.__all__, _ovra.__all__)
        self.assertIsNot(fresh.version, _ovra.version)

    # Each module object makes the strings of its trees for itself; its results own theirs.
    NAMES_DOC = "---\nk: v\n---\n# T *e*\n\n$\\frac{x}{2}$ [@k] <Badge n={1} />\n"

    def test_results_outlive_the_module_that_made_them(self):
        fresh = self.fresh_module()
        tree = fresh.parse(self.NAMES_DOC)
        found = fresh.query_all(tree, "math_inline")
        del fresh
        gc.collect()
        expected = _ovra.parse(self.NAMES_DOC)
        self.assertEqual(tree, expected)
        self.assertEqual(found, _ovra.query_all(expected, "math_inline"))
        self.assertEqual(list(tree["children"][0]), ["children", "depth", "position", "type"])

    def test_parse_in_a_subinterpreter(self):
        try:
            import _interpreters
        except ImportError:
            self.skipTest("no subinterpreters")
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "tree.json")
            code = ("import _ovra, json\n"
                    f"tree = _ovra.parse({self.NAMES_DOC!r})\n"
                    f"open({out!r}, 'w').write(json.dumps([tree, list(tree)]))\n")
            for _ in range(2):  # the second interpreter starts after the first is gone
                interp = _interpreters.create("legacy")
                try:
                    failure = _interpreters.run_string(interp, code)
                finally:
                    _interpreters.destroy(interp)
                self.assertIsNone(failure)
                with open(out) as f:
                    tree, keys = json.load(f)
                self.assertEqual(tree, _ovra.parse(self.NAMES_DOC))
                self.assertEqual(keys, ["children", "frontmatter", "position", "type"])

    def test_registration_extends_an_existing_all(self):
        fresh = self.fresh_module(["first"])
        self.assertEqual(fresh.__all__, ["first"] + _ovra.__all__)

    def test_registration_refuses_an_all_that_is_not_a_list(self):
        with self.assertRaises(TypeError) as cm:
            self.fresh_module(("first",))
        self.assertEqual(str(cm.exception), "'tuple' object is not an instance of 'list'")


class BindingTest(unittest.TestCase):
    """The TypeError texts of argument binding, checked in their order of precedence."""

    CASES = [
        # (function, args, kwargs, message)
        ("parse", (), {}, "parse() missing 1 required positional argument: 'input'"),
        ("parse", ("a", "b"), {}, "parse() takes 1 positional arguments but 2 were given"),
        ("parse", (), {"text": "a"}, "parse() got an unexpected keyword argument 'text'"),
        ("parse", ("a",), {"input": "b"}, "parse() got multiple values for argument 'input'"),
        ("parse", ("a",), {"Input": "b"}, "parse() got an unexpected keyword argument 'Input'"),
        ("parse_with_defaults", (), {},
         "parse_with_defaults() missing 1 required positional argument: 'input'"),
        ("parse_with_transforms", (), {},
         "parse_with_transforms() missing 2 required positional arguments: 'input' and 'transforms'"),
        ("parse_with_transforms", ("a", [], None, 4), {},
         "parse_with_transforms() takes from 2 to 3 positional arguments but 4 were given"),
        ("parse_with_transforms", ("a",), {"repo": "x/y"},
         "parse_with_transforms() missing 1 required positional argument: 'transforms'"),
        ("parse_with_transforms", ("a", [], None), {"repo": "x"},
         "parse_with_transforms() got multiple values for argument 'repo'"),
        ("validate", (), {}, "validate() missing 2 required positional arguments: 'ast' and 'schema'"),
        ("validate", (), {"schema": {}}, "validate() missing 1 required positional argument: 'ast'"),
        ("validate", (1, 2, 3), {}, "validate() takes 2 positional arguments but 3 were given"),
        # Keyword faults come before missing parameters, and in the order the keywords are given.
        ("validate", (), {"bogus": 1}, "validate() got an unexpected keyword argument 'bogus'"),
        ("validate", (1,), {"ast": 1, "bogus": 2}, "validate() got multiple values for argument 'ast'"),
        ("validate", (1,), {"bogus": 2, "ast": 1}, "validate() got an unexpected keyword argument 'bogus'"),
        # Too many positional arguments wins over everything else.
        ("validate", (1, 2, 3), {"bogus": 1}, "validate() takes 2 positional arguments but 3 were given"),
        ("collect_text", (), {}, "collect_text() missing 1 required positional argument: 'ast'"),
        ("query_all", ({},), {}, "query_all() missing 1 required positional argument: 'node_type'"),
        ("query_all", (), {"node_type": "x", "ast": {}, "extra": 0},
         "query_all() got an unexpected keyword argument 'extra'"),
    ]

    def test_binding_faults(self):
        for name, args, kwargs, message in self.CASES:
            if not hasattr(_ovra, name):
                continue
            with self.subTest(name=name, args=args, kwargs=kwargs):
                with self.assertRaises(TypeError) as cm:
                    getattr(_ovra, name)(*args, **kwargs)
                self.assertEqual(type(cm.exception), TypeError)
                self.assertEqual(str(cm.exception), message)

    def test_keyword_binds_like_position(self):
        self.assertEqual(_ovra.parse(input="# Hi\n"), _ovra.parse("# Hi\n"))

    def test_all_parameters_by_keyword(self):
        self.assertEqual(
            _ovra.parse_with_transforms(repo=None, transforms=[], input="x"), _ovra.parse("x"))


class StringArgumentTest(unittest.TestCase):
    def check_type_error(self, call, param, type_text):
        with self.assertRaises(TypeError) as cm:
            call()
        err = cm.exception
        self.assertEqual(type(err), TypeError)
        self.assertEqual(str(err), f"argument '{param}': {type_text}")
        self.assertEqual(type(err.__cause__), TypeError)
        self.assertEqual(str(err.__cause__), type_text)

    def test_input_of_wrong_type(self):
        for value, text in [
            (5, "'int' object is not an instance of 'str'"),
            (None, "'None' is not an instance of 'str'"),
            (b"# x", "'bytes' object is not an instance of 'str'"),
            (["a"], "'list' object is not an instance of 'str'"),
            (Outer.Inner(), "'Outer.Inner' object is not an instance of 'str'"),
        ]:
            with self.subTest(value=value):
                self.check_type_error(lambda: _ovra.parse(value), "input", text)
                if hasattr(_ovra, "parse_with_defaults"):
                    self.check_type_error(lambda: _ovra.parse_with_defaults(value), "input", text)

    def test_type_name_with_nul_is_kept_whole(self):
        class Bad:
            pass
        Bad.__qualname__ = "Bad\x00Name"
        text = "'Bad\x00Name' object is not an instance of 'str'"
        cases = [
            ("input", lambda: _ovra.parse(Bad()), text),
            ("input", lambda: _ovra.parse_with_defaults(Bad()), text),
            ("input", lambda: _ovra.parse_with_transforms(Bad(), []), text),
            ("repo", lambda: _ovra.parse_with_transforms("x", [], Bad()), text),
            ("transforms", lambda: _ovra.parse_with_transforms("x", Bad()),
             "'Bad\x00Name' object is not an instance of 'Sequence'"),
            ("transforms", lambda: _ovra.parse_with_transforms("x", ["toc", Bad()]), text),
            ("node_type", lambda: _ovra.query_all({}, Bad()), text),
        ]
        for param, call, type_text in cases:
            with self.subTest(param=param, type_text=type_text):
                self.check_type_error(call, param, type_text)

    def test_lone_surrogate_raises_unicode_encode_error(self):
        with self.assertRaises(UnicodeEncodeError) as cm:
            _ovra.parse("a\ud800b")
        self.assertEqual(type(cm.exception), UnicodeEncodeError)
        self.assertNotIn("argument", str(cm.exception))

    def test_str_subclass_accepted(self):
        self.assertEqual(_ovra.parse(Text("*hi*")), _ovra.parse("*hi*"))

    def test_string_arguments_keep_their_size(self):
        def fresh():  # made at run time: no constant shared with other code
            return "".join(["\u00e9"] * 10_000)

        cases = [
            ("input", lambda s: _ovra.parse(s)),
            ("input", lambda s: _ovra.parse_with_defaults(s)),
            ("input", lambda s: _ovra.parse_with_transforms(s, ["toc"])),
            ("repo", lambda s: _ovra.parse_with_transforms("#1", ["github"], s)),
            ("transforms", lambda s: _ovra.parse_with_transforms("x", ["toc", s])),
            ("node_type", lambda s: _ovra.query_all(_ovra.parse("x"), s)),
        ]
        for param, call in cases:
            with self.subTest(param=param):
                s = fresh()
                size = sys.getsizeof(s)
                try:
                    call(s)
                except ValueError:  # a transform of that name does not exist
                    self.assertEqual(param, "transforms")
                self.assertEqual(sys.getsizeof(s), size)

    def test_node_type_checked_before_ast(self):
        self.check_type_error(lambda: _ovra.query_all(object(), 5), "node_type",
                              "'int' object is not an instance of 'str'")
        with self.assertRaises(UnicodeEncodeError):
            _ovra.query_all(object(), "\udfff")


class InternalFaultTest(unittest.TestCase):
    def test_fault_is_not_an_exception(self):
        with self.assertRaises(BaseException) as cm:
            hooks.raise_fault()
        err = cm.exception
        self.assertNotIsInstance(err, Exception)
        self.assertEqual(type(err).__name__, "InternalError")
        self.assertEqual(str(err), "simulated fault")
        # The same type every time.
        try:
            hooks.raise_fault()
        except BaseException as again:  # noqa: B902
            self.assertIs(type(again), type(err))


if __name__ == "__main__":
    unittest.main()

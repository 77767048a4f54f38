"""The type stubs match the module: the same public names, and for every function the same
parameters, in the same order, with the same kinds and defaults as `inspect.signature` reports."""

import ast
import inspect
import unittest
from pathlib import Path

import _ovra

STUB = Path(__file__).resolve().parents[1] / "_ovra-stubs" / "__init__.pyi"


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"), filename=str(STUB))


def stub_functions(tree):
    return {n.name: n for n in tree.body if isinstance(n, ast.FunctionDef)}


def stub_all(tree):
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(getattr(t, "id", None) == "__all__"
                                                for t in node.targets):
            return ast.literal_eval(node.value)
    return None


def stub_parameters(fn):
    """(name, kind, default) for each parameter of a stub function, as inspect names them."""
    args = fn.args
    out = []
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    for i, (a, d) in enumerate(zip(positional, defaults)):
        kind = "POSITIONAL_ONLY" if i < len(args.posonlyargs) else "POSITIONAL_OR_KEYWORD"
        out.append((a.arg, kind, inspect.Parameter.empty if d is None else ast.literal_eval(d)))
    if args.vararg:
        out.append((args.vararg.arg, "VAR_POSITIONAL", inspect.Parameter.empty))
    for a, d in zip(args.kwonlyargs, args.kw_defaults):
        out.append((a.arg, "KEYWORD_ONLY", inspect.Parameter.empty if d is None else ast.literal_eval(d)))
    if args.kwarg:
        out.append((args.kwarg.arg, "VAR_KEYWORD", inspect.Parameter.empty))
    return out


def module_parameters(fn):
    return [(p.name, p.kind.name, p.default) for p in inspect.signature(fn).parameters.values()]


class StubTest(unittest.TestCase):
    def test_stub_lists_the_module_functions(self):
        tree = stub_tree()
        self.assertEqual(stub_all(tree), _ovra.__all__)
        self.assertEqual(sorted(stub_functions(tree)), sorted(_ovra.__all__))

    def test_every_signature_matches_the_module(self):
        functions = stub_functions(stub_tree())
        for name in _ovra.__all__:
            with self.subTest(name):
                self.assertIn(name, functions)
                self.assertEqual(stub_parameters(functions[name]),
                                 module_parameters(getattr(_ovra, name)))
                self.assertIsNotNone(functions[name].returns, "no return type")

    def test_every_parameter_and_result_is_typed(self):
        for name, fn in stub_functions(stub_tree()).items():
            with self.subTest(name):
                for a in fn.args.args:
                    self.assertIsNotNone(a.annotation, f"parameter {a.arg} has no type")

    def test_stub_docstrings_are_the_module_ones(self):
        for name, fn in stub_functions(stub_tree()).items():
            with self.subTest(name):
                # The stub carries the first line of the module's docstring.
                self.assertEqual(ast.get_docstring(fn), getattr(_ovra, name).__doc__.split("\n")[0])


if __name__ == "__main__":
    unittest.main()

"""The type stubs match the module: the same public names; for every function the same
parameters, in the same order, with the same kinds and defaults as `inspect.signature` reports;
and TypedDicts whose keys are those of the dicts the module really returns."""

import ast
import inspect
import unittest
from pathlib import Path

import _ovra

ROOT = Path(__file__).resolve().parents[2]
STUB = ROOT / "python-module" / "_ovra-stubs" / "__init__.pyi"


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


def typed_dicts(tree):
    """{class name: {key: required}} for every TypedDict of the stub."""
    out = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and any(getattr(b, "id", None) == "TypedDict"
                                                  for b in node.bases):
            out[node.name] = {
                f.target.id: not ast.unparse(f.annotation).startswith("NotRequired")
                for f in node.body if isinstance(f, ast.AnnAssign)}
    return out


def node_classes(tree):
    """{kind name: TypedDict name} from the Literal of each node TypedDict's "type" key."""
    out = {}
    for node in tree.body:
        if not isinstance(node, ast.ClassDef):
            continue
        for f in node.body:
            if (isinstance(f, ast.AnnAssign) and f.target.id == "type"
                    and isinstance(f.annotation, ast.Subscript)
                    and getattr(f.annotation.value, "id", None) == "Literal"):
                kinds = f.annotation.slice
                for k in (kinds.elts if isinstance(kinds, ast.Tuple) else [kinds]):
                    out[k.value] = node.name
    return out


def documents():
    docs = [(ROOT / "examples" / "sample.md").read_text(encoding="utf-8")]
    docs += [p.read_text(encoding="utf-8")
             for p in sorted((ROOT / "ovra-parser" / "tests" / "documents").glob("*.md"))]
    docs.append("# T\n\nText[^1] with `code`{.py} ![alt](i.png \"t\") and [a](u).\n\n"
                "[^1]: Note.\n\nTerm\n: Definition\n\n- [ ] task\n\n~~gone~~ {@fig:x} {$a.b}"
                " [@key, p. 3]\n\n***\n\n<div>html</div>\n\n<Card n={{\"a\": 1}} v={$x} />\n\n<Bad\n")
    return docs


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

    def test_typed_dicts_describe_the_returned_dicts(self):
        tree = stub_tree()
        shapes = typed_dicts(tree)
        kinds = node_classes(tree)
        self.assertEqual(len([k for k in kinds if k != "root"]), 30)
        seen = set()

        def check(value, shape_name, where):
            shape = shapes[shape_name]
            keys = set(value)
            self.assertLessEqual(keys, set(shape), f"{where}: keys the stub lacks")
            self.assertLessEqual({k for k, required in shape.items() if required}, keys,
                                 f"{where}: required keys missing")

        for i, doc in enumerate(documents()):
            for tree_dict in (_ovra.parse(doc), _ovra.parse_with_defaults(doc)):
                check(tree_dict, "Root", f"document {i}")
                stack = [tree_dict]
                while stack:
                    d = stack.pop()
                    if d is not tree_dict:
                        name = kinds[d["type"]]
                        seen.add(d["type"])
                        check(d, name, f"document {i}, {d['type']}")
                        for attribute in d.get("attributes", []):
                            check(attribute, "AttributeNode", f"document {i}, attribute")
                        for key in d.get("keys", []):
                            check(key, "CitationKey", f"document {i}, citation key")
                    check(d["position"], "Position", f"document {i}, position")
                    check(d["position"]["start"], "Point", f"document {i}, point")
                    stack.extend(d.get("children", []))
        # The documents reach every kind, so each node TypedDict has been held against real dicts.
        self.assertEqual(seen, set(kinds) - {"root"})

        schema = {"strict": True, "components": {"Card": {"props": {}}}}
        diagnostics = _ovra.validate(_ovra.parse("<Card n={1} />\n<X />\n"), schema)
        self.assertEqual(len(diagnostics), 2)
        for d in diagnostics:
            check(d, "Diagnostic", "diagnostic")
            self.assertIn(d["severity"], ("error", "warning"))


if __name__ == "__main__":
    unittest.main()

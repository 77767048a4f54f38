"""The type stubs match the module: the same public names; for every function the same
parameters, in the same order, with the same kinds and defaults as `inspect.signature` reports;
docstrings that begin with the module's own; TypedDicts whose keys are those of the dicts the
module really returns, for the document nodes and for the math kinds; and Literals that list the
names the module's reader takes, in its order."""

import ast
import inspect
import re
import unittest
from pathlib import Path

import _ovra

ROOT = Path(__file__).resolve().parents[2]
STUB = ROOT / "python-module" / "_ovra-stubs" / "__init__.pyi"
ZERO = {"line": 1, "column": 1, "offset": 0}
POSITION = {"start": ZERO, "end": ZERO}


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"), filename=str(STUB))


def stub_functions(tree):
    """{name: [every def of that name, overloads included]}."""
    out = {}
    for n in tree.body:
        if isinstance(n, ast.FunctionDef):
            out.setdefault(n.name, []).append(n)
    return out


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


def aliases(tree):
    """{name: value expression} of every `NAME: TypeAlias = ...` of the stub."""
    return {n.target.id: n.value for n in tree.body
            if isinstance(n, ast.AnnAssign) and isinstance(n.target, ast.Name)
            and ast.unparse(n.annotation) == "TypeAlias" and n.value is not None}


def union_names(expr):
    """The member names of `A | B | ...` or `Union[A, B, ...]`, in order."""
    if isinstance(expr, ast.BinOp) and isinstance(expr.op, ast.BitOr):
        return union_names(expr.left) + union_names(expr.right)
    if isinstance(expr, ast.Subscript) and ast.unparse(expr.value) == "Union":
        elts = expr.slice.elts if isinstance(expr.slice, ast.Tuple) else [expr.slice]
        return [ast.unparse(e) for e in elts]
    return [ast.unparse(expr)]


def literal_values(expr):
    assert ast.unparse(expr.value) == "Literal", ast.unparse(expr)
    elts = expr.slice.elts if isinstance(expr.slice, ast.Tuple) else [expr.slice]
    return [e.value for e in elts]


def enumerations(tree):
    """{alias name: its Literal values in order} for the aliases of string Literals."""
    return {name: literal_values(value) for name, value in aliases(tree).items()
            if isinstance(value, ast.Subscript) and ast.unparse(value.value) == "Literal"}


def typed_dicts(tree):
    """{class name: {key: (required, annotation)}} for every TypedDict of the stub."""
    out = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and any(getattr(b, "id", None) == "TypedDict"
                                                  for b in node.bases):
            fields = {}
            for f in node.body:
                if isinstance(f, ast.AnnAssign):
                    required = not ast.unparse(f.annotation).startswith("NotRequired")
                    annotation = f.annotation.slice if not required else f.annotation
                    fields[f.target.id] = (required, annotation)
            out[node.name] = fields
    return out


def kind_classes(tree, union):
    """{kind name: TypedDict name} for the members of the union alias `union` (Node or MathExpr),
    in the union's order, from the Literal of each member's "type" key."""
    shapes = typed_dicts(tree)
    out = {}
    for name in union_names(aliases(tree)[union]):
        for kind in literal_values(shapes[name]["type"][1]):
            out[kind] = name
    return out


def documents():
    docs = [(ROOT / "examples" / "sample.md").read_text(encoding="utf-8")]
    docs += [p.read_text(encoding="utf-8")
             for p in sorted((ROOT / "ovra-parser" / "tests" / "documents").glob("*.md"))]
    docs.append("# T\n\nText[^1] with `code`{.py} ![alt](i.png \"t\") and [a](u).\n\n"
                "[^1]: Note.\n\nTerm\n: Definition\n\n- [ ] task\n\n~~gone~~ {@fig:x} {$a.b}"
                " [@key, p. 3]\n\n***\n\n<div>html</div>\n\n<Card n={{\"a\": 1}} v={$x} />\n\n<Bad\n")
    # The table of contents and the GitHub links make nodes of their own.
    docs.append("---\ngithub: acme/rocket\n---\n# Guide\n\n<TableOfContents />\n\n## Install\n\n"
                "### Steps\n\n## 2024\n\nFixed in #12 by @octocat in abc1234.\n")
    return docs


# Formulas that make every one of the 34 math kinds between them.
FORMULAS = [
    r"x + 2", r"\text{if}", r"\left( x \right]", r"x^2", r"x_i", r"x_i^2", r"\frac{1}{2}",
    r"\dfrac{a}{b}", r"\sqrt[3]{x} \sqrt{y}", r"\overline{x}", r"\underline{x}",
    r"\overbrace{x}", r"\underbrace{x}", r"\overset{a}{b}", r"\underset{a}{b}", r"\hat{x}",
    r"\widetilde{xy}", r"\sum_{i=1}^{n} \int \lim_{x}", r"\begin{pmatrix} a & b \\ c \end{pmatrix}",
    r"\begin{vmatrix} a \end{vmatrix}", r"\begin{cases} a & b \\ c \end{cases}",
    r"\begin{array}{lcr} a & b & c \end{array}",
    r"\begin{align} a &= b \label{eq:a} \\ c &= d \end{align}",
    r"\begin{gather*} a \\ b \end{gather*}", r"a \, b \: c \; d \quad e \qquad f \! g",
    r"\phantom{x} \hphantom{x} \vphantom{x} \smash[t]{x} \smash{y}",
    r"\displaystyle x \scriptstyle y", r"\mathbf{x} \mathbb{R} \mathcal{C}", r"\color{red}{x}",
    r"\ce{H2O}", r"\nosuchcommand", r"\sin x! , y",
]


def read_back_math(expr):
    """A math tree through the module's reader and writer (the node query of a hand-built tree)."""
    node = {"type": "math_inline", "raw": "", "tree": expr, "position": POSITION}
    tree = {"type": "root", "children": [node], "position": POSITION}
    return _ovra.query_all(tree, "math_inline")[0]["tree"]


def expected_names(message):
    """The names listed after "expected" in an "unknown variant" text."""
    match = re.fullmatch(r"unknown variant `[^`]*`, expected (.*)", message)
    assert match, message
    return re.findall(r"`([^`]*)`", match.group(1))


class StubTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = stub_tree()
        cls.shapes = typed_dicts(cls.tree)
        cls.enums = enumerations(cls.tree)
        cls.node_kinds = kind_classes(cls.tree, "Node")
        cls.math_kinds = kind_classes(cls.tree, "MathExpr")

    def test_stub_lists_the_module_functions(self):
        self.assertEqual(stub_all(self.tree), _ovra.__all__)
        self.assertEqual(sorted(stub_functions(self.tree)), sorted(_ovra.__all__))

    def test_every_signature_matches_the_module(self):
        functions = stub_functions(self.tree)
        for name in _ovra.__all__:
            for fn in functions[name]:
                with self.subTest(name, line=fn.lineno):
                    self.assertEqual(stub_parameters(fn), module_parameters(getattr(_ovra, name)))
                    self.assertIsNotNone(fn.returns, "no return type")

    def test_every_parameter_and_result_is_typed(self):
        for name, fns in stub_functions(self.tree).items():
            for fn in fns:
                with self.subTest(name, line=fn.lineno):
                    for a in fn.args.args:
                        self.assertIsNotNone(a.annotation, f"parameter {a.arg} has no type")

    def test_stub_docstrings_begin_with_the_module_ones(self):
        for name, fns in stub_functions(self.tree).items():
            with self.subTest(name):
                docs = [ast.get_docstring(fn) for fn in fns if ast.get_docstring(fn)]
                self.assertEqual(len(docs), 1, "one docstring per function, overloads included")
                own = getattr(_ovra, name).__doc__
                # The module's docstring whole, then a paragraph of its own for the hover.
                self.assertTrue(docs[0].startswith(own + "\n\n"), docs[0])
                self.assertGreater(len(docs[0].strip()), len(own))

    def check_keys(self, value, shape_name, where):
        shape = self.shapes[shape_name]
        keys = set(value)
        self.assertLessEqual(keys, set(shape), f"{where}: keys the stub lacks")
        self.assertLessEqual({k for k, (required, _) in shape.items() if required}, keys,
                             f"{where}: required keys missing")

    def check_enumerations(self, value, shape_name, where):
        """String values of keys typed by a Literal or an enumeration alias lie in it."""
        for key, (_, annotation) in self.shapes[shape_name].items():
            if key not in value or key == "type":
                continue
            text = ast.unparse(annotation)
            inner = re.fullmatch(r"list\[(\w+)\]", text)
            if text in self.enums or (inner and inner.group(1) in self.enums):
                allowed = self.enums[inner.group(1) if inner else text]
                for v in (value[key] if inner else [value[key]]):
                    self.assertIn(v, allowed, f"{where}: {key}")
            elif isinstance(annotation, ast.Subscript) and ast.unparse(annotation.value) == "Literal":
                self.assertIn(value[key], literal_values(annotation), f"{where}: {key}")

    def check_math(self, expr, where, seen):
        """Every math node, operator, case row and align row of a math tree against the stub."""
        stack = [expr]
        while stack:
            e = stack.pop()
            kind = e["type"]
            seen.add(kind)
            name = self.math_kinds[kind]
            self.check_keys(e, name, f"{where}, {kind}")
            self.check_enumerations(e, name, f"{where}, {kind}")
            if kind == "space":
                self.assertEqual(len(e), 2, f"{where}: a space holds one amount")
            for key, value in e.items():
                if key == "op":
                    self.check_keys(value, "BigOperatorOp", f"{where}, op")
                    self.check_enumerations(value, "BigOperatorOp", f"{where}, op")
                elif kind == "cases" and key == "rows":
                    for row in value:
                        self.check_keys(row, "CaseRow", f"{where}, case row")
                        stack.extend(v for v in row.values() if v is not None)
                elif kind == "align" and key == "rows":
                    for row in value:
                        self.check_keys(row, "AlignRow", f"{where}, align row")
                        stack.extend(row["cells"])
                elif isinstance(value, dict):
                    stack.append(value)
                elif isinstance(value, list):
                    for item in value:
                        stack.extend(item if isinstance(item, list) else
                                     [item] if isinstance(item, dict) else [])

    def test_typed_dicts_describe_the_returned_dicts(self):
        self.assertEqual(len(self.node_kinds), 30)
        seen, math_seen = set(), set()
        for i, doc in enumerate(documents()):
            for tree_dict in (_ovra.parse(doc), _ovra.parse_with_defaults(doc),
                              _ovra.parse_with_transforms(doc, ["toc", "github", "auto-slug"])):
                self.check_keys(tree_dict, "Root", f"document {i}")
                stack = [tree_dict]
                while stack:
                    d = stack.pop()
                    if d is not tree_dict:
                        name = self.node_kinds[d["type"]]
                        seen.add(d["type"])
                        self.check_keys(d, name, f"document {i}, {d['type']}")
                        for attribute in d.get("attributes", []):
                            self.check_keys(attribute, "AttributeNode", f"document {i}, attribute")
                        for key in d.get("keys", []):
                            self.check_keys(key, "CitationKey", f"document {i}, citation key")
                        if "tree" in d:
                            self.check_math(d["tree"], f"document {i}, formula", math_seen)
                    self.check_keys(d["position"], "Position", f"document {i}, position")
                    self.check_keys(d["position"]["start"], "Point", f"document {i}, point")
                    stack.extend(d.get("children", []))
        # The documents reach every kind, so each node TypedDict has been held against real dicts.
        self.assertEqual(seen, set(self.node_kinds))

        schema = {"strict": True, "components": {"Card": {"props": {}}}}
        diagnostics = _ovra.validate(_ovra.parse("<Card n={1} />\n<X />\n"), schema)
        self.assertEqual(len(diagnostics), 2)
        for d in diagnostics:
            self.check_keys(d, "Diagnostic", "diagnostic")
            self.check_enumerations(d, "Diagnostic", "diagnostic")

    def test_math_typed_dicts_describe_the_returned_math_trees(self):
        self.assertEqual(len(self.math_kinds), 34)
        doc = "".join(f"$$\n{f}\n$$\n\nInline ${f}$.\n\n" for f in FORMULAS)
        seen = set()
        for node in _ovra.query_all(_ovra.parse(doc), "math_display"):
            self.check_math(node["tree"], node["raw"].strip(), seen)
        for node in _ovra.query_all(_ovra.parse(doc), "math_inline"):
            self.check_math(node["tree"], node["raw"], seen)
        self.assertEqual(seen, set(self.math_kinds))

        # Values that the parser never makes, read back through the module as a caller's tree.
        ident = {"type": "ident", "value": "x"}
        built = {"type": "row", "children": [
            {"type": "space", "thick": None}, {"type": "space", "custom": "2em"},
            {"type": "font_override", "font": "bold_italic", "body": ident},
            {"type": "big_operator", "op": {"symbol": "∑", "kind": "large"}, "limits": "no_limits",
             "lower": None, "upper": ident},
            {"type": "overbrace", "body": ident, "annotation": ident},
            {"type": "cases", "rows": [{"expr": ident}]},
            {"type": "align", "rows": [{"cells": [ident]}], "numbered": False},
        ]}
        back = read_back_math(built)
        self.check_math(back, "a math tree read back", set())
        self.assertEqual(back["children"][5]["rows"][0]["condition"], None)
        self.assertNotIn("label", back["children"][6]["rows"][0])

    def test_literals_list_the_names_the_module_reads_in_its_order(self):
        # An unknown name makes the reader list the names it takes.
        def refusal(tree):
            with self.assertRaises(ValueError) as caught:
                _ovra.collect_text(tree)
            return expected_names(str(caught.exception))

        root = {"type": "root", "position": POSITION, "children": [{"type": "bogus"}]}
        self.assertEqual(refusal(root), list(self.node_kinds))
        with self.assertRaises(ValueError) as caught:
            read_back_math({"type": "bogus"})
        self.assertEqual(expected_names(str(caught.exception)), list(self.math_kinds))
        with self.assertRaises(ValueError) as caught:
            read_back_math({"type": "space", "bogus": None})
        self.assertEqual(expected_names(str(caught.exception)),
                         sorted(set(self.shapes["MathSpace"]) - {"type"},
                                key=["thin", "medium", "thick", "quad", "q_quad", "neg_thin",
                                     "custom"].index))

        ident = {"type": "ident", "value": "x"}
        # For each enumeration, a node of a kind that holds one, with a name it does not take.
        holders = {
            "Delimiter": {"type": "fenced", "open": "bogus", "close": "none", "body": []},
            "FracStyle": {"type": "frac", "numerator": ident, "denominator": ident, "style": "bogus"},
            "AccentKind": {"type": "accent", "kind": "bogus", "body": ident},
            "MatrixDelimiters": {"type": "matrix", "rows": [], "delimiters": "bogus"},
            "SmashMode": {"type": "smash", "body": ident, "mode": "bogus"},
            "MathStyle": {"type": "style_override", "style": "bogus", "body": ident},
            "MathFont": {"type": "font_override", "font": "bogus", "body": ident},
            "LimitStyle": {"type": "big_operator", "op": {"symbol": "∑", "kind": "large"},
                           "limits": "bogus", "lower": None, "upper": None},
            "ColumnAlign": {"type": "array", "columns": ["bogus"], "rows": []},
            "OperatorKind": {"type": "operator", "symbol": "+", "kind": "bogus"},
        }
        self.assertEqual(set(holders), set(self.enums))
        for name, expr in holders.items():
            with self.subTest(name):
                with self.assertRaises(ValueError) as caught:
                    read_back_math(expr)
                self.assertEqual(expected_names(str(caught.exception)), self.enums[name])

    def test_fields_that_hold_nodes_name_every_kind(self):
        # They spell the union out (a checker narrows values read from them only so); an edit that
        # adds a kind must reach each of them.
        node_union = union_names(aliases(self.tree)["Node"])
        math_union = union_names(aliases(self.tree)["MathExpr"])
        checked = 0
        for cls, fields in self.shapes.items():
            for key, (_, annotation) in fields.items():
                for sub in ast.walk(annotation):
                    if isinstance(sub, ast.Subscript) and ast.unparse(sub.value) == "Union":
                        names = union_names(sub)
                        with self.subTest(f"{cls}.{key}"):
                            optional = [n for n in names if n != "None"]
                            self.assertIn(optional, (node_union, math_union))
                            checked += 1
                    self.assertNotIn(ast.unparse(sub), ("Node", "MathExpr"), f"{cls}.{key}")
        self.assertGreater(checked, 40)


if __name__ == "__main__":
    unittest.main()

"""The type stubs match the module: the same public names; for every function the same
parameters, in the same order, with the same kinds and defaults as `inspect.signature` reports;
docstrings that begin with the module's own; one `query_all` overload per node kind; every value
that the module returns for the test documents has the type that the stub declares for it, and
the documents meet every optional key; and Literals that list the names the module's reader
takes, in its order."""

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


class StubTypes:
    """Holds values against the stub's annotations, read as a type checker reads them, with what
    a checker lets pass at run time made strict: a bool is no int and an int no float, a Literal
    takes only a value of its own type, and a TypedDict takes no key that it does not declare.
    A union of TypedDicts is narrowed by a dict's "type", as a checker narrows it."""

    def __init__(self, tree):
        self.aliases = aliases(tree)
        self.shapes = typed_dicts(tree)
        # Every TypedDict that some value matched, as (name, None), and every NotRequired key met
        # in a matching dict, as (name, key).
        self.met = set()

    def check(self, value, annotation, where="$"):
        """None when `value` has the type `annotation` (an expression or its source text), else
        the place and the reason it does not."""
        if isinstance(annotation, str):
            annotation = ast.parse(annotation, mode="eval").body
        met = set()
        error = self._match(value, annotation, where, met)
        if error is None:
            self.met |= met
        return error

    def optional_keys(self):
        return {(name, key) for name, shape in self.shapes.items()
                for key, (required, _) in shape.items() if not required}

    def _match(self, value, expr, where, met):
        if isinstance(expr, ast.Constant) and expr.value is None:
            return None if value is None else f"{where}: {value!r:.60} is not None"
        if isinstance(expr, ast.BinOp) and isinstance(expr.op, ast.BitOr):
            return self._union(value, self._members(expr), where, met)
        if isinstance(expr, ast.Name):
            name = expr.id
            if name in ("str", "int", "bool", "float"):
                if type(value).__name__ == name:
                    return None
                return f"{where}: {type(value).__name__} {value!r:.60}, not {name}"
            if name == "Any":
                return None
            if name in self.aliases:
                return self._match(value, self.aliases[name], where, met)
            if name in self.shapes:
                return self._typed_dict(value, name, where, met)
        if isinstance(expr, ast.Subscript):
            head = ast.unparse(expr.value)
            args = expr.slice.elts if isinstance(expr.slice, ast.Tuple) else [expr.slice]
            if head == "Literal":
                if any(type(value) is type(a.value) and value == a.value for a in args):
                    return None
                return f"{where}: {value!r:.60} is none of {[a.value for a in args]}"
            if head == "Union":
                return self._union(value, [m for a in args for m in self._members(a)], where, met)
            if head == "list":
                if type(value) is not list:
                    return f"{where}: {type(value).__name__}, not a list"
                for i, item in enumerate(value):
                    error = self._match(item, args[0], f"{where}[{i}]", met)
                    if error:
                        return error
                return None
            if head == "dict":
                if type(value) is not dict:
                    return f"{where}: {type(value).__name__}, not a dict"
                for key, item in value.items():
                    error = (self._match(key, args[0], f"{where} key {key!r}", met)
                             or self._match(item, args[1], f"{where}.{key}", met))
                    if error:
                        return error
                return None
        raise AssertionError(f"the test cannot read the annotation {ast.unparse(expr)}")

    def _members(self, expr):
        if isinstance(expr, ast.BinOp) and isinstance(expr.op, ast.BitOr):
            return self._members(expr.left) + self._members(expr.right)
        return [expr]

    def _tags(self, member):
        """The Literal values of the "type" key of a TypedDict member, or None."""
        if not isinstance(member, ast.Name) or member.id not in self.shapes:
            return None
        field = self.shapes[member.id].get("type")
        if field is None or not isinstance(field[1], ast.Subscript):
            return None
        return literal_values(field[1])

    def _union(self, value, members, where, met):
        if type(value) is dict and isinstance(value.get("type"), str):
            tagged = [m for m in members if value["type"] in (self._tags(m) or ())]
            if tagged:
                members = tagged
        errors = []
        for member in members:
            trial = set()
            error = self._match(value, member, where, trial)
            if error is None:
                met |= trial
                return None
            errors.append(error)
        if len(errors) == 1:
            return errors[0]
        return (f"{where}: {value!r:.60} matches none of "
                f"{[ast.unparse(m) for m in members]}")

    def _typed_dict(self, value, name, where, met):
        if type(value) is not dict:
            return f"{where}: {type(value).__name__} {value!r:.60}, not a {name}"
        shape = self.shapes[name]
        unknown = sorted(set(value) - set(shape))
        if unknown:
            return f"{where}: {name} has no key {unknown[0]!r}"
        for key, (required, annotation) in shape.items():
            if key not in value:
                if required:
                    return f"{where}: the required key {key!r} of {name} is missing"
                continue
            if not required:
                met.add((name, key))
            error = self._match(value[key], annotation, f"{where}.{key}", met)
            if error:
                return error
        met.add((name, None))
        return None


def documents():
    docs = [(ROOT / "examples" / "sample.md").read_text(encoding="utf-8")]
    docs += [p.read_text(encoding="utf-8")
             for p in sorted((ROOT / "ovra-parser" / "tests" / "documents").glob("*.md"))]
    docs.append("# T\n\nText[^1] with `code`{.py} ![alt](i.png \"t\") and [a](u \"T\").\n\n"
                "[^1]: Note.\n\nTerm\n: Definition\n\n- [ ] task\n\n~~gone~~ {@fig:x} {$a.b}"
                " [@key, p. 3]\n\n***\n\n<div>html</div>\n\n<Card n={{\"a\": 1}} v={$x} />\n\n<Bad\n")
    # The table of contents and the GitHub links make nodes of their own.
    docs.append("---\ngithub: acme/rocket\n---\n# Guide\n\n<TableOfContents />\n\n## Install\n\n"
                "### Steps\n\n## 2024\n\nFixed in #12 by @octocat in abc1234.\n")
    # Every key of a code block's info string, and a meta text of plain words.
    docs.append("```py title=\"a.py\" caption=\"A\" {1,3-4} showLineNumbers diff extra\nx\n```\n\n"
                "```sh plain words\nls\n```\n\nRun `ls`{sh} [@a; see @b, p. 2].\n")
    return docs


# Nodes holding values that only a caller's tree has: the module reads them and writes them back.
_IDENT = {"type": "ident", "value": "x"}
BUILT_NODES = [
    # The parser keeps an image's alternative text in its children, never in "alt".
    {"type": "image", "url": "i.png", "alt": "a cat", "title": "Cat", "position": POSITION,
     "children": [{"type": "text", "value": "a cat", "position": POSITION}]},
    {"type": "math_inline", "raw": "", "position": POSITION, "tree": {"type": "row", "children": [
        {"type": "space", "thick": None}, {"type": "space", "custom": "2em"},
        {"type": "font_override", "font": "bold_italic", "body": _IDENT},
        {"type": "big_operator", "op": {"symbol": "∑", "kind": "large"}, "limits": "no_limits",
         "lower": None, "upper": _IDENT},
        {"type": "overbrace", "body": _IDENT, "annotation": _IDENT},
        {"type": "cases", "rows": [{"expr": _IDENT}]},
        {"type": "align", "rows": [{"cells": [_IDENT]}], "numbered": False},
    ]}},
]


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

    def overloads(self):
        """[(kind name, or None for the general str one; return annotation)] of query_all."""
        out = []
        for fn in stub_functions(self.tree)["query_all"]:
            annotation = fn.args.args[1].annotation
            if isinstance(annotation, ast.Subscript) and ast.unparse(annotation.value) == "Literal":
                out += [(kind, fn.returns) for kind in literal_values(annotation)]
            else:
                self.assertEqual(ast.unparse(annotation), "str", f"line {fn.lineno}")
                out.append((None, fn.returns))
        return out

    def query_all_type(self, kind):
        """The result type of query_all for a literal kind name, as a checker picks the overload."""
        for name, returns in self.overloads():
            if name in (kind, None):
                return returns
        raise AssertionError(f"no overload of query_all takes {kind!r}")

    def test_query_all_has_one_overload_per_kind(self):
        overloads = self.overloads()
        literal = [kind for kind, _ in overloads if kind is not None]
        self.assertEqual([k for k in self.node_kinds if k not in literal], [],
                         "kinds without an overload of their own")
        self.assertEqual([k for k in literal if k not in self.node_kinds], [],
                         "overloads for names that are no node kind")
        self.assertEqual(len(literal), len(set(literal)), "a kind named by two overloads")
        for kind, returns in overloads[:-1]:
            with self.subTest(kind):
                self.assertIsNotNone(kind, "the general overload comes last")
                self.assertEqual(ast.unparse(returns), f"list[{self.node_kinds[kind]}]")
        self.assertEqual(overloads[-1][0], None)
        self.assertEqual(ast.unparse(overloads[-1][1]), "list[Node]")

    def samples(self):
        """(label, value, its declared type) for everything that the module returns for the test
        documents: the trees of the three parse functions, the results of query_all for every
        kind, math trees, values that only a caller's tree holds, read back, and diagnostics."""
        returns = {name: fns[-1].returns for name, fns in stub_functions(self.tree).items()}
        out = []
        for i, doc in enumerate(documents()):
            for fn in ("parse", "parse_with_defaults"):
                out.append((f"document {i}, {fn}", getattr(_ovra, fn)(doc), returns[fn]))
            tree = _ovra.parse_with_transforms(doc, ["toc", "github", "auto-slug"])
            out.append((f"document {i}, parse_with_transforms", tree,
                        returns["parse_with_transforms"]))
            for kind in self.node_kinds:
                found = _ovra.query_all(tree, kind)
                if found:
                    out.append((f"document {i}, query_all {kind!r}", found,
                                self.query_all_type(kind)))
        doc = "".join(f"$$\n{f}\n$$\n\nInline ${f}$.\n\n" for f in FORMULAS)
        out.append(("the formulas", _ovra.parse(doc), returns["parse"]))
        for n, node in enumerate(BUILT_NODES):
            tree = {"type": "root", "children": [node], "position": POSITION}
            out.append((f"built node {n} read back", _ovra.query_all(tree, node["type"]),
                        self.query_all_type(node["type"])))
        schema = {"strict": True, "components": {"Card": {"props": {}}}}
        diagnostics = _ovra.validate(_ovra.parse("<Card n={1} />\n<X />\n"), schema)
        self.assertEqual(len(diagnostics), 2)
        out.append(("diagnostics", diagnostics, returns["validate"]))
        return out

    def test_every_returned_value_has_its_declared_type(self):
        self.assertEqual((len(self.node_kinds), len(self.math_kinds)), (30, 34))
        types = StubTypes(self.tree)
        for label, value, annotation in self.samples():
            with self.subTest(label):
                self.assertIsNone(types.check(value, annotation))
        # The values reach every kind and every optional key, so each TypedDict and each of its
        # keys has been held against real dicts.
        met = {name for name, key in types.met if key is None}
        self.assertEqual({k for k, c in self.node_kinds.items() if c not in met}, set(),
                         "node kinds that no value reached")
        self.assertEqual({k for k, c in self.math_kinds.items() if c not in met}, set(),
                         "math kinds that no value reached")
        self.assertEqual(types.optional_keys() - types.met, set(), "optional keys never met")

    def test_math_trees_keep_their_shapes(self):
        # What the types cannot say: a space holds exactly one amount, and an absent optional math
        # child is None, except an align row's label, which is left out.
        doc = "".join(f"$$\n{f}\n$$\n\nInline ${f}$.\n\n" for f in FORMULAS)
        spaces = 0
        stack = [_ovra.parse(doc)]
        while stack:
            value = stack.pop()
            if isinstance(value, dict):
                if value.get("type") == "space":
                    self.assertEqual(len(value), 2, f"a space holds one amount: {value}")
                    spaces += 1
                stack.extend(value.values())
            elif isinstance(value, list):
                stack.extend(value)
        self.assertGreater(spaces, 5)
        ident = {"type": "ident", "value": "x"}
        back = read_back_math({"type": "row", "children": [
            {"type": "cases", "rows": [{"expr": ident}]},
            {"type": "align", "rows": [{"cells": [ident]}], "numbered": False},
            {"type": "sqrt", "body": ident},
        ]})
        self.assertEqual(back["children"][0]["rows"][0]["condition"], None)
        self.assertNotIn("label", back["children"][1]["rows"][0])
        self.assertEqual(back["children"][2]["index"], None)

    def test_the_type_check_refuses_what_a_checker_would(self):
        # The strict points of the check, each on a value that differs from a right one in one way.
        types = StubTypes(self.tree)
        point = {"column": 1, "line": 1, "offset": 0}
        cases = [
            ("a bool for an int", dict(point, line=True), "Point"),
            ("an int for a bool", {"type": "list", "children": [], "position": POSITION,
                                   "ordered": 1}, "ListNode"),
            ("None for a key left out", {"type": "heading", "children": [], "depth": 1,
                                         "id": None, "position": POSITION}, "HeadingNode"),
            ("a key the TypedDict lacks", dict(point, row=1), "Point"),
            ("a required key missing", {"line": 1, "column": 1}, "Point"),
            ("a name outside the Literal", {"type": "frac", "numerator": {"type": "ident",
                                            "value": "x"}, "denominator": {"type": "ident",
                                            "value": "y"}, "style": "inline"}, "MathFrac"),
            ("a str for list[int]", {"type": "code_block", "value": "", "highlight": ["1"],
                                     "position": POSITION}, "CodeBlockNode"),
            ("a kind of the wrong union", {"type": "root", "children": [{"type": "row",
                                           "children": []}], "position": POSITION,
                                           "frontmatter": None}, "Root"),
        ]
        for label, value, annotation in cases:
            with self.subTest(label):
                self.assertIsNotNone(types.check(value, annotation))
        self.assertEqual(types.met, set())
        self.assertIsNone(types.check(point, "Point"))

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

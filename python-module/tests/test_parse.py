"""parse(): whole results of small documents, and the direct build against the written tree."""

import json
import subprocess
import sys
import textwrap
import unittest

import _ovra
from support import CORPUS_DIR, corpus_documents, deep_equal_ordered, hooks, SANITIZED


def pt(line, column, offset):
    return {"column": column, "line": line, "offset": offset}


def pos(start, end):
    return {"end": pt(*end), "start": pt(*start)}


def text(value, start, end):
    return {"position": pos(start, end), "type": "text", "value": value}


def root(children, end, frontmatter=None):
    return {"children": children, "frontmatter": frontmatter, "position": pos((1, 1, 0), end),
            "type": "root"}


class ParseTest(unittest.TestCase):
    def assertSameTree(self, got, expected):
        self.assertEqual(got, expected)
        self.assertIsNone(deep_equal_ordered(got, expected))

    def test_empty_document(self):
        got = _ovra.parse("")
        self.assertSameTree(got, root([], (1, 1, 0)))
        self.assertEqual(list(got), ["children", "frontmatter", "position", "type"])

    def test_paragraph(self):
        self.assertSameTree(_ovra.parse("a"), root([
            {"children": [text("a", (1, 1, 0), (1, 2, 1))], "position": pos((1, 1, 0), (1, 2, 1)),
             "type": "paragraph"},
        ], (1, 2, 1)))

    def test_heading_and_emphasis(self):
        doc = "# Hi *there*\n"
        self.assertSameTree(_ovra.parse(doc), root([
            {"children": [
                text("Hi ", (1, 3, 2), (1, 6, 5)),
                {"children": [text("there", (1, 7, 6), (1, 12, 11))],
                 "position": pos((1, 6, 5), (1, 13, 12)), "type": "emphasis"},
             ],
             "depth": 1, "position": pos((1, 1, 0), (2, 1, 13)), "type": "heading"},
        ], (2, 1, 13)))

    def test_frontmatter_and_component(self):
        doc = '---\nb: 1\na: [x, 2]\n---\n<Note type="x" n={3} f>hi</Note>\n'
        self.assertSameTree(_ovra.parse(doc), root([
            {"attributes": [
                {"name": "type", "position": pos((5, 7, 29), (5, 15, 37)), "value": "x"},
                {"name": "n", "position": pos((5, 16, 38), (5, 21, 43)), "value": 3},
                {"name": "f", "position": pos((5, 22, 44), (5, 23, 45)), "value": True},
             ],
             "children": [
                {"children": [text("hi", (5, 24, 46), (5, 26, 48))],
                 "position": pos((5, 24, 46), (5, 26, 48)), "type": "paragraph"}],
             "isInline": False, "name": "Note", "position": pos((5, 1, 23), (5, 33, 55)),
             "rawContent": "hi", "type": "component"},
        ], (6, 1, 56), frontmatter={"a": ["x", 2], "b": 1}))

    def test_inline_math(self):
        got = _ovra.parse("$x^2$")
        para = got["children"][0]
        math = para["children"][0]
        self.assertEqual(math, {
            "position": pos((1, 1, 0), (1, 6, 5)), "raw": "x^2",
            "tree": {"base": {"type": "ident", "value": "x"},
                     "script": {"type": "number", "value": "2"}, "type": "superscript"},
            "type": "math_inline"})
        self.assertEqual(list(math), ["position", "raw", "tree", "type"])
        self.assertEqual(list(math["tree"]), ["base", "script", "type"])

    def test_results_are_new_objects(self):
        doc = "# A\n\n- b\n- c\n"
        a, b = _ovra.parse(doc), _ovra.parse(doc)
        self.assertEqual(a, b)
        self.assertIsNot(a, b)
        self.assertIsNot(a["children"], b["children"])
        a["children"][0]["type"] = "changed"
        self.assertEqual(b["children"][0]["type"], "heading")

    def test_collector_state_is_restored(self):
        import gc
        was = gc.isenabled()
        try:
            for state in (False, True):
                (gc.enable if state else gc.disable)()
                _ovra.parse("# x\n\n$y$\n")
                self.assertEqual(gc.isenabled(), state)
                with self.assertRaises(TypeError):
                    _ovra.parse(1)
                self.assertEqual(gc.isenabled(), state)
        finally:
            (gc.enable if was else gc.disable)()

    def test_non_ascii_text(self):
        doc = "h\u00e9llo \u4e16\u754c \U0001f600\n"
        value = _ovra.parse(doc)["children"][0]["children"][0]["value"]
        self.assertEqual(value, doc.rstrip("\n"))


# Documents that between them reach every node kind, the optional fields and many math kinds.
DOCS = [
    "",
    "plain",
    "---\ntitle: T\nlist: [1, -2, 1.5, true, null, {k: v}]\n---\n# Head {#id}\n",
    "# H1\n\n## H2 *em* **strong** ~~del~~ `code`{js}\n\n---\n\n> quote\n>> deeper\n",
    "1. one\n2. two\n   - [x] done\n   - [ ] todo\n\n* a\n\n  b\n",
    "| a | b |\n|---|:-:|\n| 1 | 2 |\n",
    "```js title=\"x.js\" {1,3-5} showLineNumbers diff caption=\"C\"\nlet a;\n```\n\n    indented\n",
    "[link](http://x.y \"T\") ![img](i.png \"I\") <http://auto.link>\n",
    "Note[^1].\n\n[^1]: The *note*.\n",
    "Term\n: Definition\n",
    "<div>\nhtml block\n</div>\n\ninline <span>html</span>\n",
    "See [@key, p. 12; see @other] and {@fig:x} and {$page.title} and \\$5.\n",
    "$$ {#eq:one}\n\\frac{a}{b} + \\sqrt[3]{x} - \\sum_{i=0}^{n} x_i\n$$\n",
    "$\\left( \\begin{pmatrix} a & b \\\\ c \\end{pmatrix} \\right]$ "
    "$\\begin{cases} x & y > 0 \\\\ z \\end{cases}$ $\\hat{x} \\overbrace{a} \\underset{b}{c}$\n",
    "$$\n\\begin{align} a &= b \\label{l} \\\\ c &= d \\end{align}\n$$\n\n"
    "$$\n\\begin{array}{lcr} 1 & 2 & 3 \\end{array} \\begin{gather} x \\end{gather}\n$$\n",
    "$\\mathbf{x} \\displaystyle y \\color{red}{z} \\ce{H2O} \\text{t} \\, \\quad \\phantom{p}"
    " \\smash[t]{s} \\overline{o} \\unknowncmd \\lim_{x} \\int\\limits_0^1$\n",
    "<Tabs>\n<Tab title=\"A\" data={{\"k\": [1, 2]}} arr={[1, \"x\"]}>\nbody *x*\n</Tab>\n</Tabs>\n\n"
    "<Badge label=\"b\" /> and <Kbd>Ctrl</Kbd> inline\n",
    "<Broken\n\ntext <Unclosed> more\n\n</Stray>\n",
    "<Outer>\n\n<Never>\n\nbody\n",
]


class DirectBuildTest(unittest.TestCase):
    """The direct build gives the very objects the written JSON value converts to."""

    def check(self, doc, label):
        direct = _ovra.parse(doc)
        written = hooks.parse_via_writer(doc)
        diff = deep_equal_ordered(direct, written)
        self.assertIsNone(diff, f"{label}: {diff}")

    def test_test_documents(self):
        for i, doc in enumerate(DOCS):
            with self.subTest(i=i):
                self.check(doc, f"document {i}")

    def test_corpus_documents(self):
        names = ("tiny.md", "small.md") if SANITIZED else ("tiny.md", "small.md", "medium.md",
                                                           "large.md")
        docs = corpus_documents(names)
        if not docs:
            self.skipTest(f"skipped the shared benchmark corpus: {CORPUS_DIR} is not there")
        for name, doc in docs.items():
            with self.subTest(name=name):
                self.check(doc, name)

    def test_deep_documents(self):
        # The direct build keeps its own stack: nesting far deeper than the native stack could
        # follow gives the same objects as the writer.
        depth = 1050
        docs = [
            ">" * depth + " x\n",
            "".join(f"<C{i}>\n" for i in range(depth)) + "x\n" +
            "".join(f"</C{i}>\n" for i in reversed(range(depth))),
            "- " * 300 + "x\n",
            "$" + "{" * 5000 + "x" + "}" * 5000 + "$\n",
            "<A>\n" * 100_000,
            ">" * 100_000 + "\n",
            "[" * 100_000 + "x" + "]" * 100_000 + "\n",
        ]
        for i, doc in enumerate(docs):
            with self.subTest(i=i):
                self.check(doc, f"deep document {i}")

    def test_values_the_parser_never_makes(self):
        p = pos((0, 0, 0), (0, 0, 0))

        def m(type_name, **fields):
            return {"type": type_name, **fields}

        x = m("ident", value="x")
        trees = [
            m("operator", symbol="+", kind="binary"),
            m("row", children=[x, m("number", value="1"), m("text", value="t"), m("chem", value="c")]),
            m("fenced", open="floor", close="none", body=[x]),
            m("subsuperscript", base=x, sub=x, sup=x),
            m("subscript", base=x, script=x),
            m("frac", numerator=x, denominator=x, style="display"),
            m("sqrt", index=x, body=x),
            m("sqrt", index=None, body=x),
            m("overline", body=x), m("underline", body=x),
            m("overbrace", body=x, annotation=x), m("underbrace", body=x, annotation=None),
            m("overset", over=x, base=x), m("underset", under=x, base=x),
            m("accent", kind="wide_tilde", body=x),
            m("big_operator", op={"symbol": "\u2211", "kind": "large"}, limits="no_limits",
              lower=x, upper=None),
            m("matrix", rows=[[x], [x, x], []], delimiters="double_pipe"),
            m("cases", rows=[{"expr": x, "condition": x}, {"expr": x, "condition": None}]),
            m("array", columns=["left", "center", "right"], rows=[[x]]),
            m("align", rows=[{"cells": [x, x], "label": "l"}, {"cells": []}], numbered=True),
            m("gather", rows=[x], numbered=False),
            m("space", thick=None), m("space", custom="2em"), m("space", q_quad=None),
            m("phantom", body=x), m("h_phantom", body=x), m("v_phantom", body=x),
            m("smash", body=x, mode="bottom"),
            m("style_override", style="script_script", body=x),
            m("font_override", font="bold_italic", body=x),
            m("color", color="red", body=x),
            m("error", raw="\\bad", message="unknown command: \\bad"),
        ]
        children = [
            {"type": "math_inline", "raw": "r", "tree": t, "position": p} for t in trees
        ] + [
            {"type": "math_display", "raw": "r", "tree": x, "label": "eq", "position": p},
            {"type": "paragraph", "depth": 3, "ordered": False, "checked": True, "id": "i",
             "children": [], "position": p},
            {"type": "code_block", "value": "v", "lang": "l", "meta": "m", "title": "t",
             "highlight": [1, 4294967295], "showLineNumbers": False, "diff": True, "caption": "c",
             "position": p},
            {"type": "code_inline", "value": "v", "lang": "py", "position": p},
            {"type": "image", "url": "u", "title": "t", "alt": "a", "children": [], "position": p},
            {"type": "link", "url": "u", "title": "t", "children": [], "position": p},
            {"type": "footnote_reference", "label": "1",
             "children": [{"type": "emphasis", "children": [], "position": p}], "position": p},
            {"type": "citation", "keys": [{"id": "k", "prefix": "see", "locator": "p. 1"},
                                          {"id": "j"}], "position": p},
            {"type": "cross_ref", "target": "fig:x", "position": p},
            {"type": "variable", "path": "a.b", "position": p},
            {"type": "error", "message": "m", "rawContent": "", "position": p},
            {"type": "component", "name": "C", "isInline": True, "children": [], "position": p,
             "attributes": [
                 {"name": "n", "value": None, "position": p},
                 {"name": "f", "value": -5, "position": p},
                 {"name": "d", "value": 0.5, "position": p},
                 {"name": "s", "value": "", "position": p},
                 {"name": "a", "value": [[{"z": 1, "a": 2}]], "position": p},
                 {"name": "o", "value": {"b": {}, "a": []}, "position": p},
                 {"name": "v", "value": {"path": "x", "position": p}, "position": p}]},
        ]
        tree = {"type": "root", "frontmatter": [{"y": 1, "x": 2}], "children": children,
                "position": p}
        direct, written = hooks.rebuild(tree), hooks.rewrite(tree)
        self.assertIsNone(deep_equal_ordered(direct, written))
        # Keys in ascending byte order, whatever order the records declare.
        self.assertEqual(list(direct["children"][5]["tree"]),
                         ["denominator", "numerator", "style", "type"])
        self.assertEqual(direct["children"][6]["tree"]["index"], x)
        self.assertIsNone(direct["children"][7]["tree"]["index"])
        self.assertEqual(list(direct["children"][21]["tree"]), ["thick", "type"])
        self.assertEqual(list(direct["children"][-1]["attributes"][4]["value"][0][0]), ["a", "z"])


@unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
class OutOfMemoryTest(unittest.TestCase):
    def test_no_parse_returns_a_cut_tree(self):
        # A table too large for the address space left: the call fails, or it returns every row.
        script = textwrap.dedent("""
            import json, resource, _ovra
            rows = 300_000
            doc = "| a | b |\\n|---|---|\\n" + "| x | y |\\n" * rows
            with open("/proc/self/status") as f:
                vm = next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024
            limit = vm + (256 << 20)
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            out = []
            for name, args in (("parse", ()), ("parse_with_defaults", ()),
                               ("parse_with_transforms", (["github", "toc"],))):
                try:
                    root = getattr(_ovra, name)(doc, *args)
                except BaseException as e:
                    out.append([name, type(e).__name__, str(e)])
                else:
                    table = root["children"][0]["children"] if root["children"] else []
                    out.append([name, "returned", len(root["children"]), len(table)])
            print(json.dumps(out))
        """)
        run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                             timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        for name, outcome, *rest in json.loads(run.stdout):
            with self.subTest(name):
                if outcome == "returned":
                    self.assertEqual(rest, [1, 300_001])  # the header row and every body row
                elif outcome != "MemoryError":
                    self.assertEqual([outcome, rest], ["InternalError", ["out of memory"]])


if __name__ == "__main__":
    unittest.main()

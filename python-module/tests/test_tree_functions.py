"""parse_with_defaults, parse_with_transforms, validate, query_all and collect_text."""

import bisect
import collections.abc
import copy
import unittest

import _ovra
from node_kinds import NODE_KINDS
from support import deep_equal_ordered, hooks, nested_list

TOC_DOC = """<TableOfContents />

# Title

## First Part

Text #12 and @octocat.

### Sub *part*

#### Too deep
"""


def walk(nodes):
    stack = list(reversed(nodes))
    while stack:
        n = stack.pop()
        yield n
        stack.extend(reversed(n.get("children", [])))


def toc_urls(tree):
    toc = tree["children"][0]
    assert toc["type"] == "component" and toc["name"] == "TableOfContents", toc
    return [n["url"] for n in walk(toc["children"]) if n["type"] == "link"]


def heading_ids(tree):
    return [n.get("id") for n in walk(tree["children"]) if n["type"] == "heading"]


def links(tree):
    return [n["url"] for n in walk(tree["children"]) if n["type"] == "link"]


def position_faults(doc, tree):
    """Each point of the tree whose line and column are not those of its offset in `doc`, by the
    parser's convention (only a line feed ends a line; columns count bytes from 1). The all-zero
    points of a generated table of contents are left out."""
    data = doc.encode()
    starts = [0] + [i + 1 for i, b in enumerate(data) if b == 0x0A]

    def expected(offset):
        line = bisect.bisect_right(starts, offset)
        return {"column": offset - starts[line - 1] + 1, "line": line, "offset": offset}

    faults = []
    for n in walk(tree["children"]):
        for where in [n] + n.get("attributes", []):
            for end in ("start", "end"):
                p = where["position"][end]
                if p != {"column": 0, "line": 0, "offset": 0} and p != expected(p["offset"]):
                    faults.append((n["type"], n.get("value"), end, p))
    return faults


class TransformFunctionTest(unittest.TestCase):
    def assertSameTree(self, a, b):
        self.assertIsNone(deep_equal_ordered(a, b))

    def test_defaults(self):
        tree = _ovra.parse_with_defaults(TOC_DOC)
        self.assertEqual(list(tree), ["children", "frontmatter", "position", "type"])
        self.assertEqual(heading_ids(tree), ["title", "first-part", "sub-part", "too-deep"])
        self.assertEqual(toc_urls(tree), ["#first-part", "#sub-part"])

    def test_pipelines(self):
        parsed = _ovra.parse(TOC_DOC)
        self.assertSameTree(_ovra.parse_with_transforms(TOC_DOC, []), parsed)
        self.assertSameTree(_ovra.parse_with_transforms(TOC_DOC, ("auto-slug", "toc")),
                            _ovra.parse_with_defaults(TOC_DOC))
        # The contents are built before the headings have ids.
        late = _ovra.parse_with_transforms(TOC_DOC, ["toc", "auto-slug"])
        self.assertEqual(toc_urls(late), ["", ""])
        self.assertEqual(heading_ids(late), ["title", "first-part", "sub-part", "too-deep"])
        toc_only = _ovra.parse_with_transforms(TOC_DOC, ["toc"])
        self.assertEqual(toc_urls(toc_only), ["", ""])
        self.assertEqual(heading_ids(toc_only), [None] * 4)
        # A repository given without the github transform changes nothing.
        self.assertSameTree(_ovra.parse_with_transforms(TOC_DOC, ["auto-slug"], "o/r"),
                            _ovra.parse_with_transforms(TOC_DOC, ["auto-slug"]))

    def test_github(self):
        parsed = _ovra.parse(TOC_DOC)
        for repo in (None, ""):
            with self.subTest(repo=repo):
                self.assertSameTree(_ovra.parse_with_transforms(TOC_DOC, ["github"], repo), parsed)
        tree = _ovra.parse_with_transforms(TOC_DOC, ["github"], repo="owner/repo")
        self.assertEqual(links(tree), ["https://github.com/owner/repo/issues/12",
                                       "https://github.com/octocat"])
        with_front = "---\ngithub: front/matter\n---\n" + TOC_DOC
        self.assertEqual(links(_ovra.parse_with_transforms(with_front, ["github"]))[0],
                         "https://github.com/front/matter/issues/12")
        self.assertEqual(links(_ovra.parse_with_transforms(with_front, ["github"], ""))[0],
                         "https://github.com/front/matter/issues/12")

    def test_positions_agree_with_offsets(self):
        # Line feeds inside text values (HTML block lines, raw HTML and comments over several
        # lines, soft breaks, a component's body) before and between the references that the
        # github transform splits them at.
        docs = [
            "<div>\nsee #1 here\n</div>\n",
            "---\ngithub: o/r\n---\n<TableOfContents />\n\n## Head #4 and @me\n\n"
            "First line #1\nsecond @dev line\n\u00e9 deadbeef1 end\nlast #2\n",
            "> <div>\n> #1 and\n> @me\n> </div>\n\n- item #3\n  more @you\n",
            "<Card>\nText #3\nmore @x and\n\n<p>\n#7 <b>@y</b>\n</p>\n</Card>\n",
            "| a |\n|---|\n| #1 @b |\n\nhard  \n#5 break\\\n@c\n",
            "a <span>\n#1</span>\nb\r\n#2\r\n",
            "a <span\ntitle='#1 @me'>x</span> <!-- x\n#3\n\u00e9 @me -->\n",
        ]
        for doc in docs:
            with self.subTest(doc=doc):
                tree = _ovra.parse_with_transforms(doc, ["auto-slug", "toc", "github"], "o/r")
                self.assertTrue(links(tree))
                self.assertEqual(position_faults(doc, tree), [])

    def test_github_piece_after_a_line_feed(self):
        tree = _ovra.parse_with_transforms("<div>\nsee #1 here\n</div>\n", ["github"], "o/r")
        html = tree["children"][0]
        pieces = [(n.get("value"), n["position"]["start"], n["position"]["end"])
                  for n in walk(html["children"]) if n["type"] in ("text", "link")]
        self.assertIn((" here\n", {"column": 7, "line": 2, "offset": 12},
                       {"column": 1, "line": 3, "offset": 18}), pieces)

    def test_unknown_names(self):
        for names in (["Toc"], ["TOC"], [" toc"], ["table-of-contents"], ["github-references"],
                      ["toc", "bogus"], ["bogus", "toc"], [""]):
            with self.subTest(names=names):
                bad = next(n for n in names if n not in ("toc", "github", "auto-slug"))
                with self.assertRaises(ValueError) as cm:
                    _ovra.parse_with_transforms("# x\n", names)
                self.assertEqual(str(cm.exception), f'unknown transform: "{bad}"')

    def test_transforms_argument_faults(self):
        class Seq(collections.abc.Sequence):
            def __init__(self, exc):
                self.exc = exc

            def __len__(self):
                return 1

            def __getitem__(self, i):
                raise self.exc

        cases = [
            ("toc", "Can't extract `str` to `Vec`"),
            ({"toc"}, "'set' object is not an instance of 'Sequence'"),
            ({"toc": 1}, "'dict' object is not an instance of 'Sequence'"),
            (5, "'int' object is not an instance of 'Sequence'"),
            (iter(["toc"]), "'list_iterator' object is not an instance of 'Sequence'"),
            (None, "'None' is not an instance of 'Sequence'"),
            (["toc", 1], "'int' object is not an instance of 'str'"),
            (["toc", None], "'None' is not an instance of 'str'"),
            (Seq(TypeError("from the sequence")), "from the sequence"),
        ]
        for value, text in cases:
            with self.subTest(value=value):
                with self.assertRaises(TypeError) as cm:
                    _ovra.parse_with_transforms("# x\n", value)
                self.assertEqual(type(cm.exception), TypeError)
                self.assertEqual(str(cm.exception), f"argument 'transforms': {text}")
                self.assertEqual(str(cm.exception.__cause__), text)
        # A TypeError whose text cannot be made still ends the call as the prefixed TypeError.
        class Unprintable:
            def __str__(self):
                raise RuntimeError("no text")
        original = TypeError(Unprintable())
        with self.assertRaises(TypeError) as cm:
            _ovra.parse_with_transforms("# x\n", Seq(original))
        self.assertEqual(type(cm.exception), TypeError)
        self.assertEqual(str(cm.exception), "argument 'transforms': <exception str() failed>")
        self.assertIs(cm.exception.__cause__, original)
        # Errors of other types pass unchanged.
        with self.assertRaises(KeyError):
            _ovra.parse_with_transforms("# x\n", Seq(KeyError("k")))
        with self.assertRaises(UnicodeEncodeError):
            _ovra.parse_with_transforms("# x\n", ["\ud800"])

    def test_argument_order(self):
        # input, then transforms, then repo; all before any name is looked at.
        with self.assertRaises(TypeError) as cm:
            _ovra.parse_with_transforms(1, "toc", 2)
        self.assertEqual(str(cm.exception), "argument 'input': 'int' object is not an instance of 'str'")
        with self.assertRaises(TypeError) as cm:
            _ovra.parse_with_transforms("x", ["bogus"], 2)
        self.assertEqual(str(cm.exception), "argument 'repo': 'int' object is not an instance of 'str'")
        with self.assertRaises(TypeError):
            _ovra.parse_with_transforms("x", 1, 2)
        with self.assertRaises(TypeError) as cm:
            _ovra.parse_with_transforms("x", ["bogus", 1])
        self.assertEqual(str(cm.exception),
                         "argument 'transforms': 'int' object is not an instance of 'str'")


SCHEMA = {
    "components": {
        "Note": {"props": {"type": {"type": "string", "required": True},
                           "level": {"type": "number"}}},
        "Box": {"props": {}, "self_closing": True},
    },
}


class ValidateTest(unittest.TestCase):
    def test_diagnostics(self):
        self.assertEqual(_ovra.validate(_ovra.parse("# Plain\n"), SCHEMA), [])
        tree = _ovra.parse('<Note level="high" extra>\nx\n</Note>\n')
        found = _ovra.validate(tree, SCHEMA)
        for d in found:
            self.assertEqual(list(d), ["column", "component", "line", "message", "severity"])
        self.assertEqual(sorted((d["severity"], d["message"]) for d in found), [
            ("error", "missing required prop `type`"),
            ("error", "prop `level` on <Note> expects number, got string"),
            ("warning", "unknown prop `extra` on <Note>"),
        ])
        self.assertTrue(all(d["component"] == "Note" and d["line"] == 1 for d in found))

    def test_failing_steps(self):
        tree = _ovra.parse("x")
        for ast, schema, text in [
            ({}, SCHEMA, "missing field `type`"),
            (tree, {}, "missing field `components`"),
            ({}, {}, "missing field `type`"),  # the tree is read before the schema
            ({"type": "root", "children": [], "position": 1}, b"", "invalid type: byte array, "
             "expected any valid JSON value"),  # both converted before anything is read
            (tree, {"components": {"A": {}}}, "missing field `props`"),
            (nested_list(100_000), SCHEMA, "recursion limit exceeded"),
        ]:
            with self.subTest(text=text):
                with self.assertRaises(ValueError) as cm:
                    _ovra.validate(ast, schema)
                self.assertEqual(type(cm.exception), ValueError)
                self.assertEqual(str(cm.exception), text)


class QueryAndTextTest(unittest.TestCase):
    DOC = "# One\n\n- a\n  - b\n\n<Card>\n\n## Two *deep*\n\n</Card>\n"

    def test_query_all(self):
        tree = _ovra.parse(self.DOC)
        before = copy.deepcopy(tree)
        headings = _ovra.query_all(tree, "heading")
        self.assertEqual([h["depth"] for h in headings], [1, 2])
        self.assertEqual(headings[1], tree["children"][2]["children"][0])
        lists = _ovra.query_all(tree, "list")
        self.assertEqual(len(lists), 2)
        self.assertEqual(lists[0], tree["children"][1])
        self.assertIn(lists[1], lists[0]["children"][0]["children"])
        for name in ("Text", "root", "", "heading "):
            self.assertEqual(_ovra.query_all(tree, name), [])
        texts = _ovra.query_all(tree, "text")
        self.assertEqual([t["value"] for t in texts], ["One", "a", "b", "Two ", "deep"])
        # The results are new objects; the caller's tree is left as it was.
        headings[0]["depth"] = 9
        self.assertEqual(tree, before)

    def test_footnote_reference_children_are_not_searched(self):
        p = {"end": {"column": 1, "line": 1, "offset": 0}, "start": {"column": 1, "line": 1, "offset": 0}}
        inner = [{"type": "emphasis", "children": [], "position": p},
                 {"type": "component", "name": "C", "isInline": False, "attributes": [],
                  "children": [], "position": p}]
        tree = {"type": "root", "frontmatter": None, "position": p, "children": [
            {"type": "footnote_reference", "label": "1", "children": inner, "position": p},
            {"type": "footnote_definition", "label": "1", "children": copy.deepcopy(inner),
             "position": p},
        ]}
        self.assertEqual(len(_ovra.query_all(tree, "emphasis")), 1)
        self.assertEqual(len(_ovra.query_all(tree, "component")), 1)
        self.assertEqual(len(_ovra.query_all(tree, "footnote_reference")), 1)

    def test_entered_kinds(self):
        """query_all and collect_text enter the children of the kinds that the hand-written table
        of the C++ suites gives the node query, on both ways of reading the tree."""
        probes = hooks.entered_kind_probes()
        self.assertEqual(len(probes), 21)
        for kind, entered, tree in probes:
            with self.subTest(kind=kind):
                for query in (_ovra.query_all, hooks.query_all_exact):
                    self.assertEqual(len(query(tree, "text")), 1 if entered else 0)
                for collect in (_ovra.collect_text, hooks.collect_text_exact):
                    self.assertEqual(collect(tree), "probe" if entered else "")

    def test_kind_list_of_the_suites(self):
        """The one list of kinds that the suites use, read from the stub, is the module's own."""
        self.assertEqual(NODE_KINDS, tuple(hooks.node_kinds()))

    def test_collect_text(self):
        self.assertEqual(_ovra.collect_text(_ovra.parse(self.DOC)), "OneabTwo deep")
        self.assertEqual(_ovra.collect_text(_ovra.parse("---\n\n---\n")), "")
        self.assertEqual(_ovra.collect_text(_ovra.parse("")), "")
        # A capitalised tag that is never closed leaves the text of its document in order.
        doc = "Returns Promise<T> now.\n\n## API\n\nText.\n"
        self.assertEqual(_ovra.collect_text(_ovra.parse(doc)), "Returns Promise now.APIText.")
        with self.assertRaises(ValueError) as cm:
            _ovra.collect_text({"type": "leaf"})
        self.assertTrue(str(cm.exception).startswith("unknown variant `leaf`, expected `root`"))

    def test_deep_tree_arguments(self):
        deep = _ovra.parse(">" * 1000 + " x\n")
        self.assertEqual(_ovra.collect_text(deep), "x")
        found = _ovra.query_all(deep, "blockquote")
        self.assertEqual(len(found), 1000)
        self.assertIsNone(deep_equal_ordered(found[0], deep["children"][0]))
        self.assertEqual(_ovra.validate(deep, SCHEMA), [])
        # Deeper than the tree reader follows: an error text, never a crash.
        deeper = _ovra.parse(">" * 100_000 + " x\n")
        for call in (lambda: _ovra.collect_text(deeper), lambda: _ovra.query_all(deeper, "text"),
                     lambda: _ovra.validate(deeper, SCHEMA)):
            with self.assertRaises(ValueError) as cm:
                call()
            self.assertEqual(str(cm.exception), "recursion limit exceeded")

    def test_what_counts_toward_the_nesting_bound(self):
        # The bound that the README states: 2,048 levels, where the root, every node, every
        # children list and, in a formula, every math node and list of them count, and nothing
        # else; beside it, containers nested at most 20,000 deep anywhere in an argument.
        point = {"line": 1, "column": 1, "offset": 0}
        pos = {"start": point, "end": point}

        def root(children, frontmatter=None):
            return {"type": "root", "frontmatter": frontmatter, "children": children,
                    "position": pos}

        def components(depth, value):
            node = {"type": "component", "name": "C", "isInline": False, "children": [],
                    "position": pos, "attributes": [{"name": "a", "value": value,
                                                     "position": pos}]}
            for _ in range(depth - 1):
                node = {"type": "component", "name": "C", "isInline": False, "children": [node],
                        "position": pos, "attributes": []}
            return root([node])

        def rows(count):
            expr = {"type": "row", "children": []}
            for _ in range(count - 1):
                expr = {"type": "row", "children": [expr]}
            return root([{"type": "math_inline", "raw": "", "tree": expr, "position": pos}])

        cases = [
            # A text node 1,023 deep stands on level 2,047; one deeper is refused.
            ("1,021 block quotes", _ovra.parse("> " * 1021 + "x\n"), True),
            ("1,022 block quotes", _ovra.parse("> " * 1022 + "x\n"), False),
            # The innermost children list on level 2,048: attributes, positions, values don't count.
            ("components 1,023 deep", components(1023, {"a": [[[1]]]}), True),
            ("components 1,024 deep", components(1024, None), False),
            ("1,022 nested rows", rows(1022), True),
            ("1,023 nested rows", rows(1023), False),
            # The root is the first container, so 19,999 more in the frontmatter are the most.
            ("frontmatter 2,100 deep", root([], nested_list(2100)), True),
            ("frontmatter 19,999 deep", root([], nested_list(19_999)), True),
            ("frontmatter 20,000 deep", root([], nested_list(20_000)), False),
            ("frontmatter 100,000 deep", root([], nested_list(100_000)), False),
            ("attribute value 5,000 deep", components(1, nested_list(5000)), True),
            ("attribute value 100,000 deep", components(1, nested_list(100_000)), False),
        ]
        for name, tree, reads in cases:
            # A tuple of children takes the converting way instead of the direct read.
            converted = dict(tree, children=tuple(tree["children"]))
            for way, arg in (("direct", tree), ("converted", converted)):
                for call in (_ovra.collect_text, lambda t: _ovra.query_all(t, "text"),
                             lambda t: _ovra.validate(t, SCHEMA)):
                    with self.subTest(name, way=way):
                        if reads:
                            call(arg)
                            continue
                        with self.assertRaises(ValueError) as cm:
                            call(arg)
                        self.assertEqual(str(cm.exception), "recursion limit exceeded")


if __name__ == "__main__":
    unittest.main()

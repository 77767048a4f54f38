"""Invariants of whole trees over generated documents: positions stay inside the input, sibling
texts never overlap, every child lies inside its parent with its siblings in order (also after
the transforms, whose nodes must keep line and column in step with the offset), and every
task-list marker that the CommonMark reference reports is a `checked` on a list item. The full
sweep (many more documents, every Markdown file on the machine, npm READMEs) is
scripts/text_invariants.py."""

import io
import os
import sys
import unittest

from support import shared_path

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import _ovra  # noqa: E402
import text_invariants  # noqa: E402


def need_reference():
    """The CommonMark reference program and its generator, from the shared sets."""
    for name in ("cmark-oracle", "generate.py"):
        shared_path("commonmark", "oracle", name)


class GeneratedDocuments(unittest.TestCase):
    def setUp(self):
        need_reference()

    def test_fixed_seed(self):
        docs = text_invariants.generate(600, seed=2212)
        report = io.StringIO()
        failing = text_invariants.check(docs, out=report)
        self.assertEqual(failing, 0, report.getvalue())


class TreeOrder(unittest.TestCase):
    # Fixed seed and counts: the same documents on every run, a few seconds in all.
    SEED = 3303
    COUNT = 1500

    def test_generated_documents(self):
        docs = text_invariants.generate_shapes(self.COUNT, self.SEED)
        docs += text_invariants.generate_components(self.COUNT, self.SEED)
        if text_invariants.available():
            docs += text_invariants.generate(self.COUNT, self.SEED)[:self.COUNT]
        failing = []
        for doc_id, md in docs:
            size = len(md.encode("utf-8"))
            found = text_invariants.order_problems(_ovra.parse(md), size)
            found += text_invariants.transform_problems(md)
            if found:
                failing.append(f"{doc_id}: {found[0]}")
        # The first problem of a few documents; scripts/text_invariants.py --minimize reduces them.
        self.assertEqual(len(failing), 0,
                         f"{len(failing)} of {len(docs)} documents:\n" + "\n".join(failing[:10]))

    def test_left_out_of_the_order(self):
        # The generated table of contents has no place in the source; a component that opened
        # before an HTML block and closed on one of its lines stays in that line's html node.
        for md in ["<TableOfContents/>\n\n## A\n\n### B #1 @dev\n",
                   "> <Listing>\n>\n> </Listing>\n"]:
            with self.subTest(md=md):
                size = len(md.encode("utf-8"))
                self.assertEqual(text_invariants.order_problems(_ovra.parse(md), size), [])
                self.assertEqual(text_invariants.transform_problems(md), [])

    def test_faults_found(self):
        def node(kind, s, e, *kids, lines=None):
            ls, cs, le, ce = lines or (1, s + 1, 1, e + 1)
            return {"type": kind, "children": list(kids),
                    "position": {"start": {"line": ls, "column": cs, "offset": s},
                                 "end": {"line": le, "column": ce, "offset": e}}}

        zero = node("component", 0, 0, node("text", 0, 0, lines=(0, 0, 0, 0)),
                    lines=(0, 0, 0, 0))
        rows = [
            ("inside", node("paragraph", 0, 5, node("text", 0, 2), node("text", 2, 5)), None),
            ("outside", node("paragraph", 2, 5, node("text", 0, 2)), "outside its parent"),
            ("order", node("paragraph", 0, 5, node("text", 2, 5), node("text", 0, 2)),
             "before its previous sibling"),
            ("table of contents", node("paragraph", 3, 5, zero, node("text", 3, 5)), None),
            ("closed on an HTML line", node("html", 4, 9, node("component", 0, 8)), None),
            ("not closed on that line", node("html", 4, 9, node("component", 0, 3)),
             "outside its parent"),
        ]
        for name, tree, fault in rows:
            with self.subTest(name):
                found = text_invariants.order_problems({"type": "root", "children": [tree]}, 9)
                if fault is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(found and all(fault in f for f in found), found)
        # "ab\ncd": the line feed ends line 1; the offset after it is line 2, column 1.
        starts = text_invariants.line_starts(b"ab\ncd")
        for end, lines, fault in [(3, (1, 1, 2, 1), None), (3, (1, 1, 1, 4), "line/column"),
                                  (0, (0, 0, 0, 0), None), (0, (1, 1, 1, 1), None)]:
            with self.subTest(lines=lines):
                found = text_invariants.order_problems(
                    {"type": "root", "children": [node("text", 0, end, lines=lines)]}, 5, starts)
                if fault is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(found and fault in found[0], found)


class KnownShapes(unittest.TestCase):
    # Each once broke an invariant: an escaped backslash read twice, indentation before an HTML
    # block placed over the next line, a text reaching past the end of the input.
    def test_reduced_inputs(self):
        for md in ["a\\\\[x] b", "1. Step\n\n    <details>\n    </details>\n",
                   "\r\n=\n:</div>\n\t+", "- [x] a\n\n- [ ] b\n"]:
            with self.subTest(md=md):
                self.assertEqual(text_invariants.problems(md), [])

    def test_loose_task_list_against_the_reference(self):
        need_reference()
        md = "- [x] a\n\n- [ ] b\n"
        markers = text_invariants.reference_markers([("d", md)])["d"]
        self.assertEqual(markers, [1, 1])
        self.assertEqual(text_invariants.problems(md, markers), [])


if __name__ == "__main__":
    unittest.main()

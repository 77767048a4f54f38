"""Invariants of whole trees over generated documents: positions stay inside the input, sibling
texts never overlap, and every task-list marker that the CommonMark reference reports is a
`checked` on a list item. The full sweep (many more documents, every Markdown file on the
machine) is scripts/text_invariants.py."""

import io
import os
import sys
import unittest

from support import shared_path

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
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

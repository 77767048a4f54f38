"""Many calls, successful and failing, leave memory flat: no reference or native leak per call."""

# Memory over many calls: run one at a time, after the rest (see scripts/test.sh).
# ctest-labels: timed

import gc
import os
import sys
import unittest

import _ovra
from support import SANITIZED

# Under the sanitizers allocations go through the instrumented malloc, whose quarantine holds freed
# memory for a while, so RSS says nothing there; the calls still run to show they are clean.
CALLS = 20_000 if SANITIZED else 200_000

DOC = """---
title: Leak check
tags: [a, b]
---
# Title *em*

Text with $x^2 + \\frac{1}{2}$, a citation [@key, p. 1], {@fig:x} and {$page.title}.

<Note type="info" data={{"k": [1, 2]}}>
- item `code`{py}
</Note>

<Unclosed>
"""


def rss_kib():
    with open("/proc/self/statm") as f:
        pages = int(f.read().split()[1])
    return pages * os.sysconf("SC_PAGE_SIZE") // 1024


def measure(fn, calls):
    for _ in range(2_000):  # warm up caches, free lists and arenas
        fn()
    gc.collect()
    rss0, blocks0 = rss_kib(), sys.getallocatedblocks()
    for _ in range(calls):
        fn()
    gc.collect()
    return rss_kib() - rss0, sys.getallocatedblocks() - blocks0


def failing_calls():
    """One round of calls that fail, each at a different step."""
    tree = _ovra.parse("# x\n") if hasattr(_ovra, "parse") else {}
    for call, exc in [
        (lambda: _ovra.parse(), TypeError),
        (lambda: _ovra.parse("a", "b"), TypeError),
        (lambda: _ovra.parse(5), TypeError),
        (lambda: _ovra.parse(input="a", bogus=1), TypeError),
        (lambda: _ovra.parse("\ud800"), UnicodeEncodeError),
        (lambda: _ovra.parse_with_transforms("a", ["toc", 1]), TypeError),
        (lambda: _ovra.parse_with_transforms("a", ["toc", "bogus"]), ValueError),
        (lambda: _ovra.validate({"type": "root", "children": [{"x": [b"y"]}]}, {}), ValueError),
        (lambda: _ovra.validate(tree, {"components": 5}), ValueError),
        (lambda: _ovra.query_all({"type": "root", "children": [], "position": 7}, "text"),
         ValueError),
        (lambda: _ovra.collect_text([[[{"a": 2**70}]]]), ValueError),
    ]:
        try:
            call()
        except exc:
            pass
        except AttributeError:  # a function this build does not have yet
            pass


class LeakTest(unittest.TestCase):
    def check(self, label, fn, rounds, calls_per_round=1):
        rss, blocks = measure(fn, rounds)
        print(f"\n{label}: {rounds * calls_per_round} calls, RSS {rss:+d} KiB, allocated blocks {blocks:+d}",
              file=sys.stderr)
        if SANITIZED:
            return
        self.assertLess(rss, 4096, f"{label}: RSS grew by {rss} KiB")
        self.assertLess(abs(blocks), 1000, f"{label}: {blocks} Python blocks left behind")

    def test_parse_leaves_memory_flat(self):
        self.assertTrue(_ovra.parse(DOC)["children"])
        self.check("parse", lambda: _ovra.parse(DOC), CALLS)

    def test_failing_calls_leave_memory_flat(self):
        # Each round makes 11 failing calls.
        self.check("failing calls", failing_calls, CALLS // 11 + 1, 11)

    def test_tree_functions_leave_memory_flat(self):
        tree = _ovra.parse(DOC)
        schema = {"components": {"Note": {"props": {"type": {"type": "number"}}}}}

        def calls():
            _ovra.validate(tree, schema)
            _ovra.query_all(tree, "text")
            _ovra.collect_text(tree)
            _ovra.parse_with_defaults(DOC)
        self.check("tree functions", calls, CALLS // 20, 4)


if __name__ == "__main__":
    unittest.main()

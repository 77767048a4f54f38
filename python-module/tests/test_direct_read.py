"""The functions that take a tree read a plain argument straight from the caller's objects; every
other argument, and every one that fails, goes the exact way (convert into a JSON value, then
read). Both ways must give the same result or the same exception, type and text, and make the same
calls on the caller's objects, for parsed trees and for trees mutated in every way the readers
and the conversion tell apart.

To see one case again: `python3 -c "import test_direct_read as t; print(t.case(I, J))"` in this
folder, I and J being the document and mutation a failure reports."""

import random
import unittest

import _ovra
import test_mutations
import tree_mutator
from support import SANITIZED, deep_equal_ordered, hooks
from tree_mutator import CALLS, Items, Mutator, Record, SCHEMAS, nested_list, nested_paragraphs, outcome

SEED = 20261213
DOCUMENTS = 150 if SANITIZED else 600
MUTANTS = 6  # mutated trees per document
MAX_REPORTED = 5
KINDS = tree_mutator.KIND_NAMES + ("root", "Text")


def case(doc_index, mutant):
    """The tree of one document and mutation (mutant 0 is the parsed tree itself), with the node
    kind and schema the comparison uses."""
    rng = random.Random(f"direct-read-{SEED}-{doc_index}-{mutant}")
    tree = _ovra.parse(test_mutations.document(doc_index))
    if mutant:
        tree = Mutator(rng).mutate(tree, rng.randint(1, 3))
    return tree, rng.choice(KINDS), rng.choice(SCHEMAS)


def reads_directly(tree):
    return hooks.read_directly(tree) is not None


def compare(tree, kinds, schema):
    """Returns None, or a description of the first difference between the two ways."""
    # The whole tree as read, the parts that no function shows (the frontmatter) included.
    direct = hooks.read_directly(tree)
    if direct is not None:
        diff = deep_equal_ordered(direct, hooks.rewrite(tree))
        if diff is not None:
            return f"the tree read directly differs at {diff}"
    pairs = [
        ("collect_text", (_ovra.collect_text, hooks.collect_text_exact), (tree,)),
        ("validate", (_ovra.validate, hooks.validate_exact), (tree, schema)),
    ]
    pairs += [(f"query_all {kind!r}", (_ovra.query_all, hooks.query_all_exact), (tree, kind))
              for kind in kinds]
    for name, (direct, exact), args in pairs:
        got, got_calls = outcome(direct, *args)
        want, want_calls = outcome(exact, *args)
        if got[0] != want[0] or (got[0] == "raised" and got != want):
            return f"{name}: {got!r:.300} against the exact way's {want!r:.300}"
        if got[0] == "ok":
            diff = deep_equal_ordered(got[1], want[1])
            if diff is not None:
                return f"{name}: results differ at {diff}"
        if got_calls != want_calls:
            return f"{name}: calls on the caller's objects {got_calls!r:.300} against {want_calls!r:.300}"
    return None


DROP = object()
POS = {"end": {"column": 2, "line": 1, "offset": 1}, "start": {"column": 1, "line": 1, "offset": 0}}


def text_node(value="a"):
    return {"position": POS, "type": "text", "value": value}


def root(*children, **extra):
    r = {"children": list(children), "frontmatter": None, "position": POS, "type": "root"}
    r.update(extra)
    return r


class DirectReadTest(unittest.TestCase):
    def assertSameWays(self, tree, kind="text", schema=None):
        diff = compare(tree, (kind,), schema if schema is not None else {"components": {}})
        self.assertIsNone(diff)

    def test_parsed_trees_are_read_directly(self):
        for doc in test_mutations.SOURCES:
            tree = _ovra.parse(doc)
            self.assertTrue(reads_directly(tree))
            self.assertSameWays(tree, "heading")

    def test_cases(self):
        # (tree, read directly?)
        component = {"attributes": [{"name": "a", "position": POS, "value": float("nan")}],
                     "children": [], "isInline": False, "name": "C", "position": POS,
                     "type": "component"}
        cases = [
            (root(text_node()), True),
            (root(text_node(), data=b"x"), False),                    # ignored key, refused value
            (root(text_node(), data=nested_list(3000)), False),       # ignored, deep, converts
            (root(text_node(), data=nested_list(20001)), False),      # beyond the conversion's bound
            (root({"type": "text"}, data=b"x"), False),               # read fault before a conversion fault
            (root(dict(text_node(), lang=float("nan"))), True),       # ignored key holding NaN
            (root({"lang": float("nan"), "position": POS, "type": "code_inline", "value": "x"}), False),
            (root(component), True),                                  # NaN attribute value: null
            (root(text_node(tree_mutator.Text("a"))), False),
            (root(dict(text_node(), position={"end": POS["end"], "start": dict(POS["start"], line=True)})), False),
            (root(dict(text_node(), position={"end": POS["end"], "start": dict(POS["start"], line=2**64)})), False),
            (root(text_node("\ud800")), False),
            (root(text_node("é𝄞\0")), True),
            (root(text_node(), frontmatter={"a": [1, -2, 2.5, None, True, "x", 2**64 - 1]}), True),
            (root(text_node(), frontmatter={"a": -2**63 - 1}), False),
            (root(text_node(), frontmatter=float("nan")), True),      # null: no frontmatter
            (root(text_node(), frontmatter=[float("inf")]), True),
            (dict(root(text_node()), type={"root": None}), False),
            (Record(root(text_node())), False),
            (dict(root(), children=Items([text_node()])), False),
            (root(nested_paragraphs(1021, text_node())), True),
            (root(nested_paragraphs(1022, text_node())), False),
            (root(nested_paragraphs(1023, text_node())), False),
            (root(nested_paragraphs(1100, text_node())), False),
            (root({1: 2, "position": POS, "type": "text", "value": "a"}), False),
        ]
        for i, (tree, direct) in enumerate(cases):
            with self.subTest(i=i):
                self.assertEqual(reads_directly(tree), direct)
                for schema in SCHEMAS:
                    self.assertSameWays(tree, "text", schema)

    def test_every_key(self):
        # Each key of each shape of record that the fixtures hold (node kinds, positions, points,
        # attributes, citation keys, math nodes, the root): dropped, and set to values of every
        # type, one at a time, the rest of the tree left as parsed.
        variants = (DROP, None, True, 0, 255, 256, 2**32, 2**64, -1, 1.5, float("nan"), "",
                    "text", [], [1], {}, {"thin": None}, b"x", tree_mutator.Text("x"))
        seen = set()
        for doc in test_mutations.SOURCES:
            for tree in (_ovra.parse(doc), _ovra.parse_with_defaults(doc)):
                for d in [c for c, _, _ in Mutator(None).containers(tree) if type(c) is dict]:
                    shape = (d.get("type"), tuple(d))
                    # The node's own kind shows its fields written back; the others, the values
                    # that only attribute values and math trees hold.
                    kinds = ("component", "math_inline", "math_display")
                    if type(shape[0]) is str and shape[0] not in kinds:
                        kinds += (shape[0],)
                    for key in list(d):
                        if (shape, key) in seen:
                            continue
                        seen.add((shape, key))
                        old = d[key]
                        for v in variants:
                            if v is DROP:
                                del d[key]
                            else:
                                d[key] = v
                            diff = compare(tree, kinds, {"components": {}})
                            d[key] = old  # back in its place (iteration order aside)
                            self.assertIsNone(diff, f"{shape} with {key!r} set to {v!r}")
        self.assertGreater(len(seen), 100)

    def test_requests_to_stop_pass_through(self):
        # Raised by the caller's own objects deep inside a tree, after plain parts of it.
        class Stop(Record):
            def __init__(self, exc):
                super().__init__({})
                self.exc = exc

            def __len__(self):
                raise self.exc

        for exc in (KeyboardInterrupt(), SystemExit(3), RuntimeError("boom")):
            tree = root(text_node(), dict(text_node(), data=Stop(exc)))
            for fn in (_ovra.collect_text, hooks.collect_text_exact):
                with self.subTest(exc=exc, fn=fn):
                    expected = ValueError if isinstance(exc, Exception) else type(exc)
                    with self.assertRaises(expected) as caught:
                        fn(tree)
                    if expected is ValueError:
                        self.assertEqual(str(caught.exception), "RuntimeError: boom")

    def test_validate_reports_in_order(self):
        # The ast reads directly; the schema then fails its conversion, then its reading.
        tree = root(text_node())
        self.assertTrue(reads_directly(tree))
        with self.assertRaisesRegex(ValueError, "^invalid type: byte array, expected any valid JSON value$"):
            _ovra.validate(tree, {"components": b"x"})
        with self.assertRaisesRegex(ValueError, "^missing field `components`$"):
            _ovra.validate(tree, {})
        # A tree that fails to read still loses to the schema's conversion.
        with self.assertRaisesRegex(ValueError, "^invalid type: byte array, expected any valid JSON value$"):
            _ovra.validate(root({"type": "text"}), {"components": b"x"})

    def test_mutated_trees(self):
        failures, count, direct, total = [], 0, 0, 0
        for doc_index in range(DOCUMENTS):
            for mutant in range(MUTANTS + 1):
                tree, kind, schema = case(doc_index, mutant)
                total += 1
                direct += reads_directly(tree)
                diff = compare(tree, (kind,), schema)
                if diff is not None:
                    count += 1
                    if len(failures) < MAX_REPORTED:
                        failures.append(f"case({doc_index}, {mutant}): {diff}")
        if failures:
            self.fail(f"{count} of {total} trees differ; the first ones:\n" + "\n".join(failures))
        # Both ways are exercised: every parsed tree and some mutated ones read directly.
        self.assertGreater(direct, total // 4)
        self.assertLess(direct, total * 3 // 4)


if __name__ == "__main__":
    unittest.main()

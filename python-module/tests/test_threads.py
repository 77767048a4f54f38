"""Every function called from eight threads at once gives, call for call, what it gives on one.

The calls hold the interpreter lock for their whole length, so threads meet between calls and,
when an argument is made of Python-level containers, inside the conversion of that argument, whose
methods run Python code and let the interpreter switch threads in the middle of a call.
"""

# Eight threads at once: run one at a time, after the rest (see scripts/test.sh).
# ctest-labels: timed

import collections.abc
import sys
import threading
import unittest

import _ovra
from support import SANITIZED, corpus_documents, deep_equal_ordered
from test_parse import DOCS as TEST_DOCS

THREADS = 8
ROUNDS = 1 if SANITIZED else 2

GITHUB_DOC = "---\ngithub: front/matter\n---\n<TableOfContents />\n\n## Fix #12\n\nThanks @octocat, see 1a2b3c4d.\n"

SCHEMAS = [
    {"components": {
        "Badge": {"props": {"variant": {"type": "enum", "values": ["new", "old"], "required": True}},
                  "self_closing": True},
        "Image": {"props": {"size": {"type": "number"}, "layout": {"type": "variable"}}},
        "Tabs": {"props": {}, "allowed_children": ["Tab"]},
        "Tab": {"props": {"title": {"type": "string", "required": True}, "data": {"type": "object"}}},
        "Note": {"props": {"type": {"type": "string"}}},
        "Kbd": {"props": {}},
    }, "strict": True, "global_props": [["id", {"type": "string"}]]},
    {"components": {"Icon": {"props": {"name": {"type": "any", "required": True}}}}},
]


class PyMapping(collections.abc.Mapping):
    """A mapping whose every access is Python code."""

    def __init__(self, d):
        self._d = d

    def __getitem__(self, k):
        return self._d[k]

    def __iter__(self):
        return iter(self._d)

    def __len__(self):
        return len(self._d)


class PySequence(collections.abc.Sequence):
    def __init__(self, items):
        self._items = items

    def __getitem__(self, i):
        return self._items[i]

    def __len__(self):
        return len(self._items)


def python_backed(value):
    """The same value with every dict and list replaced by a Python-level container."""
    if isinstance(value, dict):
        return PyMapping({k: python_backed(v) for k, v in value.items()})
    if isinstance(value, list):
        return PySequence([python_backed(v) for v in value])
    return value


def outcome(fn, args):
    try:
        return ("ok", fn(*args))
    except Exception as e:  # noqa: BLE001 - the failure is part of the outcome
        return ("raised", type(e), str(e))


def differs(got, expected):
    if got[0] != expected[0]:
        return f"{got[:1] + got[1:][-1:]} != {expected[:1] + expected[1:][-1:]}"
    if got[0] == "raised":
        return None if got == expected else f"{got} != {expected}"
    return deep_equal_ordered(got[1], expected[1])


def build_calls():
    """(label, function, arguments) for every function, over documents, trees and schemas."""
    docs = dict(corpus_documents(("tiny.md", "small.md", "medium.md")))
    docs.update((f"test document {i}", d) for i, d in enumerate(TEST_DOCS))
    docs["github document"] = GITHUB_DOC
    calls = [("version", _ovra.version, ())]
    for name, doc in docs.items():
        tree = _ovra.parse(doc)
        calls += [
            (f"parse {name}", _ovra.parse, (doc,)),
            (f"parse_with_defaults {name}", _ovra.parse_with_defaults, (doc,)),
            (f"parse_with_transforms github {name}", _ovra.parse_with_transforms,
             (doc, ["github"], "owner/repo")),
            (f"parse_with_transforms toc,auto-slug,github {name}", _ovra.parse_with_transforms,
             (doc, ("toc", "auto-slug", "github"), "")),
            (f"collect_text {name}", _ovra.collect_text, (tree,)),
        ]
        calls += [(f"query_all {kind} {name}", _ovra.query_all, (tree, kind))
                  for kind in ("heading", "text", "component", "math_inline", "list")]
        calls += [(f"validate schema {i} {name}", _ovra.validate, (tree, schema))
                  for i, schema in enumerate(SCHEMAS)]
    for name in ("tiny.md", "test document 16", "test document 17", "github document"):
        if name not in docs:
            continue
        tree = python_backed(_ovra.parse(docs[name]))
        calls += [
            (f"collect_text python-backed {name}", _ovra.collect_text, (tree,)),
            (f"query_all python-backed {name}", _ovra.query_all, (tree, "text")),
            (f"validate python-backed {name}", _ovra.validate, (tree, python_backed(SCHEMAS[0]))),
        ]
    bad_tree = {"type": "root", "children": [], "position": None}
    calls += [
        ("parse of an int", _ovra.parse, (5,)),
        ("parse of a lone surrogate", _ovra.parse, ("a\ud800",)),
        ("unknown transform", _ovra.parse_with_transforms, ("# x\n", ["toc", "bogus"])),
        ("transforms as a str", _ovra.parse_with_transforms, ("# x\n", "toc")),
        ("validate of an empty tree", _ovra.validate, ({}, SCHEMAS[0])),
        ("validate of an empty schema", _ovra.validate, (_ovra.parse("x"), {})),
        ("validate of bytes", _ovra.validate, (b"x", SCHEMAS[0])),
        ("query_all of an int kind", _ovra.query_all, (bad_tree, 5)),
        ("collect_text of a bad position", _ovra.collect_text, (bad_tree,)),
        ("collect_text of a big int", _ovra.collect_text, (python_backed([{"a": 2**70}]),)),
    ]
    return calls


class ThreadTest(unittest.TestCase):
    def test_threads_match_a_single_thread(self):
        calls = build_calls()
        expected = [outcome(fn, args) for _, fn, args in calls]
        # The same inputs give the same outcome on one thread, too; failures are expected ones.
        self.assertEqual(sum(e[0] == "raised" for e in expected), 10)
        for (label, fn, args), e in zip(calls, expected):
            self.assertIsNone(differs(outcome(fn, args), e), label)

        mismatches = []
        lock = threading.Lock()
        start = threading.Barrier(THREADS)
        counts = [0] * THREADS

        def worker(k):
            # Each thread walks the calls from its own starting point, so different threads work
            # on different inputs at the same moment.
            order = list(range(len(calls)))
            shift = k * len(calls) // THREADS
            order = order[shift:] + order[:shift]
            if k % 2:
                order.reverse()
            start.wait()
            for _ in range(ROUNDS):
                for i in order:
                    label, fn, args = calls[i]
                    diff = differs(outcome(fn, args), expected[i])
                    counts[k] += 1
                    if diff is not None:
                        with lock:
                            mismatches.append(f"thread {k}, {label}: {diff}")

        old_interval = sys.getswitchinterval()
        sys.setswitchinterval(1e-5)
        try:
            threads = [threading.Thread(target=worker, args=(k,)) for k in range(THREADS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(timeout=600)
            self.assertFalse(any(t.is_alive() for t in threads), "a thread did not finish")
        finally:
            sys.setswitchinterval(old_interval)
        self.assertEqual(mismatches, [])
        self.assertEqual(counts, [ROUNDS * len(calls)] * THREADS)


if __name__ == "__main__":
    unittest.main()

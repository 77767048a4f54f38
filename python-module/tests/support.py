"""Helpers shared by the test suites of the _ovra module."""

import os
import unittest

import _ovra

try:
    import _ovra_testhooks as hooks
except ImportError:  # the companion is built beside the module; without it those tests skip
    hooks = None

SANITIZED = os.environ.get("OVRA_SANITIZED") == "1"
SHARED_DIR = os.environ.get(
    "OVRA_SHARED_DIR",
    os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared"))
CORPUS_DIR = os.path.join(SHARED_DIR, "bench", "corpus")


def needs(*names):
    """Skips a test when the module lacks one of the named functions."""
    missing = [n for n in names if not hasattr(_ovra, n)]
    return unittest.skipIf(missing, "module has no " + ", ".join(missing))


def needs_hooks(*names):
    missing = hooks is None or any(not hasattr(hooks, n) for n in names)
    return unittest.skipIf(missing, "test companion lacks " + ", ".join(names))


def nested_list(depth):
    """A list nested `depth` levels deep, built without recursion."""
    value = []
    for _ in range(depth - 1):
        value = [value]
    return value


def nested_dict(depth):
    value = {}
    for _ in range(depth - 1):
        value = {"a": value}
    return value


def deep_equal_ordered(a, b):
    """Equality that also compares the key order of every dict, without recursion. Returns None,
    or a description of the first difference."""
    def where(link):
        parts = []
        while link:
            link, step = link
            parts.append(step)
        return "$" + "".join(reversed(parts))

    stack = [(a, b, None)]
    while stack:
        x, y, link = stack.pop()
        if type(x) is not type(y):
            return f"{where(link)}: {type(x).__name__} != {type(y).__name__}"
        if isinstance(x, dict):
            if list(x) != list(y):
                return f"{where(link)}: keys {list(x)} != {list(y)}"
            stack.extend((x[k], y[k], (link, f".{k}")) for k in x)
        elif isinstance(x, list):
            if len(x) != len(y):
                return f"{where(link)}: length {len(x)} != {len(y)}"
            stack.extend((x[i], y[i], (link, f"[{i}]")) for i in range(len(x)))
        elif x != y and not (x != x and y != y):
            return f"{where(link)}: {x!r} != {y!r}"
    return None


def corpus_documents(names=("tiny.md", "small.md", "medium.md")):
    docs = {}
    for name in names:
        path = os.path.join(CORPUS_DIR, name)
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                docs[name] = f.read()
    return docs

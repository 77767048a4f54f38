"""Helpers shared by the test suites of the _ovra module."""

import os
import sys
import unittest

# The test companion is built beside the module whenever the tests are: without it the suites fail.
import _ovra_testhooks as hooks  # noqa: F401

SANITIZED = os.environ.get("OVRA_SANITIZED") == "1"
SHARED_DIR = os.environ.get(
    "OVRA_SHARED_DIR",
    os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared"))
CORPUS_DIR = os.path.join(SHARED_DIR, "bench", "corpus")
# Our CI sets this, so that the shared sets can never be skipped there unnoticed.
REQUIRE_SHARED = os.environ.get("OVRA_REQUIRE_SHARED") == "1"
_reported_missing = set()


def shared_path(*parts, skip=True):
    """The path of a file or folder of the shared sets beside the checkout. Every test that needs
    one goes through here. A plain clone lacks them: then the test is skipped with a message that
    names the path (raises unittest.SkipTest), or, with skip=False, None is returned and a line on
    stderr names it. Under OVRA_REQUIRE_SHARED=1 a missing path fails instead (AssertionError)."""
    path = os.path.normpath(os.path.join(SHARED_DIR, *parts))
    if os.path.exists(path):
        return path
    if REQUIRE_SHARED:
        raise AssertionError(f"OVRA_REQUIRE_SHARED=1 but the shared set {path} is missing")
    if skip:
        raise unittest.SkipTest(f"the shared set {path} is not beside this checkout")
    if path not in _reported_missing:
        _reported_missing.add(path)
        print(f"note: skipped the shared set {path} (not beside this checkout)", file=sys.stderr)
    return None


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
    """The named documents of the shared benchmark corpus; those that are not there are left out
    (see shared_path)."""
    docs = {}
    for name in names:
        path = shared_path("bench", "corpus", name, skip=False)
        if path is not None:
            with open(path, encoding="utf-8") as f:
                docs[name] = f.read()
    return docs

"""Conversions between Python objects and the JSON value model.

The companion module reaches both directions on their own (Python -> JSON -> Python); validate()
shows that the real module raises the same texts as ValueError.
"""

import collections
import collections.abc
import ctypes
import dataclasses
import enum
import json
import subprocess
import sys
import textwrap
import unittest

import _ovra
from support import SANITIZED, deep_equal_ordered, hooks, nested_dict, nested_list


class Plain:
    pass


class Color(enum.IntEnum):
    RED = 7


class MyList(list):
    pass


class MyDict(dict):
    pass


class MyStr(str):
    pass


class MyFloat(float):
    pass


class Seq(collections.abc.Sequence):
    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]


class Map(collections.abc.Mapping):
    def __init__(self, keys, values):
        self._keys, self._values = keys, values

    def __getitem__(self, k):
        raise AssertionError("entries are read through keys() and values()")

    def __iter__(self):
        return iter(self._keys)

    def __len__(self):
        return len(self._keys)

    def keys(self):
        return list(self._keys)

    def values(self):
        return list(self._values)


class Boom(Exception):
    pass


class Unprintable(Exception):
    def __str__(self):
        raise RuntimeError("no text")


class Failing(collections.abc.Sequence):
    def __init__(self, exc):
        self.exc = exc

    def __len__(self):
        return 1

    def __getitem__(self, i):
        raise self.exc


@dataclasses.dataclass
class Point:
    y: int
    x: list


@dataclasses.dataclass
class DictDataclass(dict):
    a: int


class FakeFields:
    __dataclass_fields__ = ["a"]


class FakeDict:
    __dataclass_fields__ = {"a": None}

    def __getattribute__(self, name):
        if name == "__dict__":
            return ["not", "a", "dict"]
        return object.__getattribute__(self, name)


class FromPythonTest(unittest.TestCase):
    OK = [
        # (value, expected after the round trip)
        (None, None),
        (True, True),
        (False, False),
        (0, 0),
        (Color.RED, 7),
        (18446744073709551615, 18446744073709551615),
        (-9223372036854775808, -9223372036854775808),
        (1.5, 1.5),
        (MyFloat(2.5), 2.5),
        (float("nan"), None),
        (float("inf"), None),
        (float("-inf"), None),
        ("h\u00e9llo \U0001f600", "h\u00e9llo \U0001f600"),
        (MyStr("s"), "s"),
        ((1, (2,)), [1, [2]]),
        (MyList([1, 2]), [1, 2]),
        (Seq([1, "a"]), [1, "a"]),
        (range(3), [0, 1, 2]),
        (frozenset([5]), [5]),
        ({"b": 1, "a": 2, "B": 3, "\u00e9": 4}, {"B": 3, "a": 2, "b": 1, "\u00e9": 4}),
        (MyDict(z=1, y=2), {"y": 2, "z": 1}),
        (collections.OrderedDict([("b", 1), ("a", 2)]), {"a": 2, "b": 1}),
        (Map(["k", "j"], [1, 2]), {"j": 2, "k": 1}),
        # A key met twice keeps the last value.
        (Map(["k", "k"], [1, 2]), {"k": 2}),
        (Point(1, [2]), {"x": [2], "y": 1}),
        (DictDataclass(a=3), {"a": 3}),
        ({"deep": [{"x": (None, True)}]}, {"deep": [{"x": [None, True]}]}),
    ]

    def test_accepted_values(self):
        for value, expected in self.OK:
            with self.subTest(value=value):
                got = hooks.roundtrip(value)
                self.assertEqual(got, expected)
                self.assertEqual(type(got), type(expected))
                if isinstance(expected, dict):
                    self.assertEqual(list(got), sorted(expected, key=lambda k: k.encode()))

    def test_bool_is_not_an_integer(self):
        self.assertIs(hooks.roundtrip([True])[0], True)
        self.assertIs(type(hooks.roundtrip([1])[0]), int)

    def test_set_keeps_iteration_order(self):
        s = {"a", "b", "c", 1, 2}
        self.assertEqual(hooks.roundtrip(s), list(s))

    FAIL = [
        (b"x", "invalid type: byte array, expected any valid JSON value"),
        (bytearray(b"x"), "unexpected type: 'bytearray' object is not an instance of 'bytes'"),
        ({1: 2}, "unexpected type: 'int' object is not an instance of 'str'"),
        ({None: 2}, "unexpected type: 'None' is not an instance of 'str'"),
        (18446744073709551616, "JSON number out of range"),
        (-9223372036854775809, "JSON number out of range"),
        (2**128 - 1, "JSON number out of range"),
        (-(2**127), "JSON number out of range"),
        (2**128, "OverflowError: Python int larger than 128 bits"),
        (-(2**127) - 1, "OverflowError: Python int larger than 128 bits"),
        (2**200, "OverflowError: Python int larger than 128 bits"),
        (object(), "unsupported type object"),
        (Plain(), "unsupported type Plain"),
        (1j, "unsupported type complex"),
        ("a\ud800", "UnicodeEncodeError: 'utf-8' codec can't encode character '\\ud800' in "
                    "position 1: surrogates not allowed"),
        ({"\udc80": 1}, "UnicodeEncodeError: 'utf-8' codec can't encode character '\\udc80' in "
                        "position 0: surrogates not allowed"),
        # A failure deep inside a container is reported alone, without a path.
        ([1, {"a": [b"x"]}], "invalid type: byte array, expected any valid JSON value"),
        (Failing(Boom("bad item")), "Boom: bad item"),
        (Failing(Unprintable()), "Unprintable: <exception str() failed>"),
        (Failing(KeyError("k")), "KeyError: 'k'"),
        (FakeFields(), "unexpected type: 'list' object is not an instance of 'dict'"),
        (FakeDict(), "unexpected type: 'list' object is not an instance of 'dict'"),
    ]

    def test_refused_values(self):
        for value, text in self.FAIL:
            with self.subTest(value=value):
                with self.assertRaises(ValueError) as cm:
                    hooks.roundtrip(value)
                self.assertEqual(str(cm.exception), text)

    def test_dataclass_field_missing_from_instance_dict(self):
        p = Point(1, [])
        del p.__dict__["x"]
        with self.assertRaises(ValueError) as cm:
            hooks.roundtrip(p)
        self.assertEqual(str(cm.exception), "KeyError: 'x'")

    def test_unsupported_type_names_are_qualified(self):
        class Local:
            pass
        with self.assertRaises(ValueError) as cm:
            hooks.roundtrip([Local()])
        self.assertEqual(str(cm.exception),
                         "unsupported type FromPythonTest."
                         "test_unsupported_type_names_are_qualified.<locals>.Local")

    def test_container_changed_while_converted(self):
        outer = [1, None, 3]

        class Shrinker(collections.abc.Mapping):
            def __getitem__(self, k):
                raise KeyError(k)

            def __iter__(self):
                return iter(())

            def __len__(self):
                outer.clear()
                return 0

        outer[1] = Shrinker()
        with self.assertRaises(ValueError) as cm:
            hooks.roundtrip(outer)
        self.assertEqual(str(cm.exception), "IndexError: list index out of range")

        s = {1, 2, 3}

        class Grower(collections.abc.Sequence):
            def __len__(self):
                s.add(len(s) + 10)
                return 0

            def __getitem__(self, i):
                raise IndexError(i)
        s.add(Grower())
        with self.assertRaises(ValueError) as cm:
            hooks.roundtrip(s)
        self.assertTrue(str(cm.exception).startswith("RuntimeError: Set changed size"))

    def test_arguments_are_left_unchanged(self):
        value = {"b": [1, (2, 3)], "a": {"x": None}}
        snapshot = repr(value)
        hooks.roundtrip(value)
        self.assertEqual(repr(value), snapshot)

    def test_depth_bound(self):
        limit = hooks.MAX_FROM_PYTHON_DEPTH
        self.assertIsNone(deep_equal_ordered(hooks.roundtrip(nested_list(limit)), nested_list(limit)))
        for value in (nested_list(limit + 1), nested_list(100_000), nested_dict(100_000),
                      Seq([nested_list(100_000)]), [frozenset([(1,)])] * 2 + [nested_list(100_000)]):
            with self.assertRaises(ValueError) as cm:
                hooks.roundtrip(value)
            self.assertEqual(str(cm.exception), "recursion limit exceeded")


class ToPythonTest(unittest.TestCase):
    def test_values(self):
        text = ('{"z": [1, -2, 1.5, 18446744073709551615, -9223372036854775808, true, false, null,'
                ' "\\u00e9\\ud83d\\ude00"], "B": {}, "a": []}')
        got = hooks.from_json_text(text)
        self.assertEqual(got, json.loads(text))
        self.assertEqual(list(got), ["B", "a", "z"])
        self.assertIs(type(got["z"][0]), int)
        self.assertIs(type(got["z"][2]), float)

    def test_any_depth(self):
        depth = 100_000
        got = hooks.from_json_text("[" * depth + "]" * depth)
        n = 0
        while got:
            self.assertEqual(len(got), 1)
            got = got[0]
            n += 1
        self.assertEqual(n, depth - 1)
        got = hooks.from_json_text('{"a":' * depth + "{}" + "}" * depth)
        self.assertIsInstance(got, dict)


class ValidateConversionTest(unittest.TestCase):
    """The real module raises the conversion texts unchanged, as ValueError."""

    def test_texts_reach_the_caller(self):
        for value, text in FromPythonTest.FAIL[:6] + [(nested_list(100_000), "recursion limit exceeded")]:
            with self.subTest(value=value):
                with self.assertRaises(ValueError) as cm:
                    _ovra.validate(value, {})
                self.assertEqual(type(cm.exception), ValueError)
                self.assertEqual(str(cm.exception), text)

    def test_ast_converted_before_schema(self):
        with self.assertRaises(ValueError) as cm:
            _ovra.validate(b"x", object())
        self.assertEqual(str(cm.exception), "invalid type: byte array, expected any valid JSON value")
        with self.assertRaises(ValueError) as cm:
            _ovra.validate({}, object())
        self.assertEqual(str(cm.exception), "unsupported type object")


POINT = {"column": 1, "line": 1, "offset": 0}
POSITION = {"end": POINT, "start": POINT}


def tree_of(children, frontmatter=None):
    return {"type": "root", "frontmatter": frontmatter, "children": children, "position": POSITION}


TREE_FUNCTIONS = [
    ("validate", lambda ast: _ovra.validate(ast, {"components": {}})),
    ("query_all", lambda ast: _ovra.query_all(ast, "text")),
    ("collect_text", _ovra.collect_text),
]


class StrRaises(Exception):
    """An error whose text cannot be made because making it is interrupted."""

    def __init__(self, interrupt):
        self.interrupt = interrupt

    def __str__(self):
        raise self.interrupt


class TreeArgumentTest(unittest.TestCase):
    """What the functions that take a tree do with the caller's objects inside it."""

    def test_exceptions_raised_by_the_caller(self):
        stop = [KeyboardInterrupt(), SystemExit(3), GeneratorExit()]
        cases = [(exc, exc) for exc in stop] + [
            (KeyError("k"), "KeyError: 'k'"),
            (IndexError("gone"), "IndexError: gone"),
            (Boom("bad item"), "Boom: bad item"),
            (Unprintable(), "Unprintable: <exception str() failed>"),
        ] + [(StrRaises(exc), exc) for exc in stop]
        for name, call in TREE_FUNCTIONS:
            for raised, expected in cases:
                with self.subTest(function=name, raised=type(raised).__name__,
                                  expected=type(expected).__name__):
                    if not isinstance(expected, str):
                        expected.with_traceback(None)
                    try:
                        call(tree_of(Failing(raised)))
                    except BaseException as e:  # noqa: B902
                        got = e
                    else:
                        self.fail("no exception")
                    if isinstance(expected, str):
                        self.assertIs(type(got), ValueError)
                        self.assertEqual(str(got), expected)
                    else:
                        # The very object the caller raised, with the traceback to where it was.
                        self.assertIs(got, expected)
                        tb = got.__traceback__
                        while tb.tb_next:
                            tb = tb.tb_next
                        self.assertIn(tb.tb_frame.f_code.co_name, ("__getitem__", "__str__"))

    def test_claimed_lengths_take_no_memory_ahead(self):
        # In a fresh interpreter, so that its peak resident size belongs to these calls alone.
        script = textwrap.dedent("""
            import collections.abc, json, resource, sys, _ovra

            class Claim(collections.abc.Sequence):
                def __init__(self, n, real):
                    self.n, self.real = n, real
                def __len__(self):
                    return self.n
                def __getitem__(self, i):
                    if i < self.real:
                        return i
                    raise IndexError(f"no item {i}")

            class Liar(list):
                def __len__(self):
                    return 2**40

            def peaks():  # resident, and reserved even if never touched, in KiB
                with open("/proc/self/status") as f:
                    vm = next(int(l.split()[1]) for l in f if l.startswith("VmPeak"))
                return [resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, vm]

            start = peaks()
            out = []
            for arg in (range(10**18), Claim(2**40, 1000), Claim(50_000_000, 0), Liar([1, 2])):
                try:
                    _ovra.validate(arg, {})
                    out.append(["returned", ""])
                except BaseException as e:
                    out.append([type(e).__name__ if isinstance(e, Exception) else "not an error",
                                str(e)])
            print(json.dumps([out, [(b - a) // 1024 for a, b in zip(start, peaks())]]))
        """)
        run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                             timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        results, (resident_mib, reserved_mib) = json.loads(run.stdout)
        self.assertEqual(results, [
            ["ValueError", "MemoryError: "],  # more items than any array holds
            ["ValueError", "IndexError: no item 1000"],
            ["ValueError", "IndexError: no item 0"],
            ["ValueError", "IndexError: list index out of range"],
        ])
        if not SANITIZED:  # the sanitizers' own bookkeeping makes these sizes meaningless
            self.assertLess(resident_mib, 50)
            self.assertLess(reserved_mib, 50)

    def test_caller_strings_keep_their_size(self):
        def fresh(ch, n):  # made at run time: no constant shared with other code
            return "".join([ch] * n)

        class Text(str):
            pass

        has_utf8 = fresh("\u00fc", 1000)
        ctypes.pythonapi.PyUnicode_AsUTF8.restype = ctypes.c_char_p
        ctypes.pythonapi.PyUnicode_AsUTF8.argtypes = [ctypes.py_object]
        ctypes.pythonapi.PyUnicode_AsUTF8(has_utf8)  # given its UTF-8 form before the calls
        texts = [fresh("\u00e9", 100_000), fresh("\u4e16", 1000), fresh("\U0001f600", 1000),
                 Text(fresh("\u00e8", 1000)), Text("ascii subclass"), has_utf8]
        key = fresh("\u00df", 500)
        tree = tree_of([{"type": "text", "value": t, "position": POSITION} for t in texts],
                       frontmatter={key: fresh("\u00f8", 500)})
        strings = texts + [key, tree["frontmatter"][key]]
        sizes = [sys.getsizeof(s) for s in strings]
        for name, call in TREE_FUNCTIONS:
            with self.subTest(function=name):
                call(tree)
                self.assertEqual([sys.getsizeof(s) for s in strings], sizes)
        self.assertEqual(_ovra.collect_text(tree), "".join(texts))
        self.assertEqual([t["value"] for t in _ovra.query_all(tree, "text")], texts)


if __name__ == "__main__":
    unittest.main()

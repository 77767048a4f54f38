"""Mutations of a tree in its dict form, for comparing the two ways the functions that take a tree
read it: keys dropped or added, values of other types, unknown kinds and enumeration names,
integers out of range, deep nesting, and containers and scalars replaced by stand-ins (subclasses,
Mappings, Sequences, dataclasses) that record every call the module makes on them.

Used by test_direct_read.py and by the fuzz target python_tree_read (fuzz/)."""

import collections.abc
import dataclasses
import enum
import marshal

from node_kinds import NODE_KINDS

# Every call the stand-ins receive, in order; the two ways must make the same calls.
CALLS = []


class Count(enum.IntEnum):
    THREE = 3


class Text(str):
    pass


class Number(int):
    pass


class SubDict(dict):
    pass


class SubList(list):
    pass


class Record(collections.abc.Mapping):
    """A Mapping over a dict, logging the methods the conversion calls."""

    def __init__(self, data):
        self._data = data

    def __getitem__(self, key):
        CALLS.append(("getitem", key))
        return self._data[key]

    def __iter__(self):
        CALLS.append(("iter",))
        return iter(self._data)

    def __len__(self):
        CALLS.append(("len",))
        return len(self._data)

    def keys(self):
        CALLS.append(("keys",))
        return list(self._data.keys())

    def values(self):
        CALLS.append(("values",))
        return list(self._data.values())


class Items(collections.abc.Sequence):
    """A Sequence over a list, logging the methods the conversion calls."""

    def __init__(self, data):
        self._data = data

    def __getitem__(self, i):
        CALLS.append(("item", i))
        return self._data[i]

    def __len__(self):
        CALLS.append(("len",))
        return len(self._data)


def as_dataclass(d):
    """An instance of a dataclass whose fields are the dict's keys (the keys that are names)."""
    names = [k for k in d if isinstance(k, str) and k.isidentifier() and not k.startswith("__")]
    cls = dataclasses.make_dataclass("Node", names)
    return cls(**{k: d[k] for k in names})


class Unsupported:
    pass


def nested_list(depth):
    value = []
    for _ in range(depth - 1):
        value = [value]
    return value


def nested_paragraphs(levels, leaf):
    """A paragraph holding a paragraph, `levels` deep, around the node `leaf`."""
    pos = {"end": {"column": 1, "line": 1, "offset": 0}, "start": {"column": 1, "line": 1, "offset": 0}}
    node = leaf
    for _ in range(levels):
        node = {"children": [node], "position": pos, "type": "paragraph"}
    return node


KIND_NAMES = NODE_KINDS
WRONG_NAMES = ("Text", "texts", "", "root", "Root", "frac", "space", "Auto", "displaylimits",
               "thin", "custom", "large", "bold_italic", "script_script", "none")


def scalars():
    return (None, True, False, 0, 1, -1, 255, 256, 2**32 - 1, 2**32, 2**63, 2**64 - 1, 2**64,
            -2**63, -2**63 - 1, 2**127, 2**128, 2**200, -2**200, 1.5, 0.0, -0.0, float("nan"),
            float("inf"), "", "x", "Text", "root", "\ud800", "é𝄞", Text("x"), Number(7),
            Count.THREE, b"x", bytearray(b"x"), (), (1, "a"), frozenset(), {1: 2}, {None: 1},
            {"thin": None}, {"root": None}, {"auto": {}}, {}, [], [[]], Unsupported(),
            {"path": "a", "position": {"start": {"line": 1, "column": 1, "offset": 0},
                                       "end": {"line": 1, "column": 1, "offset": 0}}})


class Mutator:
    """Draws its choices from `rng` (a random.Random)."""

    def __init__(self, rng):
        self.rng = rng

    def containers(self, tree):
        """Every dict and list of the tree with its parent slot: (container, parent, key)."""
        out = []
        stack = [(tree, None, None)]
        while stack:
            obj, parent, key = stack.pop()
            if type(obj) is dict:
                out.append((obj, parent, key))
                stack.extend((v, obj, k) for k, v in obj.items())
            elif type(obj) is list:
                out.append((obj, parent, key))
                stack.extend((v, obj, i) for i, v in enumerate(obj))
        return out

    def value(self):
        rng = self.rng
        r = rng.random()
        if r < 0.75:
            return rng.choice(scalars())
        if r < 0.85:
            return rng.choice(KIND_NAMES + WRONG_NAMES)
        if r < 0.95:
            return nested_list(rng.choice((2, 50, 2047, 2048, 2049, 3000)))
        return nested_list(rng.choice((19999, 20000, 20001)))

    def plain_value(self):
        """A value every reader takes in a key that names no field, or in some optional one."""
        return self.rng.choice((None, True, 0, 3, 2**64 - 1, -2**63, 0.5, float("nan"), "",
                                "x", "é", [], {}, [1, {"a": None}], {"b": [2.5]}))

    def benign(self, obj):
        """A change that leaves a readable tree readable (or nearly so)."""
        rng = self.rng
        if type(obj) is list:
            rng.shuffle(obj)
            return
        k = rng.choice(list(obj))
        v = obj[k]
        r = rng.random()
        if r < 0.3:
            obj[rng.choice(("data", "extra", "Type", "lang", "title", "id", "depth", "ordered",
                            "checked", "alt", "label", "highlight", "rawContent", "frontmatter",
                            "meta", "caption", "diff", "showLineNumbers", "prefix", "locator",
                            "condition", "annotation", "index"))] = self.plain_value()
        elif r < 0.5:
            del obj[k]
        elif type(v) is str:
            obj[k] = rng.choice(("", "a", "é𝄞", v + v, "Text", v.upper()))
        elif type(v) is int and type(v) is not bool:
            obj[k] = rng.choice((0, 1, 255, 256, 2**32 - 1, 2**64 - 1, v + 1))
        elif type(v) is bool:
            obj[k] = not v
        else:
            obj[k] = None

    def mutate_once(self, tree):
        rng = self.rng
        found = self.containers(tree)
        obj, parent, key = rng.choice(found)
        op = rng.random()
        if op < 0.4 and obj:
            self.benign(obj)
            return
        op = rng.random()
        if type(obj) is dict and obj:
            k = rng.choice(list(obj))
            if op < 0.2:
                del obj[k]
            elif op < 0.45:
                obj[k] = self.value()
            elif op < 0.55:
                obj[rng.choice(("data", "type", "value", "children", "rawContent", "tree", "id",
                                "depth", "\ud800", "é"))] = self.value()
            elif op < 0.65 and "type" in obj:
                obj["type"] = rng.choice(KIND_NAMES + WRONG_NAMES)
            elif op < 0.7:
                obj[rng.choice((1, None, Text("type"), b"type"))] = 0
            elif op < 0.75 and type(obj[k]) is str:
                obj[k] = Text(obj[k])
            elif op < 0.8 and type(obj[k]) is int:
                obj[k] = rng.choice((Number(obj[k]), float(obj[k]), obj[k] + 2**64, -obj[k] - 1))
            elif parent is not None:
                parent[key] = self.wrap_dict(obj)
        elif type(obj) is list:
            if obj and op < 0.3:
                del obj[rng.randrange(len(obj))]
            elif op < 0.5:
                obj.insert(rng.randrange(len(obj) + 1), self.value())
            elif op < 0.6 and obj:
                i = rng.randrange(len(obj))
                if type(obj[i]) is dict:
                    obj[i] = nested_paragraphs(rng.choice((1, 1020, 1021, 1022, 1023, 1024, 1025)), obj[i])
            elif parent is not None:
                parent[key] = self.wrap_list(obj)

    def wrap_dict(self, d):
        r = self.rng.random()
        if r < 0.35:
            return Record(d)
        if r < 0.7:
            return as_dataclass(d)
        return SubDict(d)

    def wrap_list(self, items):
        r = self.rng.random()
        if r < 0.4:
            return Items(items)
        if r < 0.7:
            return tuple(items)
        if r < 0.85:
            return SubList(items)
        return set(x for x in items if isinstance(x, (str, int)))

    def mutate(self, tree, count):
        """A mutated copy of the tree (which must hold only plain objects)."""
        copy = marshal.loads(marshal.dumps(tree))
        for _ in range(count):
            self.mutate_once(copy)
        return copy


SCHEMAS = (
    {"components": {}},
    {"components": {"Note": {"props": {"type": {"type": "enum", "values": ["info"]}}}},
     "strict": True},
    {},
    {"components": b"x"},
    Record({"components": Record({})}),
)


def outcome(fn, *args):
    """What a call gives: its result, or its exception's type and text; and the calls it made on
    the stand-ins."""
    del CALLS[:]
    try:
        result = ("ok", fn(*args))
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as e:  # the module's internal fault derives from BaseException
        result = ("raised", type(e).__module__, type(e).__qualname__, str(e))
    return result, list(CALLS)

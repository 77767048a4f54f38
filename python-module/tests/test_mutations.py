"""Mutated documents: 10,000 documents cut from the test fixtures and mutated with a fixed seed go
through parse, parse_with_defaults, validate, query_all and collect_text; every returned tree must
read back through the tree reader and be written again identically (key order included).

To see one document again: `python3 -c "import test_mutations as t; print(repr(t.document(I)))"`
in this folder, I being the index a failure reports, with OVRA_SANITIZED=1 in the environment when
the failure came from the sanitizer build (its documents are shorter)."""

import json
import os
import random
import unittest

import _ovra
from node_kinds import NODE_KINDS
from support import SANITIZED, corpus_documents, deep_equal_ordered, hooks

SEED = 20240611
COUNT = 10_000
# Longest document, in characters. The sanitizer build is slower, so there each document is
# smaller; the count stays the same.
CAP = 1024 if SANITIZED else 4096
MAX_REPORTED = 5
# Kinds found in a tree that query_all is asked for, besides one kind that the tree lacks and
# "root"; over all documents every kind is asked for many times.
KINDS_PER_TREE = 4

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))

# Tokens of the dialect (and some Markdown and math) that the mutations insert.
TOKENS = (
    "<Note>", "</Note>", "<Badge a={1}/>", "$$", "$", "[@key]", "{@fig:x}", "{$page.title}",
    "---\n", "```", "|a|b|\n|-|-|\n", "> ", "- [ ] ", "[^1]", "\\", "{", "}", '"', "é", "𝄞",
    "\r\n", "\t", "\0",
    "\n", "\n\n", "$$ {#eq:a}\n", "<Note type=\"info\">\n", "\n</Note>\n", "<Tabs default={1}>",
    "</Tab>", "<Kbd>", "{@", "{$", "[@", "[^1]: ", "```js title=\"x\" {1,3}\n", "`", "*", "**",
    "~~", "<!-- ", "-->", "\\frac{", "\\begin{cases}", "\\end{cases}", "\\left(", "\\right]",
    "&", "\\\\", "^", "_", "1. ", "# ", "Term\n: ", "<Note kind={$meta.kind}/>", "<Icon size={[1,",
    "'", "=", "/>", "</", "<", ">", "[", "](", ")",
    # formulas, whole and in pieces, for the math trees
    "$\\sqrt[3]{x}+\\overbrace{a}^{b}$", "$\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}$",
    "$$\n\\begin{align}x&=1\\\\y&=2\\end{align}\n$$\n", "$\\hat{x}\\,\\quad\\mathbb{R}$",
    "$\\text{t}\\color{red}{x}\\ce{H2O}\\phantom{y}$", "$\\left(\\frac12\\right.$",
    "$\\displaystyle\\sum_{i=0}^n\\underset{a}{b}\\smash[t]{q}$", "\\begin{array}{lc}",
    "\\begin{gather}", "\\end{array}", "\\mathbf{", "\\hspace{1em}", "\\overline{",
)

# The kinds query_all may match or not at the implementer's choice.
OPTIONAL_KINDS = frozenset(
    ("definition_list", "definition_term", "definition_description", "citation", "cross_ref"))

# Components that the fixtures use, with props of every type.
SCHEMA = {
    "components": {
        "Note": {"props": {"type": {"type": "enum", "values": ["info", "warn"]},
                           "kind": {"type": "variable"},
                           "collapsible": {"type": "boolean"}},
                 "allowed_children": ["Badge", "Kbd", "Icon"]},
        "Badge": {"props": {"variant": {"type": "string", "required": True},
                            "a": {"type": "number"}, "tone": {"type": "any"}},
                  "self_closing": True},
        "Callout": {"props": {"inline": {"type": "boolean"}}, "description": "aside"},
        "Figure": {"props": {"variant": {"type": "object"}}, "self_closing": True},
        "Icon": {"props": {"name": {"type": "string", "required": True},
                           "size": {"type": "number", "default": 16}},
                 "self_closing": True},
        "Tabs": {"props": {"default": {"type": "number"}}, "allowed_children": ["Tab"]},
        "Tab": {"props": {"title": {"type": "string", "required": True}}},
        "Kbd": {"props": {}, "allowed_children": []},
        "Image": {"props": {"layout": {"type": "variable"}, "size": {"type": "enum",
                                                                      "values": ["log"]}}},
        "Section": {"props": {"id": {"type": "string"}}},
    },
    "global_props": [["id", {"type": "string"}], ["class", {"type": "array"}]],
}
SCHEMAS = (dict(SCHEMA, strict=False), dict(SCHEMA, strict=True))
DIAGNOSTIC_KEYS = ["column", "component", "line", "message", "severity"]


def _read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def _sources():
    """The fixture documents, in a fixed order."""
    names = []
    docs_dir = os.path.join(REPO, "ovra-parser", "tests", "documents")
    if os.path.isdir(docs_dir):
        names += [os.path.join(docs_dir, n) for n in sorted(os.listdir(docs_dir))
                  if n.endswith(".md")]
    names.append(os.path.join(REPO, "examples", "sample.md"))
    docs = [_read(p) for p in names if os.path.exists(p)]
    return docs + list(corpus_documents(("tiny.md", "small.md")).values())


SOURCES = _sources()


def _span(rng, n, longest=48):
    a = rng.randrange(n + 1)
    return a, min(n, a + rng.randrange(longest + 1))


def _insert_at(rng, s):
    """A position: anywhere, or at a line start, where block syntax takes effect."""
    pos = rng.randrange(len(s) + 1)
    if rng.random() < 0.4:
        pos = s.rfind("\n", 0, pos) + 1
    return pos


def mutate(rng, s):
    op = rng.random()
    n = len(s)
    if op < 0.2:  # delete a range
        a, b = _span(rng, n)
        return s[:a] + s[b:]
    if op < 0.4:  # duplicate a range, in place or elsewhere
        a, b = _span(rng, n)
        at = b if rng.random() < 0.5 else rng.randrange(n + 1)
        return s[:at] + s[a:b] + s[at:]
    if op < 0.8:  # insert a token
        at = _insert_at(rng, s)
        token = rng.choice(TOKENS)
        return s[:at] + token + s[at:]
    if op < 0.95:  # swap two ranges
        a, b = _span(rng, n)
        c, d = _span(rng, n)
        if c < a:
            a, b, c, d = c, d, a, b
        if b > c:  # overlapping: keep them apart
            return s
        return s[:a] + s[c:d] + s[b:c] + s[a:b] + s[d:]
    return s[:rng.randrange(n + 1)]  # truncate


def document(index):
    """The mutated document of one index; depends only on SEED, CAP and the index."""
    rng = random.Random(f"ovra-mutations-{SEED}-{index}")
    src = rng.choice(SOURCES)
    if len(src) > CAP:  # a window starting at a line start
        start = src.rfind("\n", 0, rng.randrange(len(src) - CAP // 2)) + 1
        src = src[start:start + rng.randrange(CAP // 4, CAP)]
    for _ in range(rng.randint(1, 8)):
        src = mutate(rng, src)[:CAP]
    return src


def walk(nodes, into=lambda n: n["type"] != "footnote_reference"):
    """Pre-order over the dict tree, entering children as query_all and collect_text do: every
    kind with children except footnote_reference."""
    stack = list(reversed(nodes))
    while stack:
        n = stack.pop()
        yield n
        if "children" in n and into(n):
            stack.extend(reversed(n["children"]))


def all_nodes(nodes):
    return walk(nodes, into=lambda n: True)


class Fault(Exception):
    pass


def call(name, fn, *args):
    """Calls fn; any exception (InternalError, ValueError included) is a fault: every argument
    here is a tree that the module itself wrote."""
    try:
        return fn(*args)
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as e:  # InternalError derives from BaseException
        raise Fault(f"{name} raised {type(e).__module__}.{type(e).__qualname__}: {e}") from e


def _dump(value):
    return json.dumps(value, ensure_ascii=False, check_circular=False)


def same(what, got, expected, expected_text=None):
    """Equal values, the key order of every dict included. The JSON text (key order kept, no
    sorting) decides quickly; the slow comparison describes a difference, and judges values that
    hold a NaN, which the JSON text cannot tell from the string "NaN"."""
    text = _dump(got)
    if text == (expected_text if expected_text is not None else _dump(expected)) and \
            "NaN" not in text:
        return
    diff = deep_equal_ordered(got, expected)
    if diff is not None:
        raise Fault(f"{what}: {diff}")


def check_round_trip(label, tree):
    """Returns the tree's JSON text."""
    if type(tree) is not dict:
        raise Fault(f"{label} returned {type(tree).__name__}")
    text = _dump(tree)
    # Read through the C++ tree reader and written again by the tree writer.
    same(f"{label}: tree read back and written again", call("rewrite", hooks.rewrite, tree), tree,
         text)
    # Read back and built directly into Python objects.
    same(f"{label}: tree read back and built directly", call("rebuild", hooks.rebuild, tree), tree,
         text)
    return text


def check_positions(doc, tree):
    size = len(doc.encode("utf-8"))
    if tree["position"]["end"]["offset"] != size:
        raise Fault(f"root ends at {tree['position']['end']['offset']}, input has {size} bytes")
    for n in all_nodes(tree["children"]):
        p = n["position"]
        if not p["start"]["offset"] <= p["end"]["offset"] <= size:
            raise Fault(f"{n['type']} node has position {p} in an input of {size} bytes")


def check_tree_functions(rng, index, tree):
    by_kind = {}  # kind -> its nodes in pre-order, kinds in order of first appearance
    for n in walk(tree["children"]):
        by_kind.setdefault(n["type"], []).append(n)
    present = list(by_kind)
    absent = [k for k in NODE_KINDS if k not in by_kind]
    kinds = rng.sample(present, min(KINDS_PER_TREE, len(present)))
    kinds += ([rng.choice(absent)] if absent else []) + ["root"]
    for kind in kinds:
        got = call(f"query_all(tree, {kind!r})", _ovra.query_all, tree, kind)
        if kind in OPTIONAL_KINDS and got == []:
            continue
        same(f"query_all(tree, {kind!r}) against the walk of the dict", got,
             by_kind.get(kind, []))

    text = call("collect_text", _ovra.collect_text, tree)
    if type(text) is not str:
        raise Fault(f"collect_text returned {type(text).__name__}")
    expected_text = "".join(n["value"] for n in by_kind.get("text", []))
    if text != expected_text:
        raise Fault(f"collect_text gave {text!r}, the text nodes hold {expected_text!r}")

    diagnostics = call("validate", _ovra.validate, tree, SCHEMAS[index % 2])
    if type(diagnostics) is not list:
        raise Fault(f"validate returned {type(diagnostics).__name__}")
    for d in diagnostics:
        if type(d) is not dict or list(d) != DIAGNOSTIC_KEYS or \
                d["severity"] not in ("error", "warning") or \
                not all(type(d[k]) is int for k in ("line", "column")) or \
                not all(type(d[k]) is str for k in ("component", "message")):
            raise Fault(f"validate gave the diagnostic {d!r}")


def check_document(index, doc):
    rng = random.Random(index)
    parsed = call("parse", _ovra.parse, doc)
    text = check_round_trip("parse", parsed)
    check_positions(doc, parsed)
    same("parse: direct build against the written tree",
         call("parse_via_writer", hooks.parse_via_writer, doc), parsed, text)
    check_tree_functions(rng, index, parsed)

    defaults = call("parse_with_defaults", _ovra.parse_with_defaults, doc)
    check_round_trip("parse_with_defaults", defaults)
    # The transformed tree goes through the tree functions every fourth document.
    if index % 4 == 1:
        check_tree_functions(rng, index, defaults)


class MutationTest(unittest.TestCase):
    def test_sources_found(self):
        self.assertGreaterEqual(len(SOURCES), 4)

    def test_documents_are_reproducible(self):
        self.assertEqual(document(17), document(17))
        self.assertTrue(all(len(document(i)) <= CAP for i in range(200)))

    def test_mutated_documents(self):
        failures = []
        count = 0
        for index in range(COUNT):
            doc = document(index)
            try:
                check_document(index, doc)
            except Fault as e:
                count += 1
                if len(failures) < MAX_REPORTED:
                    failures.append(f"index {index} (seed {SEED}, cap {CAP}): {e}\n"
                                    f"  document: {doc!r}")
        if failures:
            self.fail(f"{count} of {COUNT} mutated documents failed; the first ones:\n\n" +
                      "\n\n".join(failures))


if __name__ == "__main__":
    unittest.main()

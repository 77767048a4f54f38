"""Every function, called in a thread with a small stack, returns or raises: it never crashes.

The documents are the deep and hostile shapes that the growth tests of the libraries time (the
document parser, the block scanner, the frontmatter, the inline text, the math parser and the
CommonMark parser) and the fuzz targets' seeds, and their trees. Each stack size runs in a child process, so that a crash
fails the test with the name of the call that made it instead of ending the test run.

On a small stack the recursive stages stop early, as their depth bounds stop them on a large one,
so deep documents give shallower trees there and deep trees fail to be read. Ordinary documents
must still give exactly what they give on the main thread.
"""

import json
import os
import subprocess
import sys
import threading
import unittest

import _ovra
from support import SANITIZED, corpus_documents, deep_equal_ordered, nested_dict, nested_list
from test_parse import DOCS as TEST_DOCS

KIB = 1024
STACK_SIZES = (128 * KIB, 512 * KIB)
# The sanitizer build keeps 96 KiB free below every recursive level (ovra_base::kStackMargin, for
# its larger frames), so a 128 KiB thread there reads only shallow trees: ordinary documents need a
# larger stack to come out as on the main thread.
ORDINARY_STACK = 512 * KIB if SANITIZED else 128 * KIB
N = 3000


def rep(unit, n):
    return unit * n


def nested_items(n):
    return "".join("  " * i + "- a\n" for i in range(n))


def flow_nesting(depth):
    return "[" * depth + "]" * depth


def flow_list(item, n):
    return "[" + ",".join([item] * n) + "]"


# The growth tests' shapes, each a function of the number of units.
DOCUMENT_SHAPES = {
    # The document parser.
    "opening tag lines, never closed": lambda n: rep("<A>\n", n),
    "math openings with labels, never closed": lambda n: rep("$$ {#a}\n", n),
    "math openings and text": lambda n: rep("$$ {#a}\nx\n", n),
    "nested block components": lambda n: rep("<Box>\n", n) + "x\n" + rep("</Box>\n", n),
    "nested block components with text between":
        lambda n: rep("<Box>\ntext\n\n", n) + rep("</Box>\n\n", n),
    "nested block components, each a name of its own":
        lambda n: "".join(f"<C{i}>\n" for i in range(n)) + "x\n" +
        "".join(f"</C{i}>\n" for i in reversed(range(n))),
    "unclosed inline components": lambda n: rep("<X>a ", n) + "\n",
    "nested inline components": lambda n: "a " + rep("<X>", n) + "b" + rep("</X>", n) + "\n",
    "inline components in one HTML line":
        lambda n: "<div>" + "".join(f"<A{i % 1000}>" for i in range(n)) + "\n",
    "stray closing tags": lambda n: rep("</A>\n", n),
    "one-line components": lambda n: rep("<B>x</B>\n", n),
    "task markers in the items' first blocks":
        lambda n: rep("- [x] > q\n- [ ] T\n  ---\n- [X] [^1]: a\n- [x] T\n  : d\n", n // 4),
    "a task marker under nested block quotes": lambda n: "- [x] " + rep("> ", n) + "q\n",
    "task markers held back past nested lists": lambda n: rep("- [ ] *\n\n  > q\n", n),
    "text runs with citation brackets": lambda n: rep("[a @b ", n) + "\n",
    "citation openings on one line": lambda n: rep("[@", n) + "\n",
    "closing brackets on one line": lambda n: rep("]]", n) + "\n",
    "formulas with underscores between": lambda n: rep("$a_", n) + "\n",
    "one formula cut many times": lambda n: "$" + rep("a_{1}", n) + "$\n",
    "cut text with an unclosed dollar": lambda n: "$" + rep("a_{b} ", n) + "\n",
    "variables cut at the underscore": lambda n: rep("{$_x} ", n) + "\n",
    "formulas over line breaks": lambda n: rep("$a_{1}\n", n) + "$\n",
    "escaped backslashes before brackets": lambda n: rep("\\\\[", n) + "\n",
    "tag errors to the end, one per line": lambda n: rep("<A a='\n", n),
    "tag errors on one HTML line": lambda n: "<div>" + rep("<A a=1>", n) + "\n",
    "faulty values sharing one far brace": lambda n: rep("<A a={x\n", n) + "}\n",
    "block opener before faulty tag lines": lambda n: "<A>\n" + rep("<A a='\n", n) + "</A>\n",
    "fences on list item lines": lambda n: rep("- ```\n  <X/>\n  ```\n", n),
    "unclosed fences in nested items, each ended by the next":
        lambda n: rep("1. - ~~~sh\n     $$\n<X/>\n", n),
    "fences after task markers": lambda n: rep("- [ ] ```html\n  <Widget/>\n  ```\n", n),
    "fences after lazy lines in items": lambda n: rep("- a\nb\n  ```\nplain\n  ```\n<Y/>\n", n),
    "fences after thematic breaks of marker characters":
        lambda n: rep("* * *\n  ```\n<X/>\n  ```\n", n),
    "fences ended with their item by display math":
        lambda n: rep("- a\n\n- b\nlazy\n  ```python\n  x = 1\n$$\nz\n$$\n", n),
    "tag lines held in one long fence": lambda n: "~~~~\n" + rep("<X/>\n", n),
    "nested quotes and lists": lambda n: rep("> ", n) + "a\n",
    "nested bullet markers": lambda n: rep("- ", n) + "a\n",
    "nested quotes without spaces": lambda n: rep(">", n) + " a\n",
    # The block scanner.
    "opening tags, none closed but the last": lambda n: "<B>\n" + rep("<A>\n</C>\n", n) + "</B>\n",
    "many names, each closed": lambda n: "".join(f"<N{i}>\nx\n</N{i}>\n" for i in range(n)),
    "same name nested then closed": lambda n: "<W>\n" + rep("<A>\n", n) + rep("</A>\n", n) + "</W>\n",
    "fences on item lines, each ended by the next item": lambda n: rep("- ```\n  <X/>\n", n),
    "unclosed fences in nested items": lambda n: rep("1. - ```sh\n     $$\n", n),
    "footnote and definition fences": lambda n: rep("[^a]: [^b]: ```\n    x\nTerm\n: ~~~\n", n),
    "items nested deeper line by line, then all ended":
        lambda n: "".join(" " * (2 * (i % 200)) + "- ~~~\n<X/>\n" for i in range(n)),
    "many markers on each line": lambda n: rep("- - - - - - - - * + ```\nx\n", n),
    "tag and math lines held in one long fence": lambda n: "```\n" + rep("<X/>\n$$\nx\n$$\n", n),
    "a closed fence before every tag line": lambda n: rep("```\n```\n<X/>\n", n),
    "fences after task markers, lazy lines held in the item":
        lambda n: rep("- [ ] ```\n  <X/>\nlazy\n", n),
    "HTML blocks that swallow fence lines": lambda n: rep("<div>\n```\n<X/>\n", n),
    "items ended by display math": lambda n: rep("- b\nlazy\n  ~~~\n$$\nz\n$$\n", n),
    "definitions and footnotes before held lines":
        lambda n: rep("Term\n: ```\n  <X/>\n[^1]: ~~~\n    $$\n", n),
    "inline code runs before every tag line": lambda n: rep("`a` ``b`` ```c```\n<X/>\n", n),
    # The frontmatter.
    "unclosed frontmatter of indented dash lines":
        lambda n: "---\n" + rep(" " * 30 + "x---\r\n", n),
    "closing line after many blank-prefixed lines":
        lambda n: "---\n" + rep("#" + " " * 30 + "\n", n) + "---\n",
    "wide mapping": lambda n: "---\n" + "".join(f"key{i}: {i}\n" for i in range(n // 2)) + "---\n",
    "many aliases to a deep anchor":
        lambda n: "---\na: &a " + flow_nesting(40) + "\nb: " + flow_list("*a", n // 50) + "\n---\n",
    "repeated deep nesting":
        lambda n: "---\n" + flow_list(flow_nesting(1000), max(1, n // 1000)) + "\n---\n",
    "frontmatter nested to its bound": lambda n: "---\n" + flow_nesting(2000) + "\n---\n",
    "block frontmatter nested deeply": lambda n: "---\n" + rep("- ", n) + "x\n---\n",
    "long plain scalar with spaces": lambda n: "---\na: " + rep("word ", n) + "x\n---\n",
    # Inline text and tag attributes.
    "long line of [": lambda n: "[" * n + "@\n]",
    "deep JSON attribute": lambda n: "<A d={" + rep("[", n) + rep("]", n) + "}/>\n",
    "deep JSON attribute at its bound": lambda n: "<A d={" + rep("[", 127) + rep("]", 127) + "}/>\n",
    "many attributes": lambda n: "<C" + "".join(f" a{k % 10}='v\\'x'" for k in range(n)) + "/>\n",
    "braces in text": lambda n: "{" * n + "}" * n + "\n",
    "brackets around a citation": lambda n: "[" * n + "@a" + "]" * n + "\n",
    "a cross-reference opening before braces": lambda n: "{@" + "{" * n + "}" * n + "\n",
    # The CommonMark parser.
    "emphasis": lambda n: rep("*", n) + "a" + rep("*", n) + "\n",
    "underscore emphasis": lambda n: rep("_a ", n) + "b" + rep(" a_", n),
    "strikethrough in emphasis": lambda n: rep("*~~", n // 2) + "a" + rep("~~*", n // 2),
    "brackets": lambda n: rep("[", n) + "a" + rep("]", n) + "\n",
    "links": lambda n: rep("[", n) + "a" + rep("](u)", n) + "\n",
    "images": lambda n: rep("![", n) + "a" + rep("](u)", n) + "\n",
    "footnote definitions": lambda n: rep("[^a]: ", n) + "x\n",
    "definitions": lambda n: "T\n" + rep(": ", n) + "d\n",
    "ordered lists": lambda n: rep("1. ", n) + "a\n",
    "lists then blank lines": lambda n: rep("* ", n) + "a\n" + rep("\n", n),
    "quotes and lists": lambda n: rep("> - ", n) + "a\n",
    "deep quote, lazy lines": lambda n: rep("> ", 1000) + "a\n" + rep("b\n", n // 2),
    "deep list, continued lines":
        lambda n: rep("- ", 500) + "a\n" + rep(" " * 1000 + "b\n", max(1, n // 1000)),
    "unclosed emphasis": lambda n: rep("*a ", n),
    "alternating delimiters": lambda n: rep("*a_", n),
    "openers and closers mod 3": lambda n: rep("a**b*", n),
    "unclosed strikethrough": lambda n: rep("~~a ", n),
    "unclosed inline links": lambda n: rep("[a](b ", n),
    "unresolved references": lambda n: rep("[a][", n),
    "less-than signs": lambda n: rep("<", n),
    "unclosed comments in nested tight items":
        lambda n: "".join(" " * (2 * i) + "- x <!--\n" for i in range(n // 10)),
    "items begun blank in loose lists in quotes":
        lambda n: rep("- x\n  > -\n  >\n  > -\n\n  y\n", n // 24),
    "wide table": lambda n: rep("|", n) + "\n" + rep("|-", n) + "\n" + rep("a\n", 100),
    "table rows": lambda n: "a|b\n-|-\n" + rep("c|d\n", n // 4),
    "setext paragraph": lambda n: rep("a\n", n) + "---\n",
    # Shapes that once ended the process on a small stack.
    "emphasis around words": lambda n: rep("*a ", n) + "x" + rep(" a*", n),
    "nested list items": nested_items,
    "a heading in deep quotes": lambda n: rep("> ", n) + "# x\n",
    "components in deep quotes": lambda n: rep("> ", n) + "<X>a *b* [c](d) $x$</X>\n",
}

# The math parser's nested shapes: an opening repeated, the middle, the closing repeated.
MATH_SHAPES = {
    "groups": ("{", "x", "}"),
    "groups, unclosed": ("{", "x", ""),
    "braced scripts": ("x^{", "x", "}"),
    "subscripts": ("x_{", "x", "}"),
    "stray carets": ("^", "x", ""),
    "fences": ("\\left(", "x", "\\right)"),
    "fences, unclosed": ("\\left(", "x", ""),
    "square roots": ("\\sqrt{", "x", "}"),
    "root indexes": ("\\sqrt[", "x", "]{y}"),
    "matrices": ("\\begin{matrix}", "x", "\\end{matrix}"),
    "matrices, unclosed": ("\\begin{matrix}a&", "x", ""),
    "cases": ("\\begin{cases}a&", "x", "\\end{cases}"),
    "fraction numerators": ("\\frac{", "x", "}{y}"),
    "binomials": ("\\binom{", "x", "}{y}"),
    "limits": ("\\sum_", "x", ""),
    "styles in fences": ("\\displaystyle\\left(", "x", "\\right)"),
    "align cells": ("\\begin{align}a&", "x", "\\end{align}"),
    "rows in groups": ("{a", "x", "}"),
    "mixed": ("{\\left[\\sqrt{x^{\\begin{pmatrix}", "x", "\\end{pmatrix}}}\\right]}"),
}


SEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz", "seeds")


def seed_documents():
    """The fuzz targets' seeds, each as a document: formulas as display math."""
    docs = {}
    for target in ("document", "commonmark", "frontmatter", "tags", "text", "math",
                   "python_tree", "python_tree_read"):
        folder = os.path.join(SEEDS, target)
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                text = f.read().decode("utf-8", errors="replace")
            docs[f"seed {target}/{name}"] = f"$$\n{text}\n$$\n" if target == "math" else text
    return docs


def documents(n=N):
    docs = {name: make(n) for name, make in DOCUMENT_SHAPES.items()}
    for name, (opening, middle, closing) in MATH_SHAPES.items():
        formula = opening * n + middle + closing * n
        docs[f"inline math: {name}"] = "$" + formula + "$\n"
        docs[f"display math: {name}"] = "$$\n" + formula + "\n$$\n"
    docs.update(seed_documents())
    return docs


SCHEMA = {"components": {"X": {"props": {"a": {"type": "any", "default": nested_list(15000)}}},
                         "Box": {"props": {}}}}
TRANSFORMS = ["toc", "auto-slug", "github"]


def deep_trees():
    """Trees built by hand, nested about as deep as the tree reader follows and deeper."""
    point = {"column": 1, "line": 1, "offset": 0}
    position = {"end": point, "start": point}

    def quotes(depth):
        node = {"type": "text", "value": "x", "position": position}
        for _ in range(depth):
            node = {"type": "blockquote", "children": [node], "position": position}
        return {"type": "root", "children": [node], "frontmatter": None, "position": position}

    def formula(depth):
        tree = {"type": "ident", "value": "x"}
        for _ in range(depth):
            tree = {"type": "sqrt", "body": tree, "index": None}
        node = {"type": "math_inline", "raw": "x", "tree": tree, "position": position}
        return {"type": "root", "children": [node], "frontmatter": None, "position": position}

    trees = {f"quotes {d}": quotes(d) for d in (500, 1000, 1023, 1024)}
    trees.update((f"formula {d}", formula(d)) for d in (500, 1000, 2046, 2047))
    trees["deep frontmatter"] = {"type": "root", "children": [], "position": position,
                                 "frontmatter": nested_dict(15000)}
    # The tree reader's fuzz seeds: single nodes, each as the one child of a root.
    folder = os.path.join(SEEDS, "tree_reader")
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            try:
                node = json.loads(f.read())
            except ValueError:
                continue
        trees[f"seed tree_reader/{name}"] = {"type": "root", "children": [node],
                                             "frontmatter": None, "position": position}
    return trees


def calls_of(label, doc, trees):
    """(label, function, arguments) of every function for one document and its trees."""
    calls = [
        (f"parse {label}", _ovra.parse, (doc,)),
        (f"parse_with_defaults {label}", _ovra.parse_with_defaults, (doc,)),
        (f"parse_with_transforms {label}", _ovra.parse_with_transforms, (doc, TRANSFORMS, "o/r")),
    ]
    for where, tree in trees:
        calls += [
            (f"collect_text {label} ({where})", _ovra.collect_text, (tree,)),
            (f"query_all {label} ({where})", _ovra.query_all, (tree, "text")),
            (f"validate {label} ({where})", _ovra.validate, (tree, SCHEMA)),
        ]
    return calls


def outcome(fn, args):
    try:
        return ("ok", fn(*args))
    except Exception as e:  # noqa: BLE001 - the failure is part of the outcome
        return ("raised", type(e).__name__, str(e))


class SmallStackThread:
    """A thread with a stack of `size` bytes that makes calls for the main thread.

    The thread keeps no reference to a result once it has handed it over: the main thread frees
    it. CPython frees nested lists and dicts by recursion, one level after another, and a thread
    of 128 KiB cannot free a result nested a few thousand levels deep (nor a list nested that
    deep built in Python), which would end the process after the call has returned.
    """

    def __init__(self, size):
        self._job = None
        self._result = None
        self._ready = threading.Semaphore(0)
        self._done = threading.Semaphore(0)
        old = threading.stack_size(size)
        try:
            self._thread = threading.Thread(target=self._serve, daemon=True)
            self._thread.start()
        finally:
            threading.stack_size(old)

    def _serve(self):
        while True:
            self._ready.acquire()
            job, self._job = self._job, None
            if job is None:
                return
            self._result = outcome(*job)
            job = None
            self._done.release()

    def call(self, fn, *args):
        """The outcome of `fn(*args)` made in the thread: ("ok", value) or ("raised", ...)."""
        self._job = (fn, args)
        self._ready.release()
        self._done.acquire()
        got, self._result = self._result, None
        return got

    def close(self):
        self._ready.release()
        self._thread.join()


def child(stack_size):
    """Calls every function over every shape in a thread of `stack_size` bytes, printing each
    call's label before making it, so that the parent can name the one that crashed. Exits 0 only
    when every call returned or raised an expected error."""
    failures = []
    thread = SmallStackThread(stack_size)

    def say(line):
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    def run(label, fn, args, any_value_error=False):
        say(f"call {label}")
        got = thread.call(fn, *args)
        # A parsed tree fails to be read on depth alone, and every other call on a document
        # returns; a tree built by hand may hold any fault that the reader reports.
        if got[0] == "raised" and got[1:] != ("ValueError", "recursion limit exceeded") and not (
                any_value_error and got[1] == "ValueError"):
            failures.append(f"{label}: {got[1]}: {got[2][:200]}")
        return got

    run("version", _ovra.version, ())
    for label, doc in documents().items():
        # The tree parsed on the main thread's large stack, beside the one parsed in the thread.
        trees = [("main thread", _ovra.parse(doc))]
        parsed = run(f"parse {label} (tree)", _ovra.parse, (doc,))
        if parsed[0] == "ok":
            trees.append(("this thread", parsed[1]))
        for call in calls_of(label, doc, trees):
            run(*call)
    for label, tree in deep_trees().items():
        for call in calls_of(label, "", [("hand-built", tree)])[3:]:
            run(*call, any_value_error=True)
    thread.close()
    for f in failures:
        say(f"failed {f}")
    say("done")
    sys.exit(1 if failures else 0)


class SmallStackTest(unittest.TestCase):
    def test_every_function_returns_or_raises(self):
        for size in STACK_SIZES:
            with self.subTest(stack=size):
                proc = subprocess.run(
                    [sys.executable, "-c", f"import test_small_stack as t; t.child({size})"],
                    cwd=os.path.dirname(os.path.abspath(__file__)), capture_output=True, text=True,
                    timeout=1800)
                lines = proc.stdout.splitlines()
                failed = [line for line in lines if line.startswith("failed ")]
                self.assertEqual(failed, [])
                last = lines[-1] if lines else "(no output)"
                self.assertEqual(proc.returncode, 0,
                                 f"ended by {proc.returncode} in: {last}\n{proc.stderr[-3000:]}")
                self.assertEqual(last, "done")

    def test_ordinary_documents_as_on_the_main_thread(self):
        docs = dict(corpus_documents(("tiny.md", "small.md", "medium.md")))
        docs.update((f"test document {i}", d) for i, d in enumerate(TEST_DOCS))

        def calls():
            out = []
            for name, doc in docs.items():
                tree = _ovra.parse(doc)
                out += calls_of(name, doc, [("tree", tree)])
            return out

        thread = SmallStackThread(ORDINARY_STACK)
        try:
            for label, fn, args in calls():
                with self.subTest(call=label):
                    want = outcome(fn, args)
                    have = thread.call(fn, *args)
                    self.assertEqual(have[0], want[0])
                    self.assertIsNone(deep_equal_ordered(have, want))
        finally:
            thread.close()


if __name__ == "__main__":
    unittest.main()

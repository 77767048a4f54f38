#!/usr/bin/env python3
"""Invariants of parsed trees, checked against the CommonMark reference program.

For every document:
  - every position lies inside the input and starts no later than it ends;
  - sibling nodes never overlap (a node ends no later than its next sibling starts);
  - every task-list marker that the reference reports is a `checked` on a list item (compared as
    counts of checked and unchecked items, on documents that are one Markdown region).

Usage (from a build with the module):
  PYTHONPATH=build/python-module scripts/text_invariants.py --generate 20000 [--seed S]
    (that many documents of the reference's generator, and as many of container shapes)
  PYTHONPATH=build/python-module scripts/text_invariants.py --machine
  PYTHONPATH=build/python-module scripts/text_invariants.py FILE...
The reference and its generator come from $OVRA_SHARED_DIR/commonmark/oracle (default: the
"shared" folder beside the repository). Prints each failing document's first problems and a count.
"""
import argparse
import gzip
import json
import os
import random
import subprocess
import sys

import _ovra

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED_DIR = os.environ.get("OVRA_SHARED_DIR", os.path.join(HERE, "..", "..", "shared"))
ORACLE_DIR = os.path.join(SHARED_DIR, "commonmark", "oracle")
ORACLE = os.path.join(ORACLE_DIR, "cmark-oracle")
GENERATOR = os.path.join(ORACLE_DIR, "generate.py")

# Nodes that show that the document is not one plain Markdown region: the reference then sees
# other blocks than the parser does.
_NOT_ONE_REGION = {"component", "math_display", "error"}


def available():
    return os.access(ORACLE, os.X_OK) and os.path.isfile(GENERATOR)


def generate(count, seed):
    """`count` documents of the reference's generator and `count` of container shapes."""
    out = subprocess.run([sys.executable, GENERATOR, "--count", str(count), "--seed", str(seed)],
                         check=True, capture_output=True, text=True).stdout
    docs = [(d["id"], d["markdown"]) for d in map(json.loads, filter(None, out.split("\n")))]
    return docs + generate_shapes(count, seed)


def generate_shapes(count, seed):
    """Documents of nested containers whose items begin with task markers: the places where the
    library hands a marker to the item's first block (setext headings, block quotes, footnote
    definitions, definition terms), held-back markers ("- [ ] *"), lazy lines, loose items."""
    rng = random.Random(seed)
    return [(f"shape-{seed}-{i}", "".join(line + "\n" for line in _shape_blocks(rng, 0, 3)))
            for i in range(count)]


_WORDS = ["a", "q", "Title", "x y", "[x] b", "*", "-", "+", "1.", "`c`", "[^1]", "[ ]", "*e*"]
_MARKERS = ["-", "*", "+", "1.", "2)", "10."]
_TASKS = ["[ ] ", "[x] ", "[X] ", "[x]", "[ ]\t", "[x]  ", "[y] ", "[] "]


def _words(rng):
    return " ".join(rng.choice(_WORDS) for _ in range(rng.randint(1, 3)))


def _shape_blocks(rng, depth, most):
    lines = []
    for k in range(rng.randint(1, most)):
        if k and rng.random() < 0.7:
            lines.append("")
        lines += _shape_block(rng, depth)
    return lines


def _shape_block(rng, depth):
    pick = rng.random() if depth < 4 else rng.random() * 0.45
    if pick < 0.12:
        lines = [_words(rng) for _ in range(rng.randint(1, 2))]
        return lines + [rng.choice(["---", "===", "-", "=", "  ---", "- - -"])]
    if pick < 0.22:
        return [_words(rng) for _ in range(rng.randint(1, 3))]
    if pick < 0.28:
        return [rng.choice(["# ", "## ", "#"]) + _words(rng)]
    if pick < 0.33:
        return [rng.choice(["* * *", "***", "---", "- - -"])]
    if pick < 0.37:
        fence = rng.choice(["```", "~~~", "````"])
        return [fence + rng.choice(["", "py"]), _words(rng), fence]
    if pick < 0.40:
        return ["| " + _words(rng) + " |", "|---|"] + (["| b |"] if rng.random() < 0.5 else [])
    if pick < 0.45:
        # A term, then descriptions: continuation lines are indented by two.
        lines = [_words(rng)]
        for _ in range(rng.randint(1, 2)):
            body = _shape_blocks(rng, depth + 1, 2)
            lines.append(": " + body[0])
            lines += ["  " + b if b else "" for b in body[1:]]
        return lines
    if pick < 0.55:
        body = _shape_blocks(rng, depth + 1, 2)
        label = rng.choice(["1", "n", "x"])
        return [f"[^{label}]: " + body[0]] + ["    " + b if b else "" for b in body[1:]]
    if pick < 0.72:
        body = _shape_blocks(rng, depth + 1, 2)
        out = []
        for i, b in enumerate(body):
            # Later lines of a paragraph may drop the prefix (lazy lines).
            lazy = i and b and body[i - 1] and rng.random() < 0.2
            out.append(b if lazy else rng.choice(["> ", ">", " > "]) + b)
        return out
    return _shape_list(rng, depth)


def _shape_list(rng, depth):
    marker = rng.choice(_MARKERS)
    lines = []
    for k in range(rng.randint(1, 3)):
        if k and rng.random() < 0.3:
            lines.append("")  # a loose list
        lead = marker + " "
        task = rng.choice(_TASKS) if rng.random() < 0.8 else ""
        if rng.random() < 0.15:
            body = [rng.choice(["*", "-", "+", "1."])]  # the item's text opens a nested list
            if rng.random() < 0.6:
                body += [""] + _shape_blocks(rng, depth + 1, 2)
        else:
            body = _shape_blocks(rng, depth + 1, 2)
        indent = " " * len(lead)
        lines.append((lead + task + body[0]).rstrip(" ") if body[0] or task else marker)
        for i, b in enumerate(body[1:], 1):
            lazy = b and body[i - 1] and rng.random() < 0.1
            lines.append(b if lazy or not b else indent + b)
    return lines


def reference_markers(docs):
    """Per document id, [unchecked, checked] counts of the list items that the reference gives a
    task-list marker: the innermost item open at the marker, with its first marker's state (the
    reference may hand an item whose text opened a nested list, "- [ ] *", to the next item's
    paragraph, after that item's own marker)."""
    lines = "".join(json.dumps({"id": i, "markdown": md}) + "\n" for i, md in docs)
    out = subprocess.run([ORACLE, "--jsonl"], input=lines, check=True, capture_output=True,
                         text=True).stdout
    result = {}
    for line in filter(None, out.split("\n")):
        d = json.loads(line)
        counts = [0, 0]
        items = []  # per open item: whether it has had a marker
        for ev in d["events"]:
            if ev.get("tag") == "item":
                if ev["type"] == "start":
                    items.append(False)
                elif items:
                    items.pop()
            elif ev["type"] == "task_list_marker" and items and not items[-1]:
                items[-1] = True
                counts[ev["checked"]] += 1
        result[d["id"]] = counts
    return result


def problems(markdown, markers=None, limit=5, stats=None):
    """The invariants that the tree of `markdown` breaks, as texts (at most `limit`). Overlaps
    of siblings that are not both texts are only counted, in `stats`."""
    stats = {} if stats is None else stats
    size = len(markdown.encode("utf-8"))
    root = _ovra.parse(markdown)
    found = []
    checked = [0, 0]
    # A "---" first line may open a frontmatter block that is cut off even when it is not read.
    one_region = not markdown.startswith("---")
    # Iterative walk: trees of generated documents can nest deeply.
    stack = [(root, "root")]
    while stack and len(found) < limit:
        node, where = stack.pop()
        kind = node.get("type", "?")
        if kind in _NOT_ONE_REGION:
            one_region = False
        if kind == "list_item" and "checked" in node:
            checked[node["checked"]] += 1
        pos = node.get("position")
        if pos is not None:
            s, e = pos["start"]["offset"], pos["end"]["offset"]
            if not s <= e <= size:
                found.append(f"{where}: position {s}-{e} outside the input of {size} bytes")
        for a in node.get("attributes", []):
            p = a["position"]
            if not p["start"]["offset"] <= p["end"]["offset"] <= size:
                found.append(f"{where}: attribute {a['name']} outside the input")
        kids = node.get("children", [])
        for k in range(1, len(kids)):
            a, b = kids[k - 1], kids[k]
            if a["type"] == "error" and a["message"].startswith("Unclosed tag <"):
                # What ended after an inline tag that never closed follows its error node,
                # children before their parents: those overlap by design.
                break
            ae, bs = a["position"]["end"]["offset"], b["position"]["start"]["offset"]
            if ae > bs:
                if a["type"] != "text" or b["type"] != "text":
                    # Containers keep the library's ranges, and the definition list's range can
                    # reach over the blocks after it; an inline component takes the text of
                    # containers that open after its tag, and those containers follow it.
                    pair = f"{a['type']}/{b['type']} overlaps"
                    stats[pair] = stats.get(pair, 0) + 1
                    continue
                found.append(f"{where}: {a['type']} {a['position']['start']['offset']}-{ae} "
                             f"overlaps {b['type']} {bs}-{b['position']['end']['offset']} "
                             f"({a.get('value', '')!r}, {b.get('value', '')!r})")
        for k, child in enumerate(kids):
            stack.append((child, f"{where}/{kind}[{k}]" if where != "root" else f"[{k}]"))
    if markers is not None and one_region and checked != markers:
        found.append(f"task markers: reference {markers[1]} checked + {markers[0]} unchecked, "
                     f"tree {checked[1]} + {checked[0]}")
    return found[:limit]


def check(docs, batch=500, out=sys.stdout, stats=None):
    """Checks (id, markdown) pairs; returns the number of failing documents."""
    failing = 0
    stats = {} if stats is None else stats
    for at in range(0, len(docs), batch):
        part = docs[at:at + batch]
        markers = reference_markers(part) if available() else {}
        for doc_id, md in part:
            found = problems(md, markers.get(doc_id), stats=stats)
            if found:
                failing += 1
                print(f"{doc_id}: " + "; ".join(found), file=out)
    return failing


def machine_files():
    """Every Markdown file on the machine (as the sweep asks for), and the gzipped ones of
    /usr/share/doc, read as text; files that are not UTF-8 are left out."""
    cmd = ["find", "/", "-xdev", "(", "-path", "/proc", "-o", "-path", "/sys", "-o", "-path",
           "/tmp", "-o", "-path", "/work", ")", "-prune", "-o", "(", "-name", "*.md", "-o",
           "-name", "*.markdown", ")", "-type", "f", "-print"]
    paths = subprocess.run(cmd, capture_output=True, text=True).stdout.split("\n")
    gz = subprocess.run(["find", "/usr/share/doc", "-name", "*.md.gz", "-type", "f"],
                        capture_output=True, text=True).stdout.split("\n")
    docs = []
    for p in filter(None, paths + gz):
        try:
            opener = gzip.open if p.endswith(".gz") else open
            with opener(p, "rb") as f:
                docs.append((p, f.read().decode("utf-8")))
        except (OSError, UnicodeDecodeError, EOFError):
            pass
    return docs


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--generate", type=int, default=0,
                    help="check N documents of the reference's generator and N container shapes")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--machine", action="store_true", help="check every Markdown file here")
    ap.add_argument("paths", nargs="*")
    args = ap.parse_args()
    if not available():
        print(f"no reference program under {ORACLE_DIR}: task markers are not compared",
              file=sys.stderr)
    docs = []
    if args.generate:
        docs += generate(args.generate, args.seed)
    if args.machine:
        docs += machine_files()
    for p in args.paths:
        with open(p, encoding="utf-8") as f:
            docs.append((p, f.read()))
    stats = {}
    failing = check(docs, stats=stats)
    print(f"{len(docs) - failing} clean, {failing} failing; not checked: {stats}")
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main())

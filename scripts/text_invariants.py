#!/usr/bin/env python3
"""Invariants of parsed trees, checked against the CommonMark reference program.

For every document:
  - every position lies inside the input and starts no later than it ends;
  - sibling nodes never overlap (a node ends no later than its next sibling starts);
  - tree order: every child's span lies inside its parent's, and siblings start in order;
  - every task-list marker that the reference reports is a `checked` on a list item (compared as
    counts of checked and unchecked items, on documents that are one Markdown region).
And for the tree of `parse_with_transforms` with all three transforms (a table-of-contents
placeholder put before the document): tree order again, and every node's line and column agree
with its offset. The all-zero nodes of the generated table of contents have no place in the source
and are left out of both.

Usage (from a build with the module):
  PYTHONPATH=build/python-module scripts/text_invariants.py --generate 20000 [--seed S]
    (that many documents of the reference's generator, and as many of container shapes)
  PYTHONPATH=build/python-module scripts/text_invariants.py --components 2000 [--seed S]
    (that many documents of inline and block component tags, HTML blocks and GitHub references)
  PYTHONPATH=build/python-module scripts/text_invariants.py --machine
  PYTHONPATH=build/python-module scripts/text_invariants.py --npm [--npm-cache DIR]
    (the READMEs of the packages listed in scripts/npm-readmes.txt, fetched once with `npm pack`)
  PYTHONPATH=build/python-module scripts/text_invariants.py FILE...
  --minimize reduces each failing document to a small input that fails the same way.
The reference and its generator come from $OVRA_SHARED_DIR/commonmark/oracle (default: the
"shared" folder beside the repository). Prints each failing document's first problems and a count.
"""
import argparse
import bisect
import gzip
import json
import os
import random
import subprocess
import sys
import tarfile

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


def _blocks(rng, depth, most, block, blank_between):
    """One to `most` blocks made by `block`, a blank line between two of them with the chance
    `blank_between`."""
    lines = []
    for k in range(rng.randint(1, most)):
        if k and rng.random() < blank_between:
            lines.append("")
        lines += block(rng, depth)
    return lines


def _shape_blocks(rng, depth, most):
    return _blocks(rng, depth, most, _shape_block, 0.7)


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


def generate_components(count, seed):
    """Documents of component tags among Markdown containers: inline tags that close, never
    close or close out of order, links and emphasis inside them, HTML blocks that hold tags,
    block components, and GitHub references (also after line feeds of HTML lines)."""
    rng = random.Random(seed)
    return [(f"components-{seed}-{i}",
             "".join(line + "\n" for line in _component_blocks(rng, 0, 3)))
            for i in range(count)]


_INLINE = ["a", "word", "x y", "*em*", "**strong**", "[link](u)", "`code`", "~~del~~", "#12",
           "@dev", "deadbeef", "$x$", "<X>", "</X>", "<Y>", "</Y>", "<X/>", '<X k="v"/>',
           "Promise<T>", "<Br>", "<PATH>", "<span>", "</span>", "<!-- <X/> -->", "*", "_"]
_TAG_NAMES = ["X", "Y", "Note"]


def _inline(rng, depth=0):
    parts = []
    for _ in range(rng.randint(1, 4)):
        pick = rng.random()
        if pick < 0.15 and depth < 2:
            name = rng.choice(_TAG_NAMES)
            inner = _inline(rng, depth + 1)
            close = f"</{name}>" if rng.random() < 0.8 else f"</{rng.choice(_TAG_NAMES)}>"
            parts.append(f"<{name}>{inner}{close}")
        elif pick < 0.25 and depth < 2:
            wrap = rng.choice(["*", "**", "~~", "_"])
            parts.append(wrap + _inline(rng, depth + 1) + wrap)
        elif pick < 0.3 and depth < 2:
            parts.append("[" + _inline(rng, depth + 1) + "](u)")
        else:
            parts.append(rng.choice(_INLINE))
    return " ".join(parts)


def _component_blocks(rng, depth, most):
    return _blocks(rng, depth, most, _component_block, 0.75)


def _component_block(rng, depth):
    pick = rng.random() if depth < 2 else rng.random() * 0.4
    if pick < 0.2:
        return [_inline(rng) for _ in range(rng.randint(1, 3))]
    if pick < 0.28:
        return [rng.choice(["# ", "## ", "### "]) + _inline(rng)]
    if pick < 0.36:
        # An HTML block: its lines may hold tags, references and whole components.
        body = [rng.choice(["see #1 here", "<X>", "</X>", "<X/>", "a <Y>b</Y> c", "@dev and #2",
                            "text", "<Note>" + _inline(rng), "</Note>"])
                for _ in range(rng.randint(1, 3))]
        return [rng.choice(["<div>", "<div class=\"c\">", "<details>"])] + body + \
            [rng.choice(["</div>", "</details>", ""])]
    if pick < 0.4:
        fence = rng.choice(["```", "~~~"])
        return [fence, _inline(rng), fence]
    if pick < 0.44:
        return ["| " + _inline(rng) + " | b |", "|---|---|", "| " + _inline(rng) + " | c |"]
    if pick < 0.6:
        name = rng.choice(_TAG_NAMES)
        body = _component_blocks(rng, depth + 1, 2)
        close = [f"</{name}>"] if rng.random() < 0.9 else []
        return [f"<{name}>", ""] + body + [""] + close
    if pick < 0.75:
        body = _component_blocks(rng, depth + 1, 2)
        return [("> " + b) if b else ">" for b in body]
    marker = rng.choice(["-", "1.", "*"])
    lines = []
    for _ in range(rng.randint(1, 3)):
        body = _component_blocks(rng, depth + 1, 2)
        lines.append(marker + " " + body[0])
        lines += ["   " + b if b else "" for b in body[1:]]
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


TRANSFORMS = ["auto-slug", "toc", "github"]
REPO = "o/r"
# Put first so that the table of contents has its top-level placeholder (after the frontmatter
# it would be a second block, and before it the frontmatter would be lost: such documents get it
# at their end).
TOC_PLACEHOLDER = "<TableOfContents/>\n\n"


def with_toc_placeholder(markdown):
    if markdown.startswith("---"):
        return markdown + "\n\n" + TOC_PLACEHOLDER
    return TOC_PLACEHOLDER + markdown


def _all_zero(pos):
    s, e = pos["start"], pos["end"]
    return not (s["line"] or s["column"] or s["offset"] or e["line"] or e["column"] or e["offset"])


def line_starts(data):
    """Offsets where lines start: 0, then one past every line feed."""
    starts = [0]
    at = data.find(b"\n")
    while at >= 0:
        starts.append(at + 1)
        at = data.find(b"\n", at + 1)
    return starts


def _point_fault(point, starts):
    """The (line, column) that `point`'s offset has, when its own differ; else None. A line feed
    belongs to the line it ends; the offset just after it is column 1 of the next line."""
    off = point["offset"]
    k = bisect.bisect_right(starts, off) - 1
    want = (k + 1, off - starts[k] + 1)
    return None if (point["line"], point["column"]) == want else want


def _closed_on_html_line(child, parent, cs, ce, ps, pe):
    """A component that opened on an earlier line (of this HTML block, or before it) and closed
    on one of the block's lines stays in that line's html node: it can start before its parent,
    and before the plain lines that the html node holds ahead of it."""
    return child["type"] == "component" and parent["type"] == "html" and ps < ce <= pe


def order_problems(root, size, starts=None, limit=5):
    """Tree order of a tree over an input of `size` bytes: each child lies inside its parent's
    span and starts no earlier than the sibling before it. With `starts` (the input's line
    starts), every point's line and column must also agree with its offset. The all-zero nodes
    of a generated table of contents are left out, with their subtrees."""
    found = []
    stack = [(root, "root", 0, size)]
    while stack and len(found) < limit:
        node, where, ps, pe = stack.pop()
        prev = None  # (type, start) of the last sibling that takes part in the order
        for k, child in enumerate(node.get("children", [])):
            here = f"{where}/{child['type']}[{k}]" if where != "root" else f"{child['type']}[{k}]"
            pos = child.get("position")
            if pos is None:
                continue
            if _all_zero(pos):
                continue
            cs, ce = pos["start"]["offset"], pos["end"]["offset"]
            if starts is not None:
                for end in ("start", "end"):
                    want = _point_fault(pos[end], starts)
                    if want:
                        found.append(f"{here}: line/column of {end} {pos[end]['offset']} is "
                                     f"{pos[end]['line']}:{pos[end]['column']}, not "
                                     f"{want[0]}:{want[1]}")
                for a in child.get("attributes", []):
                    for end in ("start", "end"):
                        want = _point_fault(a["position"][end], starts)
                        if want:
                            found.append(f"{here}: line/column of attribute {a['name']} {end} "
                                         f"is not {want[0]}:{want[1]}")
            exempt = _closed_on_html_line(child, node, cs, ce, ps, pe)
            if not exempt:
                if cs < ps or ce > pe:
                    found.append(f"{here}: span {cs}-{ce} outside its parent's {ps}-{pe}")
                if prev is not None and cs < prev[1]:
                    found.append(f"{here}: starts at {cs}, before its previous sibling "
                                 f"{prev[0]} at {prev[1]}")
                prev = (child["type"], cs)
            stack.append((child, here, cs, ce))
    return found[:limit]


def transform_problems(markdown, limit=5):
    """Tree order, line and column of the tree that all three transforms give."""
    text = with_toc_placeholder(markdown)
    data = text.encode("utf-8")
    root = _ovra.parse_with_transforms(text, TRANSFORMS, repo=REPO)
    return ["transforms: " + f for f in order_problems(root, len(data), line_starts(data), limit)]


def problems(markdown, markers=None, limit=5, stats=None, transforms=True):
    """The invariants that the tree of `markdown` breaks, as texts (at most `limit`). Overlaps
    of siblings that are not both texts are only counted, in `stats`. With `transforms`, the
    tree of all three transforms is checked too."""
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
    found += order_problems(root, size, limit=limit)
    if transforms:
        found += transform_problems(markdown, limit)
    return found[:limit]


_KINDS = ["outside its parent", "before its previous sibling", "line/column", "overlaps",
          "outside the input", "task markers"]


def fault_kinds(found):
    """The kinds of the problems in `found`, each a (tree, kind) pair: tree "transforms" for the
    transformed tree, "parse" for the parsed one."""
    kinds = set()
    for f in found:
        tree = "transforms" if f.startswith("transforms: ") else "parse"
        kinds.update((tree, k) for k in _KINDS if k in f)
    return kinds


def minimize(markdown, limit=3000):
    """A small input that still shows the first kind of problem that `markdown` shows: whole
    lines are dropped first, then runs of characters, as long as the problem stays."""
    first = fault_kinds(problems(markdown, limit=50)[:1])
    if not first:
        return markdown
    tries = [0]

    def keeps(text):
        tries[0] += 1
        return first <= fault_kinds(problems(text, limit=50))

    def reduce(parts, join):
        chunk = max(1, len(parts) // 2)
        while chunk >= 1 and tries[0] < limit:
            at = 0
            while at < len(parts) and tries[0] < limit:
                trial = parts[:at] + parts[at + chunk:]
                if trial and keeps(join(trial)):
                    parts = trial
                else:
                    at += chunk
            chunk //= 2
        return parts

    lines = reduce(markdown.splitlines(keepends=True), "".join)
    return "".join(reduce(list("".join(lines)), "".join))


def check(docs, batch=500, out=sys.stdout, stats=None, reduce=False, kinds=None):
    """Checks (id, markdown) pairs; returns the number of failing documents. With `reduce`, each
    failing document is followed by its minimized input; `kinds` counts failing documents per
    kind of problem."""
    failing = 0
    stats = {} if stats is None else stats
    kinds = {} if kinds is None else kinds
    for at in range(0, len(docs), batch):
        part = docs[at:at + batch]
        markers = reference_markers(part) if available() else {}
        for doc_id, md in part:
            found = problems(md, markers.get(doc_id), stats=stats)
            if found:
                failing += 1
                print(f"{doc_id}: " + "; ".join(found), file=out)
                for k in fault_kinds(found):
                    kinds[k] = kinds.get(k, 0) + 1
                if reduce:
                    small = minimize(md)
                    print(f"  minimized: {small!r}: " + "; ".join(problems(small)), file=out)
    return failing


def machine_files(skip=()):
    """Every Markdown file on the machine (as the sweep asks for), and the gzipped ones of
    /usr/share/doc, read as text; files that are not UTF-8 are left out, and so are the folders
    of `skip` (the fetched npm packages, checked on their own) and /farm, which holds job files
    rather than installed software."""
    pruned = ["/proc", "/sys", "/tmp", "/work", "/farm", *skip]
    cmd = ["find", "/", "-xdev", "("]
    for k, p in enumerate(pruned):
        cmd += (["-o"] if k else []) + ["-path", p]
    cmd += [")", "-prune", "-o", "(", "-name", "*.md", "-o", "-name", "*.markdown", ")",
            "-type", "f", "-print"]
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


NPM_LIST = os.path.join(HERE, "npm-readmes.txt")
NPM_CACHE = os.path.join(os.path.expanduser("~"), ".cache", "ovra-npm")


def npm_names(path=NPM_LIST):
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def _readme_member(tar):
    """The README of the package's own folder (the shortest name wins: README.md before
    README.markdown), or None."""
    found = [m for m in tar.getmembers() if m.isfile() and m.name.count("/") == 1
             and m.name.split("/")[1].lower() in ("readme.md", "readme.markdown", "readme")]
    return min(found, key=lambda m: len(m.name)) if found else None


def npm_readmes(cache=NPM_CACHE, names=None, out=sys.stderr):
    """(name, README text) of each listed package, fetched once with `npm pack` into `cache`.
    Packages without a README in Markdown, or whose README is not UTF-8, are left out."""
    names = npm_names() if names is None else names
    readmes = os.path.join(cache, "readmes")
    tarballs = os.path.join(cache, "tarballs")
    os.makedirs(readmes, exist_ok=True)
    os.makedirs(tarballs, exist_ok=True)
    docs = []
    for package in names:
        stem = package.replace("/", "__")
        path = os.path.join(readmes, stem + ".md")
        missing = path + ".none"
        if not os.path.exists(path) and not os.path.exists(missing):
            run = subprocess.run(["npm", "pack", package, "--pack-destination", tarballs, "--json",
                                  "--silent"], capture_output=True, text=True)
            if run.returncode != 0:
                print(f"{package}: npm pack failed: {run.stderr.strip()[:200]}", file=out)
                continue
            tgz = os.path.join(tarballs, json.loads(run.stdout)[0]["filename"].replace("/", ""))
            if not os.path.exists(tgz):  # scoped names: npm writes "scope-name-version.tgz"
                tgz = os.path.join(tarballs, json.loads(run.stdout)[0]["filename"])
            with tarfile.open(tgz) as tar:
                member = _readme_member(tar)
                data = tar.extractfile(member).read() if member else None
            with open(path if data is not None else missing, "wb") as f:
                f.write(data or b"")
        if os.path.exists(path):
            try:
                with open(path, encoding="utf-8") as f:
                    docs.append((f"npm:{package}", f.read()))
            except UnicodeDecodeError:
                pass
    return docs


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--generate", type=int, default=0,
                    help="check N documents of the reference's generator and N container shapes")
    ap.add_argument("--components", type=int, default=0,
                    help="check N documents of component tags among Markdown containers")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--machine", action="store_true", help="check every Markdown file here")
    ap.add_argument("--npm", action="store_true",
                    help="check the READMEs of the packages of scripts/npm-readmes.txt")
    ap.add_argument("--npm-cache", default=NPM_CACHE,
                    help=f"where the fetched packages are kept (default {NPM_CACHE})")
    ap.add_argument("--minimize", action="store_true", help="reduce each failing document")
    ap.add_argument("paths", nargs="*")
    args = ap.parse_args()
    if not available():
        print(f"no reference program under {ORACLE_DIR}: task markers are not compared",
              file=sys.stderr)
    docs = []
    if args.generate:
        docs += generate(args.generate, args.seed)
    if args.components:
        docs += generate_components(args.components, args.seed)
    if args.machine:
        docs += machine_files(skip=[os.path.abspath(args.npm_cache)])
    if args.npm:
        docs += npm_readmes(args.npm_cache)
    for p in args.paths:
        with open(p, encoding="utf-8") as f:
            docs.append((p, f.read()))
    stats = {}
    kinds = {}
    failing = check(docs, stats=stats, reduce=args.minimize, kinds=kinds)
    for (tree, kind), n in sorted(kinds.items()):
        print(f"{n} documents: {kind} ({tree})")
    print(f"{len(docs) - failing} clean, {failing} failing; not checked: {stats}")
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main())

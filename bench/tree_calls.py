#!/usr/bin/env python3
"""Cost of the functions that take a tree, against parse of the same document.

For every document: the best of N calls of parse(text), collect_text(tree),
query_all(tree, "heading") and validate(tree, {"components": {}}), and a plain Python loop
that only touches every object of the tree (what reading the caller's objects cannot beat).
Times are summed over the documents of each group and given as ratios to parse.

Peak memory (--memory): for each named document, in a fresh process per call, the tree is
loaded with marshal (so that no memory a parse freed is reused); the tree's size is the RSS
growth from loading it, and the call's figure is its peak RSS growth (VmHWM after resetting it
by writing 5 to /proc/self/clear_refs).

    bench/tree_calls.py [--build DIR] [--reps N] [--no-machine] [--memory large.md,...]

Needs a release build (build/ by default); run it on a quiet machine, and compare rows of one
run only.
"""

import argparse
import gc
import glob
import marshal
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHARED_CORPUS = os.path.join(ROOT, "..", "shared", "bench", "corpus")
SHARED_DOCS = ("tiny.md", "small.md", "medium.md", "large.md", "huge.md",
               "plain-medium.md", "plain-large.md")
SCHEMA = {"components": {}}
CALLS = ("parse", "collect_text", "query_all", "validate", "touch")


def module_dir(build):
    found = glob.glob(os.path.join(build, "**", "_ovra.cpython-*.so"), recursive=True)
    if not found:
        sys.exit(f"no _ovra module under {build}")
    return os.path.dirname(found[0])


def machine_files():
    """The machine's *.md files outside /proc, /sys, /tmp and /work."""
    out = subprocess.run(
        ["find", "/", "-xdev", "(", "-path", "/proc", "-o", "-path", "/sys", "-o", "-path", "/tmp",
         "-o", "-path", "/work", ")", "-prune", "-o", "-name", "*.md", "-type", "f", "-print"],
        capture_output=True, text=True)
    return sorted(p for p in out.stdout.splitlines() if p)


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except (OSError, UnicodeDecodeError):
        return None


def touch(tree):
    """Visits every object of the tree once: the floor of any reader of the caller's objects."""
    n = 0
    stack = [tree]
    pop, extend = stack.pop, stack.extend
    while stack:
        o = pop()
        n += 1
        if type(o) is dict:
            extend(o.values())
        elif type(o) is list:
            extend(o)
    return n


def best(fn, arg, reps):
    t_best = float("inf")
    for _ in range(reps):
        t0 = time.perf_counter()
        fn(arg)
        t = time.perf_counter() - t0
        t_best = min(t_best, t)
    return t_best


def time_group(ovra, docs, reps):
    """Sum over `docs` of each call's best time, in seconds."""
    fns = {
        "parse": ovra.parse,
        "collect_text": ovra.collect_text,
        "query_all": lambda t: ovra.query_all(t, "heading"),
        "validate": lambda t: ovra.validate(t, SCHEMA),
        "touch": touch,
    }
    totals = dict.fromkeys(CALLS, 0.0)
    refused = 0
    size = 0
    for text in docs:
        tree = ovra.parse(text)
        try:
            ovra.collect_text(tree)
        except ValueError:  # nested beyond the reader's depth bound: no call reads it back
            refused += 1
            continue
        del tree
        size += len(text.encode("utf-8", "surrogatepass"))
        # A fresh str for every parse, so no UTF-8 form cached by an earlier call is reused.
        totals["parse"] += min(best(fns["parse"], (text + " ")[:-1], 1) for _ in range(reps))
        tree = ovra.parse(text)
        gc.collect()
        gc.freeze()  # collections during the timed calls then do not walk the tree
        for name in CALLS[1:]:
            totals[name] += best(fns[name], tree, reps)
        del tree
        gc.unfreeze()
        gc.collect()
    return totals, refused, size


MEMORY_CHILD = r"""
import gc, marshal, sys
sys.path.insert(0, sys.argv[1])
import _ovra

def status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise SystemExit("no " + field)

call = sys.argv[3]
fns = {
    "collect_text": lambda t: _ovra.collect_text(t),
    "query_all": lambda t: _ovra.query_all(t, "heading"),
    "validate": lambda t: _ovra.validate(t, {"components": {}}),
}
fn = fns[call]
fn(_ovra.parse("# a\n\ntext <C/>\n"))  # every lazily made piece exists before measuring
gc.collect()
with open(sys.argv[2], "rb") as f:
    data = f.read()
rss0 = status("VmRSS")
tree = marshal.loads(data)
del data
gc.collect()
gc.freeze()
rss1 = status("VmRSS")
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS")
result = fn(tree)
peak = status("VmHWM")
print(rss1 - rss0, peak - before)
"""


def memory_rows(ovra, mod_dir, names):
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in names:
            text = read_text(os.path.join(SHARED_CORPUS, name))
            if text is None:
                continue
            path = os.path.join(tmp, name + ".marshal")
            with open(path, "wb") as f:
                marshal.dump(ovra.parse(text), f)
            for call in CALLS[1:4]:
                out = subprocess.run([sys.executable, "-c", MEMORY_CHILD, mod_dir, path, call],
                                     capture_output=True, text=True, check=True)
                tree_bytes, peak = (int(x) for x in out.stdout.split())
                rows.append((name, call, tree_bytes, peak))
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.environ.get("OVRA_BUILD", os.path.join(ROOT, "build")))
    ap.add_argument("--reps", type=int, default=3, help="calls per document; the best counts")
    ap.add_argument("--no-machine", action="store_true", help="skip the machine's *.md files")
    ap.add_argument("--shared-docs", default=",".join(SHARED_DOCS))
    ap.add_argument("--memory", default="large.md",
                    help="comma-separated shared documents for the memory pass ('' for none)")
    args = ap.parse_args()

    mod_dir = module_dir(args.build)
    sys.path.insert(0, mod_dir)
    import _ovra

    groups = []
    for name in args.shared_docs.split(","):
        text = read_text(os.path.join(SHARED_CORPUS, name))
        if text is not None:
            groups.append((f"shared {name}", [text]))
    if not args.no_machine:
        docs = [t for t in map(read_text, machine_files()) if t is not None]
        groups.append((f"machine *.md ({len(docs)} files)", docs))

    print(f"module: {mod_dir}\nbest of {args.reps}; ms summed over the group's documents; "
          f"x = ratio to parse\n")
    header = "| documents | MB | " + " | ".join(CALLS) + " |"
    print(header)
    print("|" + "---|" * (len(CALLS) + 2))
    for label, docs in groups:
        t, refused, size = time_group(_ovra, docs, args.reps)
        mb = size / 1e6
        if refused:
            label += f", {refused} too deep to read back, left out"
        cells = [f"{t['parse'] * 1e3:.1f} ms"]
        cells += [f"{t[c] * 1e3:.1f} ms ({t[c] / t['parse']:.2f}x)" for c in CALLS[1:]]
        print(f"| {label} | {mb:.2f} | " + " | ".join(cells) + " |", flush=True)

    names = [n for n in args.memory.split(",") if n]
    if names:
        print("\n| document | call | tree (RSS growth of loading it) | peak RSS growth of the call "
              "| ratio |")
        print("|---|---|---:|---:|---:|")
        for name, call, tree_bytes, peak in memory_rows(_ovra, mod_dir, names):
            print(f"| {name} | {call} | {tree_bytes / 1e6:.1f} MB | {peak / 1e6:.1f} MB "
                  f"| {peak / tree_bytes:.2f} |", flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Checks the block scanner's view of fenced code against the CommonMark reference.

No line that the reference puts inside a fenced code block may open a component, a self-closing
tag, a display-math block or a tag error for the scanner. Only the scanner's top level is looked
at, and fences that open inside a component body or a math block the scanner took out are left
aside: the closing search of those does not look at fences, on purpose.

  scripts/check-fences.py [--generate N] [--seed S] [--machine] [PATH...]

PATH is a Markdown file (.md, .markdown, also gzipped), a folder searched for them, or a .jsonl
file of {"id", "markdown"} lines. --machine adds every Markdown file on this machine outside
/proc, /sys, /tmp and /work, and the .md.gz files under /usr/share/doc. --reference names the
reference program (run as `PROGRAM --jsonl`; ovra-cmark-events stands in for it where the
reference is not installed), --scanner the scanner tool (build/ovra-parser/ovra-scan-segments).
Prints each offending line and a summary; the exit status is 1 when any line offends.

Only a line feed ends a line for the scanner, while the CommonMark parser also ends lines at a
carriage return that no line feed follows; offending lines of documents with such lone carriage
returns are counted apart and do not fail the check.
"""
import argparse
import bisect
import gzip
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ORACLE = os.path.join(ROOT, '..', 'shared', 'commonmark', 'oracle')
SUFFIXES = ('.md', '.markdown', '.md.gz', '.markdown.gz')


def read_markdown(path):
    opener = gzip.open if path.endswith('.gz') else open
    with opener(path, 'rb') as f:
        return f.read().decode('utf-8', errors='replace')


def files_under(path):
    if os.path.isfile(path):
        yield path
        return
    for dirpath, dirnames, filenames in os.walk(path):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SUFFIXES):
                yield os.path.join(dirpath, name)


def machine_files():
    skip = {'/proc', '/sys', '/tmp', '/work'}
    found = []
    for dirpath, dirnames, filenames in os.walk('/'):
        dirnames[:] = sorted(d for d in dirnames
                             if os.path.join(dirpath, d) not in skip
                             and not os.path.islink(os.path.join(dirpath, d)))
        # One file system, as find -xdev.
        dirnames[:] = [d for d in dirnames if not os.path.ismount(os.path.join(dirpath, d))]
        for name in sorted(filenames):
            full = os.path.join(dirpath, name)
            if name.endswith(('.md', '.markdown')) or (
                    name.endswith('.md.gz') and full.startswith('/usr/share/doc/')):
                if os.path.isfile(full):
                    found.append(full)
    return found


def documents(args):
    if args.generate:
        cmd = [sys.executable, os.path.join(ORACLE, 'generate.py'), '--count', str(args.generate),
               '--seed', str(args.seed)]
        out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
        for line in out.split('\n'):
            if not line:
                continue
            doc = json.loads(line)
            yield doc['id'], doc['markdown']
    paths = list(args.paths)
    if args.machine:
        paths += machine_files()
    for path in paths:
        if path.endswith('.jsonl'):
            with open(path, encoding='utf-8') as f:
                for line in f:
                    if line.strip():
                        doc = json.loads(line)
                        yield doc['id'], doc['markdown']
            continue
        for file in files_under(path):
            try:
                yield file, read_markdown(file)
            except (OSError, EOFError):
                continue


def run_jsonl(program, docs):
    feed = ''.join(json.dumps({'id': str(i), 'markdown': md}) + '\n' for i, (_, md) in enumerate(docs))
    out = subprocess.run([program, '--jsonl'], input=feed, capture_output=True, text=True,
                         check=True).stdout
    return [json.loads(line) for line in out.split('\n') if line.strip()]


def fenced_lines(events, line_starts, spans):
    """Indices of the lines that hold text of a fenced code block, fences opened inside `spans`
    left aside."""
    lines = set()
    depth = 0
    for e in events:
        if e.get('tag') == 'code_block':
            # Only start events carry the kind; code blocks do not nest.
            if e['type'] == 'start' and e.get('kind') == 'fenced':
                opened = e['range'][0]
                depth = 0 if any(s <= opened < t for s, t in spans) else 1
            else:
                depth = 0
        elif depth and e['type'] == 'text':
            s, t = e['range']
            if t > s:
                first = bisect.bisect_right(line_starts, s) - 1
                last = bisect.bisect_right(line_starts, t - 1) - 1
                lines.update(range(first, last + 1))
    return lines


def check_batch(args, batch, stats):
    refs = run_jsonl(args.reference, batch)
    scans = run_jsonl(args.scanner, batch)
    for (name, md), ref, scan in zip(batch, refs, scans):
        stats['documents'] += 1
        if 'events' not in ref or 'segments' not in scan:
            stats['unreadable'] += 1
            continue
        data = md.encode('utf-8')
        line_starts = [0] + [i + 1 for i, b in enumerate(data) if b == 10]
        bodies = [(s, t) for kind, s, t in scan['segments'] if kind in ('component', 'math')]
        fenced = fenced_lines(ref['events'], line_starts, bodies)
        lone_cr = b'\r' in data.replace(b'\r\n', b'')
        for kind, start, _ in scan['segments']:
            line = bisect.bisect_right(line_starts, start) - 1
            if line in fenced:
                if lone_cr:
                    stats['lone_cr'] += 1
                    continue
                stats['offending'] += 1
                if stats['offending'] <= args.show:
                    end = data.find(b'\n', start)
                    text = data[line_starts[line]:end if end >= 0 else len(data)]
                    print(f'{name}: line {line + 1}: {kind} inside a fenced code block: '
                          f'{text.decode("utf-8", "replace")!r}')


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('paths', nargs='*')
    ap.add_argument('--generate', type=int, default=0)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--machine', action='store_true')
    ap.add_argument('--reference', default=os.path.join(ORACLE, 'cmark-oracle'))
    ap.add_argument('--scanner', default=os.path.join(ROOT, 'build', 'ovra-parser', 'ovra-scan-segments'))
    ap.add_argument('--show', type=int, default=50, help='offending lines to print')
    args = ap.parse_args()
    stats = {'documents': 0, 'unreadable': 0, 'offending': 0, 'lone_cr': 0}
    batch, size = [], 0
    for doc in documents(args):
        batch.append(doc)
        size += len(doc[1])
        if len(batch) >= 500 or size >= 8 << 20:
            check_batch(args, batch, stats)
            batch, size = [], 0
    if batch:
        check_batch(args, batch, stats)
    print(f"{stats['documents']} documents ({stats['unreadable']} unreadable), "
          f"{stats['offending']} lines inside fenced code opened something "
          f"(and {stats['lone_cr']} in documents with lone carriage returns)")
    return 1 if stats['offending'] else 0


if __name__ == '__main__':
    sys.exit(main())

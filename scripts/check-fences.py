#!/usr/bin/env python3
"""Checks the block scanner's view of fenced code against the CommonMark reference, both ways.

The lines looked at are those that could open something for the scanner: a component, a
self-closing tag, a tag error or a display-math block. Each is either taken out by the scanner (it
opened its segment) or held back by the scanner's fence (it would have opened one, but the scanner
found it inside a fenced code block). The Markdown run that ends at each such line is read by the
reference as the scanner cut it, from the run's start through the line, since that is what the
Markdown parser gets:

1. no line that the reference holds inside a fenced code block may open anything;
2. no line that the reference holds outside every code block may be held back.

The reference's reading of the whole document is compared too, but where it differs only because
the scanner cut the document before the line, the line is counted apart: a tag line that the
scanner takes out may start an HTML block or continue a paragraph for a reference reading the
whole document, which then reads the lines after it otherwise; so may the frontmatter. Fences that
open inside a component body or a math block that the scanner took out are left aside there (the
closing search of those does not look at fences, on purpose). Only the scanner's top level is
looked at.

  scripts/check-fences.py [--generate N] [--shapes N] [--seed S] [--machine] [--minimize] [PATH...]

PATH is a Markdown file (.md, .markdown, also gzipped), a folder searched for them, or a .jsonl
file of {"id", "markdown"} lines. --generate adds N documents of the reference's own generator,
--shapes N documents of container shapes built here (list items with every marker and task
markers, lazy lines, thematic breaks of marker characters, block quotes, definitions with and
without a term, footnote definitions, setext underlines, both fence kinds, tag and "$$" lines at
various indents), both seeded by --seed. --machine adds every Markdown file on this machine
outside /proc, /sys, /tmp and /work, and the .md.gz files under /usr/share/doc. --reference names
the reference program (run as `PROGRAM --jsonl`; ovra-cmark-events stands in for it where the
reference is not installed), --scanner the scanner tool (build/ovra-parser/ovra-scan-segments).
The reference and its generator come from $OVRA_SHARED_DIR/commonmark/oracle (default: the
"shared" folder beside the repository).
--minimize reduces each offending document, line by line and then byte by byte, to a small one
that offends the same way, and prints it.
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
import random
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED_DIR = os.environ.get('OVRA_SHARED_DIR', os.path.join(ROOT, '..', 'shared'))
ORACLE = os.path.join(SHARED_DIR, 'commonmark', 'oracle')
SUFFIXES = ('.md', '.markdown', '.md.gz', '.markdown.gz')
OPENED = ('component', 'self_closing', 'math', 'error')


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


# --- container shapes ---

INDENTS = ['', '', '', ' ', '  ', '  ', '   ', '    ', '     ', '      ', '\t', ' \t', '\t\t']
MARKERS = ['- ', '* ', '+ ', '1. ', '2) ', '10. ', '-  ', '-    ', '-\t', '1.\t', '-', '1.',
           '- [ ] ', '- [x] ', '* [X] ', '1. [ ] ', '+ [x]\t', '- [ ]', '- [x]  ', '2) [ ] ']
CONTAINERS = MARKERS + ['> ', '>', '> ', ': ', ':', ':   ', '[^1]: ', '[^n]:', '[^a]:\t']
FENCES = ['```', '~~~', '````', '~~~~', '`````', '~~~~~~', '```python', '```html', '~~~ x',
          '``` a`b', '```\t', '```  ', '~~~\t']
TAG_LINES = ['<X/>', '<Widget/>', '<Note>', '</Note>', '<Note>', '</Note>', '<Badge>x</Badge>',
             '<Card a=1>', '</Stray>', '<X/> text', '<Y\n  a="1"/>', '<Box>', '</Box>']
MATH_LINES = ['$$', '$$', '$$ {#eq:a}', '$$ x', '$$  ']
BREAKS = ['* * *', '- - -', '***', '---', '___', '* * * *', '- - - -', '+ + +', '*\t*\t*', '-\t-\t-',
          '===', '--', '* *', '-- -']
TEXT = ['text', 'lazy', 'a', 'b', 'Term', 'plain text', '[r]: /url', '<div>', '</div>', '| a | b |',
        '|---|---|', '# head', '    code', '<!-- c -->', 'x = 1', '\\```', '`code`', '[^1]']


def shape_line(rng):
    kind = rng.random()
    if kind < 0.12:
        return ''
    if kind < 0.3:
        content = rng.choice(FENCES)
    elif kind < 0.48:
        content = rng.choice(TAG_LINES)
    elif kind < 0.6:
        content = rng.choice(MATH_LINES)
    elif kind < 0.7:
        content = rng.choice(BREAKS)
    else:
        content = rng.choice(TEXT)
    prefix = ''
    if rng.random() < 0.45:
        for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
            prefix += rng.choice(INDENTS[:7]) + rng.choice(CONTAINERS)
    return rng.choice(INDENTS) + prefix + content


def shape_documents(count, seed):
    rng = random.Random(seed)
    for k in range(count):
        lines = [shape_line(rng) for _ in range(rng.randint(2, 24))]
        end = rng.choice(['\n', '\n', '\n', ''])
        text = '\n'.join(lines) + end
        if rng.random() < 0.05:
            text = text.replace('\n', '\r\n')
        yield f'shape-{seed}-{k:05d}', text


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
    if args.shapes:
        yield from shape_documents(args.shapes, args.seed)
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


def run_jsonl(program, mds):
    feed = ''.join(json.dumps({'id': str(i), 'markdown': md}) + '\n' for i, md in enumerate(mds))
    out = subprocess.run([program, '--jsonl'], input=feed, capture_output=True, text=True,
                         check=True).stdout
    return [json.loads(line) for line in out.split('\n') if line.strip()]


def line_starts_of(data):
    return [0] + [i + 1 for i, b in enumerate(data) if b == 10]


def fenced_lines(events, line_starts, spans=()):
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


def questions(data, segments):
    """(line start, held, run start) for every line that opened a segment after a Markdown run or
    that was held back inside one."""
    out = []
    run = None  # the Markdown run just before, as [start, end)
    for kind, start, end in segments:
        if kind == 'markdown':
            run = (start, end)
            continue
        line = data.rfind(b'\n', 0, start) + 1
        if kind == 'held':
            out.append((line, True, run[0]))
        elif run is not None and run[1] == line:
            out.append((line, False, run[0]))
        if kind != 'held':
            run = None
    return out


def offenses(docs, refs, scans, region_refs, region_index):
    """Per document: (offences as (direction, line index, kind), lines where only the reading of
    the whole document differs, lone CR?); None in place of the offences when a tool failed."""
    results = []
    for k, ((name, md), ref, scan) in enumerate(zip(docs, refs, scans)):
        data = md.encode('utf-8')
        lone_cr = b'\r' in data.replace(b'\r\n', b'')
        if 'events' not in ref or 'segments' not in scan:
            results.append((None, 0, lone_cr))
            continue
        line_starts = line_starts_of(data)
        segments = scan['segments']
        bodies = [(s, t) for kind, s, t in segments if kind in ('component', 'math')]
        fenced = fenced_lines(ref['events'], line_starts, bodies)
        found = []
        whole_only = 0
        answered = set()
        for (line_start, held, run_start), j in region_index.get(k, []):
            region_ref = region_refs[j]
            if 'events' not in region_ref:
                continue
            region_line_starts = line_starts_of(data[run_start:line_start + 1])
            last = len(region_line_starts) - 1
            inside = last in fenced_lines(region_ref['events'], region_line_starts)
            line = bisect.bisect_right(line_starts, line_start) - 1
            answered.add(line)
            if inside and not held:
                found.append(('opened inside a fenced code block', line, 'opened'))
            elif held and not inside:
                found.append(('held back outside every code block', line, 'held'))
            elif held != (line in fenced):
                # The scanner cut the document before this line, and the reference reads the
                # whole document otherwise there.
                whole_only += 1
        for kind, start, _ in segments:
            if kind in OPENED:
                line = bisect.bisect_right(line_starts, start) - 1
                if line in fenced and line not in answered:
                    # A segment right after another one or the frontmatter: its run is empty,
                    # so only the whole document can hold it in a fence.
                    whole_only += 1
        results.append((found, whole_only, lone_cr))
    return results


def check_docs(args, docs):
    mds = [md for _, md in docs]
    refs = run_jsonl(args.reference, mds)
    scans = run_jsonl(args.scanner, mds)
    region_mds = []
    region_index = {}
    for k, ((_, md), scan) in enumerate(zip(docs, scans)):
        if 'segments' not in scan:
            continue
        data = md.encode('utf-8')
        for q in questions(data, scan['segments']):
            line_start, _, run_start = q
            end = data.find(b'\n', line_start)
            end = len(data) if end < 0 else end + 1
            region_index.setdefault(k, []).append((q, len(region_mds)))
            region_mds.append(data[run_start:end].decode('utf-8'))
    region_refs = run_jsonl(args.reference, region_mds) if region_mds else []
    return offenses(docs, refs, scans, region_refs, region_index)


def minimize(args, md, direction):
    """A small document that still offends in `direction`: lines dropped, then bytes."""
    def offends(candidates):
        docs = [('m', c) for c in candidates]
        return [found is not None and any(d == direction for d, _, _ in found)
                for found, _, _ in check_docs(args, docs)]

    def reduce(parts, join):
        chunk = max(1, len(parts) // 2)
        while chunk >= 1:
            tries = [parts[:i] + parts[i + chunk:] for i in range(0, len(parts), chunk)]
            hits = offends([join(t) for t in tries]) if tries else []
            for t, hit in zip(tries, hits):
                if hit:
                    parts = t
                    break
            else:
                chunk //= 2
        return parts

    lines = reduce(md.splitlines(keepends=True), ''.join)
    return ''.join(reduce(list(''.join(lines)), ''.join))


def check_batch(args, batch, stats):
    for (name, md), (found, whole_only, lone_cr) in zip(batch, check_docs(args, batch)):
        stats['documents'] += 1
        if found is None:
            stats['unreadable'] += 1
            continue
        stats['whole_only'] += whole_only
        if lone_cr:
            stats['lone_cr'] += len(found)
            continue
        data = md.encode('utf-8')
        starts = line_starts_of(data)
        for direction, line, kind in found:
            stats['offending'] += 1
            if stats['offending'] <= args.show:
                end = data.find(b'\n', starts[line])
                text = data[starts[line]:end if end >= 0 else len(data)]
                print(f'{name}: line {line + 1}: {kind}, {direction}: '
                      f'{text.decode("utf-8", "replace")!r}')
        if found and args.minimize:
            small = minimize(args, md, found[0][0])
            print(f'  reduced: {json.dumps(small)}')


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('paths', nargs='*')
    ap.add_argument('--generate', type=int, default=0)
    ap.add_argument('--shapes', type=int, default=0)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--machine', action='store_true')
    ap.add_argument('--minimize', action='store_true')
    ap.add_argument('--reference', default=os.path.join(ORACLE, 'cmark-oracle'))
    ap.add_argument('--scanner', default=os.path.join(ROOT, 'build', 'ovra-parser', 'ovra-scan-segments'))
    ap.add_argument('--show', type=int, default=50, help='offending lines to print')
    args = ap.parse_args()
    stats = {'documents': 0, 'unreadable': 0, 'offending': 0, 'lone_cr': 0, 'whole_only': 0}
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
          f"{stats['offending']} lines where the scanner's fences and the reference's differ "
          f"(and {stats['lone_cr']} in documents with lone carriage returns); "
          f"{stats['whole_only']} lines read otherwise in the whole document than in the run "
          f"that the scanner cut")
    return 1 if stats['offending'] else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Checks the block scanner's view of fenced code against the CommonMark reference's reading of
the whole document.

The lines looked at are those that could open something for the scanner at its top level: a
component, a self-closing tag, a tag error or a display-math block. Each is either taken out by
the scanner (it opened its segment) or held back by the scanner's fence (it would have opened one,
but the scanner found it inside a fenced code block). The truth for each is whether the reference,
reading the whole document, holds it inside a fenced code block. Three kinds of lines may make the
two differ, on purpose:

- the lines inside a component or a display-math block that the scanner took out (the closing
  searches of those do not look at fences, and the scanner does not read their bodies);
- the lines of the frontmatter, which the scanner never sees;
- a tag line that the scanner took out and that the reference reads as the start of an HTML block:
  the scanner reads it as a block of its own line, so the lines after it are not swallowed by an
  HTML block that the Markdown after the cut never sees.

A difference is put down to them when the reference agrees with the scanner on the same document
with only those lines made neutral: a body's lines become plain text at the indentation of its
first line (or, where that line starts an HTML block, one-line HTML comments), such a first line
a one-line HTML comment, and the frontmatter's lines empty. A cut tag line that starts an HTML
block only once the lines before it are neutral is made neutral in turn. Every other difference
fails the check.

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


def fenced_lines(events, line_starts):
    """Indices of the lines that hold text of a fenced code block."""
    lines = set()
    depth = 0
    for e in events:
        if e.get('tag') == 'code_block':
            # Only start events carry the kind; code blocks do not nest.
            depth = 1 if e['type'] == 'start' and e.get('kind') == 'fenced' else 0
        elif depth and e['type'] == 'text':
            s, t = e['range']
            if t > s:
                first = bisect.bisect_right(line_starts, s) - 1
                last = bisect.bisect_right(line_starts, t - 1) - 1
                lines.update(range(first, last + 1))
    return lines


def html_starts(events, line_starts):
    """Indices of the lines on which an HTML block starts."""
    return {bisect.bisect_right(line_starts, e['range'][0]) - 1 for e in events
            if e['type'] == 'start' and e.get('tag') == 'html_block'}


def line_of(line_starts, offset):
    return bisect.bisect_right(line_starts, offset) - 1


def cuts_and_questions(data, line_starts, segments):
    """The scanner's top level: (first line, last line) of every cut segment, the frontmatter's
    line count, and (line, held) for every line that opened a segment or was held back."""
    cuts, questions, frontmatter = [], [], 0
    ordered = [seg for seg in segments if seg[0] != 'held']
    for k, (kind, start, end) in enumerate(ordered):
        if kind == 'frontmatter':
            frontmatter = line_of(line_starts, end) if end < len(data) else len(line_starts)
            continue
        if kind == 'markdown':
            continue
        first = line_of(line_starts, start)
        # A segment reaches as far as the scanner passes over: up to the next segment.
        nxt = ordered[k + 1][1] if k + 1 < len(ordered) else len(data)
        last = line_of(line_starts, nxt) - 1 if nxt < len(data) else len(line_starts) - 1
        cuts.append((first, max(first, last)))
        questions.append((first, False))
    for kind, start, _ in segments:
        if kind == 'held':
            questions.append((line_of(line_starts, start), True))
    return cuts, frontmatter, questions


def neutral(data, cuts, frontmatter, html):
    """The document with the lines that may differ on purpose made neutral, line for line."""
    lines = data.split(b'\n')
    for k in range(min(frontmatter, len(lines))):
        lines[k] = b''
    for first, last in cuts:
        head = lines[first]
        blanks = head[:len(head) - len(head.lstrip(b' \t'))]
        starts_html = first in html
        body = blanks + (b'<!-- -->' if starts_html else b'x')
        if starts_html:
            lines[first] = body
        for k in range(first + 1, min(last + 1, len(lines))):
            lines[k] = body
    return b'\n'.join(lines)


def offenses(docs, refs, scans, run_reference):
    """Per document: (offences as (direction, line index, kind), lines whose difference the
    neutral lines explain, lone CR?); None in place of the offences when a tool failed."""
    prepared = []
    pending = []  # documents whose differences the neutral lines may explain
    for (name, md), ref, scan in zip(docs, refs, scans):
        data = md.encode('utf-8')
        lone_cr = b'\r' in data.replace(b'\r\n', b'')
        if 'events' not in ref or 'segments' not in scan:
            prepared.append(None)
            continue
        line_starts = line_starts_of(data)
        cuts, frontmatter, questions = cuts_and_questions(data, line_starts, scan['segments'])
        fenced = fenced_lines(ref['events'], line_starts)
        item = {'data': data, 'lone_cr': lone_cr, 'cuts': cuts, 'frontmatter': frontmatter,
                'differ': [(line, held) for line, held in questions if held != (line in fenced)],
                'firsts': {first for first, _ in cuts}, 'html': set(), 'fenced': set()}
        if item['differ']:
            item['html'] = html_starts(ref['events'], line_starts) & item['firsts']
            pending.append(item)
        prepared.append(item)
    # A cut tag line that starts an HTML block only once the lines before it are neutral counts
    # too: made neutral in turn, until no more such lines turn up.
    for _ in range(16):
        if not pending:
            break
        texts = [neutral(it['data'], it['cuts'], it['frontmatter'], it['html']) for it in pending]
        answers = run_reference([text.decode('utf-8') for text in texts])
        again = []
        for it, text, ref in zip(pending, texts, answers):
            if 'events' not in ref:
                continue
            starts = line_starts_of(text)  # the same lines, not the same offsets
            it['fenced'] = fenced_lines(ref['events'], starts)
            more = html_starts(ref['events'], starts) & it['firsts']
            if not more <= it['html']:
                it['html'] |= more
                again.append(it)
        pending = again
    results = []
    for it in prepared:
        if it is None:
            results.append((None, 0, False))
            continue
        found = []
        explained = 0
        for line, held in it['differ']:
            if held == (line in it['fenced']):
                explained += 1
            elif held:
                found.append(('held back outside every code block', line, 'held'))
            else:
                found.append(('opened inside a fenced code block', line, 'opened'))
        results.append((found, explained, it['lone_cr']))
    return results


def check_docs(args, docs):
    mds = [md for _, md in docs]
    refs = run_jsonl(args.reference, mds)
    scans = run_jsonl(args.scanner, mds)
    return offenses(docs, refs, scans, lambda texts: run_jsonl(args.reference, texts))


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
          f"{stats['whole_only']} lines where only the frontmatter, the cut bodies and the cut "
          f"tag lines that start HTML blocks make them differ")
    return 1 if stats['offending'] else 0


if __name__ == '__main__':
    sys.exit(main())

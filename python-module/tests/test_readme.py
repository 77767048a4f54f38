"""Every example of the README's "Use from Python" section runs as written and prints what the
README shows below it."""

import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"
SECTION = "Use from Python"
BLOCK = re.compile(r"^```(\w*)\n(.*?)^```$", re.M | re.S)


def examples():
    """(code, expected output) for each python block of the section and the text block after it."""
    text = README.read_text(encoding="utf-8")
    match = re.search(rf"^## {SECTION}\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not match:
        raise AssertionError(f"README.md has no section '## {SECTION}'")
    blocks = [(m.group(1), m.group(2)) for m in BLOCK.finditer(match.group(1))]
    pairs = []
    for i, (lang, code) in enumerate(blocks):
        if lang != "python":
            continue
        if i + 1 >= len(blocks) or blocks[i + 1][0] != "text":
            raise AssertionError(f"python example {len(pairs) + 1} is not followed by a text block "
                                 "showing its output")
        pairs.append((code, blocks[i + 1][1]))
    return pairs


class ReadmeTest(unittest.TestCase):
    def test_every_python_example_prints_what_the_readme_shows(self):
        pairs = examples()
        self.assertGreaterEqual(len(pairs), 7)
        with tempfile.TemporaryDirectory(prefix="ovra-readme-") as tmp:
            for n, (code, expected) in enumerate(pairs, 1):
                with self.subTest(example=n, first_line=code.splitlines()[0]):
                    # A file of its own, run as __main__ in a new interpreter: the examples are
                    # scripts a reader copies, and worker processes must be able to import them.
                    script = Path(tmp) / f"example_{n}.py"
                    script.write_text(code, encoding="utf-8")
                    result = subprocess.run([sys.executable, str(script)], cwd=tmp,
                                            capture_output=True, text=True, encoding="utf-8",
                                            env=dict(os.environ, PYTHONIOENCODING="utf-8"),
                                            timeout=600)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout, expected)


if __name__ == "__main__":
    unittest.main()

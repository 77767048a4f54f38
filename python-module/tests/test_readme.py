"""Every Python example of the README runs as written and prints what the README shows below it;
an example that handles the module's internal fault handles a real one, and lets other
exceptions go on."""

import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"
BLOCK = re.compile(r"^```(\w*)\n(.*?)^```$", re.M | re.S)

# Runs an example with every function of the module replaced by one that raises: a real internal
# fault of the module's own type (from the test companion), or a request to stop.
FAULTY_RUN = textwrap.dedent("""
    import runpy, sys
    import _ovra, _ovra_testhooks

    def failing(*args, **kwargs):
        if sys.argv[2] == "internal fault":
            _ovra_testhooks.raise_fault()
        raise KeyboardInterrupt

    for name in _ovra.__all__:
        setattr(_ovra, name, failing)
    runpy.run_path(sys.argv[1], run_name="__main__")
""")


def examples():
    """(code, expected output) for each python block of the README and the text block after it."""
    blocks = [(m.group(1), m.group(2)) for m in BLOCK.finditer(README.read_text(encoding="utf-8"))]
    pairs = []
    for i, (lang, code) in enumerate(blocks):
        if lang != "python":
            continue
        if i + 1 >= len(blocks) or blocks[i + 1][0] != "text":
            raise AssertionError(f"python example {len(pairs) + 1} is not followed by a text block "
                                 "showing its output")
        pairs.append((code, blocks[i + 1][1]))
    return pairs


def run(args, cwd):
    return subprocess.run([sys.executable, *args], cwd=cwd, capture_output=True, text=True,
                          encoding="utf-8", env=dict(os.environ, PYTHONIOENCODING="utf-8"),
                          timeout=600)


class ReadmeTest(unittest.TestCase):
    def test_every_python_example_prints_what_the_readme_shows(self):
        pairs = examples()
        self.assertGreaterEqual(len(pairs), 8)
        handlers = 0
        with tempfile.TemporaryDirectory(prefix="ovra-readme-") as tmp:
            for n, (code, expected) in enumerate(pairs, 1):
                with self.subTest(example=n, first_line=code.splitlines()[0]):
                    # A file of its own, run as __main__ in a new interpreter: the examples are
                    # scripts a reader copies, and worker processes must be able to import them.
                    script = Path(tmp) / f"example_{n}.py"
                    script.write_text(code, encoding="utf-8")
                    result = run([str(script)], tmp)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout, expected)
                    if "except BaseException" not in code:
                        continue
                    handlers += 1
                    result = run(["-c", FAULTY_RUN, str(script), "internal fault"], tmp)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn("simulated fault", result.stdout)
                    result = run(["-c", FAULTY_RUN, str(script), "request to stop"], tmp)
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("KeyboardInterrupt", result.stderr)
        self.assertGreaterEqual(handlers, 1, "the README shows how to catch the internal fault")


if __name__ == "__main__":
    unittest.main()

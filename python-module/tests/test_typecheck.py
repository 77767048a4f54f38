"""The type stubs hold up under pyright in strict mode: the stub file itself, every Python example
of the README and a typed script that uses every function check clean, and misuses are reported
on the lines where they stand. pyright comes from scripts/setup.sh (npm, into .tools/); where it is
missing the check is skipped, unless OVRA_REQUIRE_PYRIGHT=1 (our CI) makes that a failure."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import _ovra
import test_readme

ROOT = Path(__file__).resolve().parents[2]
STUB = ROOT / "python-module" / "_ovra-stubs" / "__init__.pyi"
TYPED_USAGE = Path(__file__).resolve().parent / "typed_usage.py"
LOCAL_PYRIGHT = ROOT / ".tools" / "pyright" / "node_modules" / ".bin" / "pyright"
REQUIRED = os.environ.get("OVRA_REQUIRE_PYRIGHT") == "1"

PRELUDE = '''import _ovra

page = "# Title\\n\\nSee [docs](u) and $\\\\frac{1}{2}$, $\\\\sqrt{x}$.\\n"
tree = _ovra.parse(page)
'''

# Each misuse is a file of its own; "# error: RULE" marks each line where pyright must report an
# error under that rule, and no other line may have one.
MISUSES = {
    "transforms_as_a_str": '_ovra.parse_with_transforms(page, "github")  # error: reportArgumentType\n',
    "transforms_holding_an_int": "_ovra.parse_with_transforms(page, [1])  # error: reportArgumentType\n",
    "input_not_a_str": "_ovra.parse(b'# Title')  # error: reportArgumentType\n",
    "node_type_not_a_str": "_ovra.query_all(tree, 5)  # error: reportCallIssue\n",
    "key_a_heading_lacks": (
        'heading = _ovra.query_all(tree, "heading")[0]\n'
        'url = heading["url"]  # error: reportGeneralTypeIssues\n'),
    "key_a_link_lacks": 'depth = _ovra.query_all(tree, "link")[0]["depth"]  # error: reportGeneralTypeIssues\n',
    "key_of_a_node_not_narrowed": (
        'first = tree["children"][0]\n'
        'depth = first["depth"]  # error: reportGeneralTypeIssues\n'
        'if first["type"] == "heading":\n'
        '    depth = first["depth"]\n'),
    "id_that_auto_slug_may_not_set": (
        'heading = _ovra.parse_with_defaults(page)["children"][0]\n'
        'if heading["type"] == "heading":\n'
        '    slug = heading["id"]  # error: reportTypedDictNotRequiredAccess\n'
        '    slug = heading.get("id", "")\n'),
    "field_a_math_kind_lacks": (
        'expr = _ovra.query_all(tree, "math_inline")[0]["tree"]\n'
        'if expr["type"] == "frac":\n'
        '    index = expr["index"]  # error: reportGeneralTypeIssues\n'
        '    numerator = expr["numerator"]\n'),
    "enumeration_value_a_math_kind_never_has": (
        'expr = _ovra.query_all(tree, "math_inline")[0]["tree"]\n'
        'if expr["type"] == "frac":\n'
        '    inline = expr["style"] == "inline"  # error: reportUnnecessaryComparison\n'),
    "optional_math_child_used_as_present": (
        'expr = _ovra.query_all(tree, "math_inline")[1]["tree"]\n'
        'if expr["type"] == "sqrt":\n'
        '    kind = expr["index"]["type"]  # error: reportOptionalSubscript\n'),
    "math_node_built_with_a_wrong_field": (
        'from typing import TYPE_CHECKING\n'
        'if TYPE_CHECKING:\n'
        '    from _ovra import MathFrac\n'
        'one: "MathFrac" = {"type": "frac", "numerator": {"type": "number", "value": "1"},\n'
        '                  "denominator": {"type": "number", "value": "2"},\n'
        '                  "style": "inline"}  # error: reportAssignmentType\n'),
}
MARK = re.compile(r"#\s*error:\s*(\w+)\s*$")


def find_pyright():
    for candidate in (LOCAL_PYRIGHT, shutil.which("pyright")):
        if candidate and Path(candidate).is_file() and shutil.which("node"):
            return str(candidate)
    return None


def pyright_env():
    """The environment of the checker: nothing of the test build's own (sanitizer preloads, the
    build tree on PYTHONPATH)."""
    return {k: v for k, v in os.environ.items()
            if not k.startswith(("PYTHON", "LD_PRELOAD", "ASAN_", "UBSAN_"))}


def expected_errors(code):
    """{line: rule} from the marks of a misuse file (lines from 1)."""
    out = {}
    for n, line in enumerate(code.splitlines(), 1):
        m = MARK.search(line)
        if m:
            out[n] = m.group(1)
    return out


class TypeCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        pyright = find_pyright()
        if pyright is None:
            message = (f"pyright is not installed (scripts/setup.sh puts it in {LOCAL_PYRIGHT.parent}; "
                       "it needs node)")
            if REQUIRED:
                raise AssertionError(f"OVRA_REQUIRE_PYRIGHT=1 but {message}")
            raise unittest.SkipTest(message)
        cls.tmp = tempfile.TemporaryDirectory(prefix="ovra-typecheck-")
        work = Path(cls.tmp.name)
        cls.files = {"stub": STUB, "typed_usage": TYPED_USAGE}
        for n, (code, _) in enumerate(test_readme.examples(), 1):
            path = work / f"readme_example_{n}.py"
            path.write_text(code, encoding="utf-8")
            cls.files[f"readme example {n}"] = path
        cls.misuse_code = {}
        for name, body in MISUSES.items():
            code = PRELUDE + body
            path = work / f"misuse_{name}.py"
            path.write_text(code, encoding="utf-8")
            cls.files[name] = path
            cls.misuse_code[name] = code
        # The stub package is found beside the built module, as a user's checker finds both in
        # site-packages.
        config = {
            "typeCheckingMode": "strict",
            "pythonVersion": "3.13",
            "pythonPlatform": "Linux",
            "extraPaths": [str(STUB.parent.parent), str(Path(_ovra.__file__).parent)],
        }
        (work / "pyrightconfig.json").write_text(json.dumps(config), encoding="utf-8")
        result = subprocess.run([pyright, "--outputjson", "--project", str(work / "pyrightconfig.json"),
                                 "--pythonpath", sys.executable, *map(str, cls.files.values())],
                                cwd=work, env=pyright_env(), capture_output=True, text=True,
                                timeout=600)
        try:
            report = json.loads(result.stdout)
        except ValueError:
            raise AssertionError(f"pyright gave no report (exit {result.returncode}):\n"
                                 f"{result.stdout}\n{result.stderr}") from None
        cls.version = report.get("version")
        cls.checked = report["summary"]["filesAnalyzed"]
        cls.diagnostics = {}
        for d in report["generalDiagnostics"]:
            cls.diagnostics.setdefault(Path(d["file"]).resolve(), []).append(d)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def reported(self, name, severities=("error", "warning")):
        path = Path(self.files[name]).resolve()
        return [d for d in self.diagnostics.get(path, []) if d["severity"] in severities]

    @staticmethod
    def describe(diagnostics):
        return "\n".join(f'  line {d["range"]["start"]["line"] + 1}: {d["severity"]}: '
                         f'{d["message"]} ({d.get("rule", "")})' for d in diagnostics)

    def test_every_file_was_checked(self):
        self.assertEqual(self.checked, len(self.files), f"pyright {self.version}")

    def test_stub_readme_examples_and_typed_script_check_clean(self):
        names = [n for n in self.files if n not in MISUSES]
        self.assertGreaterEqual(len([n for n in names if n.startswith("readme")]), 7)
        for name in names:
            with self.subTest(name):
                found = self.reported(name)
                self.assertEqual(found, [], f"pyright {self.version} in strict mode on {name}:\n"
                                 + self.describe(found))

    def test_misuses_are_reported_where_they_stand(self):
        for name, code in self.misuse_code.items():
            with self.subTest(name):
                expected = expected_errors(code)
                self.assertTrue(expected, "a misuse without a mark")
                found = self.reported(name)
                lines = {d["range"]["start"]["line"] + 1 for d in found}
                self.assertEqual(lines, set(expected), f"{name}:\n" + self.describe(found))
                for line, rule in expected.items():
                    rules = {d.get("rule") for d in found
                             if d["range"]["start"]["line"] + 1 == line and d["severity"] == "error"}
                    self.assertIn(rule, rules, f"{name}, line {line}:\n" + self.describe(found))


class TypedScriptTest(unittest.TestCase):
    """Runs with or without pyright."""

    def test_typed_script_runs_against_the_module(self):
        result = subprocess.run([sys.executable, str(TYPED_USAGE)], capture_output=True,
                                text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, f"ok {_ovra.version()}\n")


if __name__ == "__main__":
    unittest.main()

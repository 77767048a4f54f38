"""Installing the checkout as a Python package: the build backend's wheel and versions, and a real
`pip install` into a fresh virtual environment, import from elsewhere, and uninstall."""

# ctest-labels: install

import base64
import csv
import hashlib
import io
import json
import os
import pydoc
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import unittest
import zipfile
from pathlib import Path

import _ovra
import test_typecheck
from support import SANITIZED

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python-module" / "packaging"))
import ovra_build  # noqa: E402

DIST = "ovra"


def record_rows(text):
    return list(csv.reader(io.StringIO(text)))


def sha256_b64(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


class VersionTest(unittest.TestCase):
    def test_versions_take_their_pep440_form(self):
        cases = {
            "0.1.2-beta.11": "0.1.2b11",
            "1.0": "1.0",
            "01.002.3": "1.2.3",
            "1.0-alpha": "1.0a0",
            "1.0.0-RC.1": "1.0.0rc1",
            "2.0-preview2": "2.0rc2",
            "1.0c3": "1.0rc3",
            "1.0-post.3": "1.0.post3",
            "1.0-rev": "1.0.post0",
            "1.0-dev": "1.0.dev0",
            "1.0b2.dev5": "1.0b2.dev5",
            "v3.1": "3.1",
        }
        for given, expected in cases.items():
            with self.subTest(given):
                self.assertEqual(ovra_build.pep440(given), expected)
        for bad in ["", "beta", "1.0-gamma", "1.0+local", "1..0", "1.0 beta"]:
            with self.subTest(bad), self.assertRaises(ovra_build.BuildError):
                ovra_build.pep440(bad)

    def test_the_wheel_carries_the_version_the_module_reports(self):
        self.assertEqual(ovra_build.module_version(), ovra_build.pep440(_ovra.version()))


class WheelTest(unittest.TestCase):
    def test_wheel_records_every_file_with_its_hash_and_size(self):
        with tempfile.TemporaryDirectory(prefix="ovra-wheel-") as tmp:
            module = Path(tmp) / ("_ovra" + sysconfig.get_config_var("EXT_SUFFIX"))
            module.write_bytes(bytes(range(256)) * 41)
            name = ovra_build.pack_wheel(tmp, module)
            version = ovra_build.pep440(_ovra.version())
            tag = ovra_build.wheel_tag()
            self.assertEqual(name, f"{DIST}-{version}-{tag}.whl")
            self.assertRegex(tag, r"^cp313-cp313t?-linux_x86_64$")
            dist_info = f"{DIST}-{version}.dist-info"
            with zipfile.ZipFile(Path(tmp) / name) as whl:
                names = whl.namelist()
                files = {n: whl.read(n) for n in names}
                mode = whl.getinfo(module.name).external_attr >> 16
            stub = "_ovra-stubs/__init__.pyi"
            self.assertEqual(sorted(names), sorted([module.name, stub, f"{dist_info}/METADATA",
                                                    f"{dist_info}/WHEEL", f"{dist_info}/RECORD"]))
            self.assertEqual(files[stub], (ovra_build.STUBS / "__init__.pyi").read_bytes())
            self.assertEqual(files[module.name], module.read_bytes())
            self.assertEqual(mode & 0o777, 0o755)

            rows = record_rows(files[f"{dist_info}/RECORD"].decode())
            self.assertEqual(sorted(r[0] for r in rows), sorted(names))
            for path, digest, size in rows:
                with self.subTest(path):
                    if path.endswith("/RECORD"):
                        self.assertEqual((digest, size), ("", ""))
                    else:
                        self.assertEqual(digest, sha256_b64(files[path]))
                        self.assertEqual(size, str(len(files[path])))

            metadata = files[f"{dist_info}/METADATA"].decode().splitlines()
            self.assertIn("Metadata-Version: 2.1", metadata)
            self.assertIn(f"Name: {DIST}", metadata)
            self.assertIn(f"Version: {version}", metadata)
            wheel = files[f"{dist_info}/WHEEL"].decode().splitlines()
            self.assertIn("Root-Is-Purelib: false", wheel)
            self.assertIn(f"Tag: {tag}", wheel)


def offline_env():
    """The environment of the install: no network for pip, nothing of the build tree's own."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PIP_", "PYTHON", "ASAN_", "UBSAN_", "LD_PRELOAD", "VIRTUAL_ENV"))}
    env.update(PIP_NO_INDEX="1", PIP_CONFIG_FILE=os.devnull, PIP_NO_CACHE_DIR="1",
               PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
    return env


@unittest.skipIf(SANITIZED, "the install builds its own optimised module, the same in every build")
class InstallTest(unittest.TestCase):
    def run_ok(self, *command, cwd=None):
        result = subprocess.run([str(c) for c in command], cwd=cwd, env=self.env,
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.fail(f"{command} failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
        return result.stdout

    def test_pip_installs_a_module_that_imports_anywhere_and_uninstalls_every_file(self):
        self.env = offline_env()
        with tempfile.TemporaryDirectory(prefix="ovra-install-") as tmp:
            venv = Path(tmp) / "venv"
            self.run_ok(sys.executable, "-m", "venv", venv)
            python = venv / "bin" / "python"
            self.run_ok(python, "-m", "pip", "install", ROOT)

            probe = ("import json, _ovra; tree = _ovra.parse('# Title\\n\\nSome $x^2$ text.\\n');"
                     "print(json.dumps({'file': _ovra.__file__, 'version': _ovra.version(),"
                     " 'kinds': [n['type'] for n in tree['children']]}))")
            seen = json.loads(self.run_ok(python, "-c", probe, cwd="/"))
            site = Path(self.run_ok(python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))").strip())
            self.assertEqual(Path(seen["file"]).parent, site)
            self.assertEqual(seen["version"], _ovra.version())
            self.assertEqual(seen["kinds"], ["heading", "paragraph"])

            shown = self.run_ok(python, "-m", "pip", "show", DIST).splitlines()
            self.assertIn(f"Version: {ovra_build.pep440(_ovra.version())}", shown)

            dist_infos = list(site.glob(f"{DIST}-*.dist-info"))
            self.assertEqual(len(dist_infos), 1)
            installed = [(site / row[0]).resolve() for row in
                         record_rows((dist_infos[0] / "RECORD").read_text())]
            self.assertIn(Path(seen["file"]).resolve(), installed)
            stub = site / "_ovra-stubs" / "__init__.pyi"
            self.assertIn(stub.resolve(), installed)
            self.assertTrue(all(p.exists() for p in installed))

            with self.subTest("the stubs carry the module's docstrings; help() shows the module's"):
                self.check_docstrings(python, stub)

            with self.subTest("pyright run elsewhere finds the stubs"):
                self.check_pyright_finds_stubs(python, Path(tmp))

            with self.subTest("mypy run elsewhere finds the stubs"):
                self.check_type_checker_finds_stubs(python, Path(tmp))

            self.run_ok(python, "-m", "pip", "uninstall", "-y", DIST)
            self.assertEqual([p for p in installed if p.exists()], [])
            self.assertFalse(dist_infos[0].exists())
            self.assertFalse(stub.parent.exists())
            gone = subprocess.run([str(python), "-c", "import _ovra"], cwd="/", env=self.env,
                                  capture_output=True, text=True)
            self.assertNotEqual(gone.returncode, 0)
            self.assertIn("ModuleNotFoundError", gone.stderr)

    def check_docstrings(self, python, stub):
        self.assertEqual(stub.read_bytes(), ovra_build.STUBS.joinpath("__init__.pyi").read_bytes())
        probe = ("import ast, json, pydoc, sys, _ovra\n"
                 "tree = ast.parse(open(sys.argv[1], encoding='utf-8').read())\n"
                 "stub = {}\n"
                 "for f in tree.body:\n"
                 "    if isinstance(f, ast.FunctionDef) and ast.get_docstring(f):\n"
                 "        stub[f.name] = ast.get_docstring(f)\n"
                 "print(json.dumps({n: [getattr(_ovra, n).__doc__, stub.get(n),"
                 " pydoc.render_doc(getattr(_ovra, n), renderer=pydoc.plaintext)]"
                 " for n in _ovra.__all__}))")
        seen = json.loads(self.run_ok(python, "-c", probe, stub, cwd="/"))
        self.assertEqual(list(seen), _ovra.__all__)
        for name, (doc, stub_doc, shown) in seen.items():
            with self.subTest(name):
                self.assertEqual(doc, getattr(_ovra, name).__doc__)
                self.assertTrue(stub_doc.startswith(doc + "\n\n"), stub_doc)
                # help() reads the module, not the stubs: the same text as the built module's.
                self.assertEqual(shown, pydoc.render_doc(getattr(_ovra, name),
                                                         renderer=pydoc.plaintext))
                self.assertNotIn(stub_doc[len(doc):].strip().splitlines()[0], shown)

    def check_pyright_finds_stubs(self, python, tmp):
        pyright = test_typecheck.find_pyright()
        if not pyright:
            self.skipTest("pyright is not installed (scripts/setup.sh installs it)")
        elsewhere = tmp / "pyright-elsewhere"
        elsewhere.mkdir()
        (elsewhere / "probe.py").write_text(
            "import _ovra\n"
            "tree = _ovra.parse('# T\\n')\n"
            "severity = _ovra.validate(tree, {'components': {}})[0]['severity']\n"
            "reveal_type(severity)\n"
            "_ovra.parse(5)\n")
        result = subprocess.run([pyright, "--outputjson", "--pythonpath", str(python), "probe.py"],
                                cwd=elsewhere, env=test_typecheck.pyright_env(),
                                capture_output=True, text=True)
        found = [(d["range"]["start"]["line"] + 1, d["severity"], d["message"].splitlines()[0])
                 for d in json.loads(result.stdout)["generalDiagnostics"]]
        self.assertEqual(found, [
            (4, "information", "Type of \"severity\" is \"Literal['error', 'warning']\""),
            (5, "error", 'Argument of type "Literal[5]" cannot be assigned to parameter "input" of '
                         'type "str" in function "parse"'),
        ])

    def check_type_checker_finds_stubs(self, python, tmp):
        mypy = shutil.which("mypy")
        if not mypy:
            self.skipTest("mypy is not installed (Debian package mypy)")
        elsewhere = tmp / "elsewhere"
        elsewhere.mkdir()
        (elsewhere / "probe.py").write_text(
            "import _ovra\n"
            "tree = _ovra.parse('# T\\n')\n"
            "reveal_type(_ovra.validate(tree, {'components': {}})[0]['severity'])\n"
            "_ovra.parse(5)\n")
        # mypy asks the interpreter for its site-packages by running a helper script of its own;
        # Debian 12's mypy 1.0 lets that script's folder shadow the standard `types` module under
        # 3.13. -P keeps the folder off sys.path; the search is otherwise mypy's own.
        interpreter = tmp / "python-P"
        interpreter.write_text(f'#!/bin/sh\nexec "{python}" -P "$@"\n')
        interpreter.chmod(0o755)
        result = subprocess.run([mypy, "--no-incremental", "--python-executable", str(interpreter),
                                 "--python-version", "3.11", "probe.py"],
                                cwd=elsewhere, env=self.env, capture_output=True, text=True)
        out = result.stdout + result.stderr
        self.assertNotIn("Cannot find implementation or library stub", out)
        self.assertIn("probe.py:3: note: Revealed type is \"Union[Literal['error'], "
                      "Literal['warning']]\"", out)
        self.assertIn('probe.py:4: error: Argument 1 to "parse" has incompatible type "int"; '
                      'expected "str"', out)


if __name__ == "__main__":
    unittest.main()

"""Build backend for `pip install .`: builds the extension module `_ovra` with CMake and packs it as a
wheel. Standard library only, because nothing can be installed before it runs."""

import base64
import functools
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import sysconfig
import tempfile
import time
import tomllib
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
MODULE = "_ovra"
# The version that `_ovra.version()` reports is the one the wheel carries: CMake compiles the same
# file into the module.
VERSION_SOURCE = ROOT / "VERSION"
# PEP 561's form for a single-module distribution: a stub package `_ovra-stubs` installed beside
# the module, where type checkers look for it.
STUBS = ROOT / "python-module" / f"{MODULE}-stubs"


class BuildError(Exception):
    pass


_PRE_NAMES = {"a": "a", "alpha": "a", "b": "b", "beta": "b",
              "c": "rc", "rc": "rc", "pre": "rc", "preview": "rc"}
_PEP440 = re.compile(
    r"""v?(?P<release>\d+(?:\.\d+)*)
        (?:[-_.]?(?P<pre>alpha|beta|preview|pre|rc|a|b|c)[-_.]?(?P<pre_n>\d*))?
        (?:[-_.]?(?P<post>post|rev|r)[-_.]?(?P<post_n>\d*))?
        (?:[-_.]?dev[-_.]?(?P<dev_n>\d*))?""",
    re.VERBOSE | re.IGNORECASE)


def pep440(version):
    """The normal PEP 440 form of a version such as "0.1.2-beta.11" ("0.1.2b11")."""
    m = _PEP440.fullmatch(version.strip())
    if not m:
        raise BuildError(f"version {version!r} has no PEP 440 form")
    out = ".".join(str(int(part)) for part in m["release"].split("."))
    if m["pre"]:
        out += _PRE_NAMES[m["pre"].lower()] + str(int(m["pre_n"] or 0))
    if m["post"]:
        out += ".post" + str(int(m["post_n"] or 0))
    if m["dev_n"] is not None:
        out += ".dev" + str(int(m["dev_n"] or 0))
    return out


@functools.cache
def module_version():
    lines = VERSION_SOURCE.read_text(encoding="utf-8").splitlines()
    if not lines or not lines[0].strip():
        raise BuildError(f"{VERSION_SOURCE} must hold the version on its first line")
    return pep440(lines[0])


@functools.cache
def _project():
    with open(ROOT / "pyproject.toml", "rb") as f:
        return tomllib.load(f)["project"]


def _dist_name(name):
    return re.sub(r"[-_.]+", "_", name).lower()


def wheel_tag():
    """cp313-cp313-<platform> for the interpreter that runs the build; the module is built for it."""
    if sys.implementation.name != "cpython" or sys.version_info[:2] != (3, 13):
        raise BuildError(f"{MODULE} is built for CPython 3.13, not for {sys.implementation.name} "
                         f"{sys.version_info.major}.{sys.version_info.minor} ({sys.executable})")
    python = "cp" + sysconfig.get_config_var("py_version_nodot")
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return f"{python}-{python}{sys.abiflags}-{platform}"


def _metadata_files(tag):
    project = _project()
    metadata = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {module_version()}",
    ]
    if "description" in project:
        metadata.append(f"Summary: {project['description']}")
    if "requires-python" in project:
        metadata.append(f"Requires-Python: {project['requires-python']}")
    wheel = ["Wheel-Version: 1.0", "Generator: ovra_build", "Root-Is-Purelib: false", f"Tag: {tag}"]
    return {"METADATA": "\n".join(metadata) + "\n", "WHEEL": "\n".join(wheel) + "\n"}


def _dist_info_name():
    return f"{_dist_name(_project()['name'])}-{module_version()}.dist-info"


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return f"{path},sha256={digest},{len(data)}"


def pack_wheel(wheel_directory, module_file):
    """Writes the wheel holding `module_file` at its top level and the stub package beside it;
    returns the wheel's file name."""
    tag = wheel_tag()
    project = _project()
    name = f"{_dist_name(project['name'])}-{module_version()}-{tag}.whl"
    dist_info = _dist_info_name()
    module_file = Path(module_file)
    entries = [(module_file.name, module_file.read_bytes(), 0o755)]
    stubs = sorted(STUBS.glob("*.pyi"))
    if not stubs:
        raise BuildError(f"no type stubs in {STUBS}")
    for stub in stubs:
        entries.append((f"{STUBS.name}/{stub.name}", stub.read_bytes(), 0o644))
    for file_name, text in _metadata_files(tag).items():
        entries.append((f"{dist_info}/{file_name}", text.encode("utf-8"), 0o644))
    record = [_record_line(path, data) for path, data, _ in entries] + [f"{dist_info}/RECORD,,"]
    entries.append((f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode("utf-8"), 0o644))

    # A fixed date keeps the wheel of one build the same byte for byte.
    stamp = time.gmtime(max(int(os.environ.get("SOURCE_DATE_EPOCH", 315532800)), 315532800))[:6]
    target = Path(wheel_directory) / name
    partial = target.with_suffix(".part")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as whl:
        for path, data, mode in entries:
            info = zipfile.ZipInfo(path, date_time=stamp)
            info.external_attr = (stat.S_IFREG | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            whl.writestr(info, data)
    partial.replace(target)
    return name


def _run(command, step):
    print("+", " ".join(str(c) for c in command), flush=True)
    result = subprocess.run(command)
    if result.returncode != 0:
        raise BuildError(f"{step} failed (exit {result.returncode}); CMake's output is above")


def build_module(build_dir):
    """Configures and builds only the module target, Release, for this interpreter."""
    cmake = shutil.which("cmake")
    if not cmake:
        raise BuildError("cmake was not found on PATH; it is needed to build the module")
    configure = [cmake, "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 f"-DOVRA_PYTHON={sys.executable}", "-DOVRA_BUILD_TESTS=OFF"]
    if shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    _run(configure, "CMake configure")
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    _run([cmake, "--build", build_dir, "--target", MODULE, "--parallel", jobs], "CMake build")
    built = Path(build_dir) / "python-module" / (MODULE + sysconfig.get_config_var("EXT_SUFFIX"))
    if not built.is_file():
        raise BuildError(f"the build finished but {built} is not there")
    return built


# PEP 517 hooks.

def _reported(hook):
    """A failure of ours ends the hook with its message alone: CMake's output above says the rest."""
    @functools.wraps(hook)
    def run(*args, **kwargs):
        try:
            return hook(*args, **kwargs)
        except BuildError as e:
            raise SystemExit(f"error: {e}") from None
    return run


def get_requires_for_build_wheel(config_settings=None):
    return []


@_reported
def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = Path(metadata_directory) / _dist_info_name()
    dist_info.mkdir(parents=True, exist_ok=True)
    for file_name, text in _metadata_files(wheel_tag()).items():
        (dist_info / file_name).write_text(text, encoding="utf-8")
    return dist_info.name


@_reported
def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with tempfile.TemporaryDirectory(prefix="ovra-build-") as build_dir:
        return pack_wheel(wheel_directory, build_module(build_dir))

#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, only when something is missing.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev nlohmann-json3-dev libyaml-dev libgtest-dev pkg-config)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node.js runs the type checker. A machine may have it from elsewhere than Debian (with its own
# npm), so the commands decide, not the packages.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The module is built against CPython 3.13: python3.13 from PATH, else a pyenv install.
if ! "$(dirname "$0")/find-python.sh" >/dev/null; then
  echo "setup: no Python 3.13 interpreter found (python3.13 on PATH or under \$PYENV_ROOT/versions/3.13*)" >&2
  exit 1
fi

# The type checker of the stub test (python-module/tests/test_typecheck.py): pyright, one pinned
# version, from the npm registry into .tools/ (ignored by git), so that it runs without a network
# afterwards. A failed install leaves the test skipped where pyright is optional; CI requires it.
pyright_version=1.1.414
pyright_dir="$(cd "$(dirname "$0")/.." && pwd)/.tools/pyright"
if ! grep -qs "\"version\": \"$pyright_version\"" "$pyright_dir/node_modules/pyright/package.json"; then
  echo "setup: installing pyright $pyright_version (npm) into $pyright_dir"
  if ! npm install --prefix "$pyright_dir" --no-audit --no-fund --loglevel=error \
      "pyright@$pyright_version" >/dev/null; then
    echo "setup: could not install pyright; the type-check test will say it is missing" >&2
  fi
fi

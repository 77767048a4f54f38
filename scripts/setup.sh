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

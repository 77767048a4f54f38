#!/usr/bin/env bash
# Sets up, builds the module (only it and the libraries it links), and parses a sample document
# with it. Only the tree (JSON) goes to stdout, so `scripts/demo.sh > tree.json` gives a JSON file;
# set-up and build output go to stderr.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/setup.sh
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j "$(nproc)" --target _ovra
} >&2
py=$(scripts/find-python.sh)
suffix=$("$py" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
test -f "build/python-module/_ovra$suffix"
doc=${1:-examples/sample.md}
PYTHONPATH=build/python-module "$py" -c '
import json, sys, _ovra
with open(sys.argv[1], encoding="utf-8") as f:
    tree = _ovra.parse(f.read())
print(json.dumps(tree, indent=2, ensure_ascii=False))
' "$doc"

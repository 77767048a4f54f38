#!/usr/bin/env bash
# Sets up, builds, and parses a sample document with the module, printing its tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
py=$(scripts/find-python.sh)
doc=${1:-examples/sample.md}
mod=$(find build/python-module -name '_ovra*.so' 2>/dev/null | head -n 1 || true)
if [ -z "$mod" ]; then
  echo "demo: the libraries built; the Python module _ovra is not there yet, so there is no tree to print."
  exit 0
fi
PYTHONPATH=$(dirname "$mod") "$py" -c '
import json, sys, _ovra
with open(sys.argv[1], encoding="utf-8") as f:
    tree = _ovra.parse(f.read())
print(json.dumps(tree, indent=2, ensure_ascii=False))
' "$doc"

#!/usr/bin/env bash
# Lists the functions of our libraries that nothing calls. It links every program and test with
# --gc-sections, so a function survives only where something reaches it, and then names the
# functions our library objects define that no linked program keeps and the module does not use.
# Functions local to one file are left to the compiler's -Wunused-function.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-unused}
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="-ffunction-sections -fno-inline" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--gc-sections" >/dev/null
cmake --build "$out" -j "$(nproc)" >/dev/null

symbols() { nm -C --defined-only "$@" 2>/dev/null | awk '$2 ~ /^[Tt]$/ { $1 = ""; $2 = ""; print substr($0, 3) }' | sort -u; }
library_objects=$(find "$out" -path '*/src/*.o' ! -path '*/python-module/*')
programs=$(find "$out" -type f -perm -u+x ! -name '*.so' ! -name '*.o' ! -path '*/CMakeFiles/*')
module_objects=$(find "$out/python-module" -name '*.o')

comm -23 <(symbols $library_objects) <(symbols $programs) |
  comm -23 - <(nm -C -u $module_objects | awk '{ $1 = ""; print substr($0, 2) }' | sort -u) |
  grep -v 'lambda\|\.cold\|\.isra\|\.part\|\.constprop\|(anonymous namespace)' |
  awk '{ head = substr($0, 1, index($0, "(")); if (head ~ /(^| )ovra[a-z_]*::/) print }'

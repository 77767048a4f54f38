#!/usr/bin/env bash
# Runs the shared benchmark harness with our module and our native modes beside the anchors.
#   bench/run.sh [run_bench.py options...]     e.g. bench/run.sh --quick --docs large
# Needs a release build in build/ (scripts/demo.sh or cmake --build build) and the harness's
# Debian packages (see ../shared/bench/README.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
harness=${OVRA_BENCH_HARNESS:-$root/../shared/bench}
build=${OVRA_BUILD:-$root/build}
if [ ! -f "$harness/run_bench.py" ]; then
  cat >&2 <<MSG
bench/run.sh: the benchmark harness is not here: no run_bench.py in $harness.
It is not part of this repository: it comes with the shared folder that our CI checks out beside
the project (../shared/bench, with its corpus and its README on the Debian packages it wants).
Put that folder beside the checkout, or set OVRA_BENCH_HARNESS to where it is. Without it,
build/bench/ovra_parse_file FILE times the C++ parser on any file.
MSG
  exit 2
fi
lib=$(find "$build/bench" -name 'libovra_bench.so' 2>/dev/null | head -n 1 || true)
if [ -z "$lib" ]; then
  cat >&2 <<MSG
bench/run.sh: no libovra_bench.so under $build/bench. Build the project first (Release, not a
sanitizer build): cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build
(or set OVRA_BUILD to another build folder).
MSG
  exit 2
fi
lib=$(dirname "$lib")
export OVRA_BUILD=$build OVRA_BENCH_LIB=$lib CC=$root/bench/cc-wrapper.sh
exec python3 "$harness/run_bench.py" --build-dir "${TMPDIR:-/tmp}/ovra-bench-native" "$@"

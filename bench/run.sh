#!/usr/bin/env bash
# Runs the shared benchmark harness with our module and our native modes beside the anchors.
#   bench/run.sh [run_bench.py options...]     e.g. bench/run.sh --quick --docs large
# Needs a release build in build/ (scripts/demo.sh or cmake --build build) and the harness's
# Debian packages (see ../shared/bench/README.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
harness=${OVRA_BENCH_HARNESS:-$root/../shared/bench}
build=${OVRA_BUILD:-$root/build}
lib=$(dirname "$(find "$build/bench" -name 'libovra_bench.so' | head -n 1)")
export OVRA_BUILD=$build OVRA_BENCH_LIB=$lib CC=$root/bench/cc-wrapper.sh
exec python3 "$harness/run_bench.py" --build-dir "${TMPDIR:-/tmp}/ovra-bench-native" "$@"

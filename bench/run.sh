#!/usr/bin/env bash
# Runs the shared benchmark harness with our module and our native modes beside the anchors.
#   bench/run.sh [run_bench.py options...]     e.g. bench/run.sh --quick --docs large
# Builds what it runs (the module and the native modes' library) in build/, as a Release build, and
# needs the harness's Debian packages (see ../shared/bench/README.md).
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
# Timings are of a Release build: the build folder is configured so, whatever built it before
# (scripts/demo.sh leaves the default RelWithDebInfo), and only the two targets are brought up to
# date.
cache=$build/CMakeCache.txt
if [ -f "$cache" ] && grep -qE '^OVRA_(SANITIZE|FUZZ):BOOL=(ON|1|TRUE)' "$cache"; then
  cat >&2 <<MSG
bench/run.sh: $build is a sanitizer or fuzzing build, which builds no benchmark library.
Set OVRA_BUILD to a plain build folder (a new one is configured and built), or leave it unset
for build/.
MSG
  exit 2
fi
generator=()
[ -f "$cache" ] || generator=(-G Ninja)
{
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target _ovra ovra_bench
} >&2
lib=$(find "$build/bench" -name 'libovra_bench.so' 2>/dev/null | head -n 1 || true)
if [ -z "$lib" ]; then
  echo "bench/run.sh: the build made no libovra_bench.so under $build/bench." >&2
  exit 2
fi
lib=$(dirname "$lib")
export OVRA_BUILD=$build OVRA_BENCH_LIB=$lib CC=$root/bench/cc-wrapper.sh
exec python3 "$harness/run_bench.py" --build-dir "${TMPDIR:-/tmp}/ovra-bench-native" "$@"

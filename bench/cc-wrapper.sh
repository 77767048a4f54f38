#!/usr/bin/env bash
# Stands in for `cc` when the shared harness builds its native driver: adds our two modes
# ("ovra-parse", "ovra-commonmark") to the driver's mode table and links libovra_bench.so.
# OVRA_BENCH_LIB names the folder holding libovra_bench.so (set by bench/run.sh).
set -euo pipefail
args=() src=""
for a in "$@"; do
  case "$a" in
    *bench_native.c) src=$a ;;
    *) args+=("$a") ;;
  esac
done
if [ -z "$src" ]; then exec cc "$@"; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sed -e 's|^typedef uint64_t (\*run_fn)|uint64_t ovra_bench_parse(const char *, size_t);\nuint64_t ovra_bench_commonmark(const char *, size_t);\ntypedef uint64_t (*run_fn)|' \
    -e 's|^    {"scan-bytes", scan_bytes},|    {"scan-bytes", scan_bytes},\n    {"ovra-parse", ovra_bench_parse},\n    {"ovra-commonmark", ovra_bench_commonmark},|' \
    "$src" > "$tmp/bench_native.c"
grep -q ovra_bench_commonmark "$tmp/bench_native.c" || { echo "cc-wrapper: could not add the ovra modes" >&2; exit 1; }
exec cc "$tmp/bench_native.c" "${args[@]}" -L"$OVRA_BENCH_LIB" -lovra_bench -Wl,-rpath,"$OVRA_BENCH_LIB"

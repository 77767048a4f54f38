#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a normal build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

echo "== normal build"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DOVRA_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if ls fuzz/*.cmake >/dev/null 2>&1; then
  echo "== fuzzers (short runs, clang with libFuzzer, ASan and UBSan)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DOVRA_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$jobs" --target ovra_fuzzers
  ctest --test-dir build-fuzz --output-on-failure -L fuzz -j "$jobs"
fi

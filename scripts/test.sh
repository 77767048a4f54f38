#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a normal build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

# Tests that compare run times (linear growth, time limits; GoogleTest suites named *Timing) and
# memory flatness carry the ctest label `timed` and run one at a time after the rest. They measure
# their own thread's CPU time, which other load leaves alone, but not the caches that it shares:
# a failing timed test gets two more tries, and a real superlinear fault fails all three.
run_tests() {
  ctest --test-dir "$1" --output-on-failure -j "$jobs" -LE timed
  ctest --test-dir "$1" --output-on-failure -L timed --repeat until-pass:3
}

# Some tests also read the shared sets beside the checkout (../shared, or $OVRA_SHARED_DIR: the
# CommonMark vectors and reference, the benchmark corpus). A plain clone has none: those tests skip
# and name what is missing, and we say so here. Our CI sets OVRA_REQUIRE_SHARED=1, under which a
# missing set fails the tests instead.
shared=${OVRA_SHARED_DIR:-$(cd .. && pwd)/shared}
for set in commonmark bench/corpus; do
  if [ ! -d "$shared/$set" ]; then
    if [ "${OVRA_REQUIRE_SHARED:-}" = 1 ]; then
      echo "error: $shared/$set is missing and OVRA_REQUIRE_SHARED=1" >&2
      exit 1
    fi
    echo "== skipping the shared set $shared/$set: it is not beside this checkout"
  fi
done

echo "== format check (.clang-format)"
git ls-files '*.cpp' '*.hpp' '*.h' | xargs clang-format --dry-run --Werror

# Our builds treat warnings as errors (a user's build does not).
echo "== normal build (Release, as users get it)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVRA_WERROR=ON -DOVRA_SHARED_DIR="$shared" >/dev/null
cmake --build build -j "$jobs"
run_tests build

# A function of our libraries that nothing calls fails the run (a build of its own, linked with
# --gc-sections: see the script).
echo "== unused functions"
unused=$(scripts/unused-functions.sh)
if [ -n "$unused" ]; then
  echo "error: functions that nothing calls (call them or remove them):" >&2
  echo "$unused" >&2
  exit 1
fi

echo "== sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DOVRA_SANITIZE=ON -DOVRA_WERROR=ON -DOVRA_SHARED_DIR="$shared" >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tests build-asan

if ls fuzz/*.cmake >/dev/null 2>&1; then
  echo "== fuzzers (short runs, clang with libFuzzer, ASan and UBSan)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DOVRA_FUZZ=ON -DOVRA_WERROR=ON >/dev/null
  cmake --build build-fuzz -j "$jobs" --target ovra_fuzzers
  ctest --test-dir build-fuzz --output-on-failure -L fuzz -j "$jobs"
fi

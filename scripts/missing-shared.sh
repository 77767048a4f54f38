#!/bin/sh
# Stands in for a ctest whose shared set is missing (see ovra_shared_test in CMakeLists.txt):
# names each missing path, then fails under OVRA_REQUIRE_SHARED=1, else exits 77, which ctest
# reports as a skip.
for path in "$@"; do
  echo "missing shared set: $path" >&2
done
if [ "${OVRA_REQUIRE_SHARED:-}" = 1 ]; then
  echo "error: OVRA_REQUIRE_SHARED=1 and this test needs the shared sets above" >&2
  exit 1
fi
echo "skipped: the shared sets above are not beside this checkout" >&2
exit 77

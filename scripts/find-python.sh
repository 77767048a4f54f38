#!/usr/bin/env bash
# Prints the path of a working Python 3.13 interpreter, or fails.
try() { "$1" -c 'import sys; assert sys.version_info[:2] == (3, 13)' >/dev/null 2>&1 && { command -v "$1" 2>/dev/null || echo "$1"; }; }
if [ -n "${OVRA_PYTHON:-}" ] && try "$OVRA_PYTHON"; then exit 0; fi
if try python3.13; then exit 0; fi
root=${PYENV_ROOT:-$HOME/.pyenv}
for d in "$root"/versions/3.13*; do
  [ -x "$d/bin/python3.13" ] && try "$d/bin/python3.13" && exit 0
done
exit 1

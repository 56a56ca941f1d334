#!/usr/bin/env bash
# Writes the debug information of unstripped binaries as separate files in
# the layout gdb looks for under /usr/lib/debug: OUT/.build-id/ab/cdef....debug.
# The binaries in the Debian package are the same ones stripped, so these
# files belong to them.
#
#   scripts/debug-files.sh OUT BINARY...
set -euo pipefail
out=$1
shift
for binary in "$@"; do
  id=$(readelf -n "$binary" | sed -n 's/^ *Build ID: *//p')
  [ -n "$id" ] || { echo "debug-files: $binary has no build ID" >&2; exit 1; }
  mkdir -p "$out/.build-id/${id:0:2}"
  objcopy --only-keep-debug "$binary" "$out/.build-id/${id:0:2}/${id:2}.debug"
  echo "debug-files: $binary -> $out/.build-id/${id:0:2}/${id:2}.debug"
done

#!/usr/bin/env bash
# Compares the dynamic symbols a library defines with the twenty entry
# points, and fails on any difference.
set -euo pipefail
lib=$1
expected=$(printf '%s\n' KfAllocProc KfDoSpecial KfFreeProc KfGetData KfGetInfo KfGetRtns \
  KfGetSectionData KfLocalDown KfLocalUp KfSetData KfSetSectionData KfSetSoRtn KfSetUser \
  KfStreamClose KfStreamOpen KfStreamRead KfStreamReadRecord KfStreamSection KfStreamSeek \
  KfStreamTell | sort)
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exports of $lib differ from the twenty entry points:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "$lib exports exactly the twenty entry points"

# No writable global state of the filter's own: .data and .bss hold only
# what the C runtime puts there.  A sanitized build adds the sanitizers'
# own globals, so the check is for plain builds.
[ "${2:-}" = sanitized ] && exit 0
writable=$(objdump -t "$lib" | awk '$4==".data" || $4==".bss" {print $NF}' |
  grep -v -x -E 'completed\.0|__dso_handle|__TMC_END__|__bss_start|_edata|_end' || true)
if [ -n "$writable" ]; then
  echo "writable globals in $lib:" >&2
  echo "$writable" >&2
  exit 1
fi
echo "$lib keeps no writable global state"

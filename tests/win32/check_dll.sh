#!/usr/bin/env bash
# macwp.dll as a clean 32-bit Windows meets it, read from its PE tables:
#   imports  only system DLLs (KERNEL32, msvcrt), and the global-memory
#            family from KERNEL32 itself;
#   exports  exactly the twenty entry points, by their plain names.
#
#   check_dll.sh DLL [OBJDUMP]     (OBJDUMP: i686-w64-mingw32-objdump)
set -euo pipefail
dll=$1
objdump=${2:-i686-w64-mingw32-objdump}
tables=$("$objdump" -p "$dll")
status=0

sed -n '/^Characteristics/,/^$/p' <<<"$tables" | grep -q -x -P '\tDLL' ||
  { echo "$dll is not a DLL" >&2; exit 1; }
grep -q '^Magic[[:space:]]*010b' <<<"$tables" || { echo "$dll is not a 32-bit (PE32) image" >&2; exit 1; }

# Imports.  A DLL of the GCC runtime or of winpthreads here would be missing
# on a clean Windows.
imports=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$tables" | sort -u)
unexpected=$(grep -v -x -E 'KERNEL32\.DLL|MSVCRT\.DLL' <<<"$imports" || true)
if [ -n "$unexpected" ]; then
  echo "$dll imports from DLLs a clean Windows lacks:" >&2
  echo "$unexpected" >&2
  status=1
fi
kernel32=$(awk '/DLL Name:/ {dll = toupper($3); next}
                dll == "KERNEL32.DLL" && NF == 3 && $2 ~ /^[0-9]+$/ {print $3}' <<<"$tables")
for name in GlobalAlloc GlobalLock GlobalUnlock GlobalFree; do
  if ! grep -q -x "$name" <<<"$kernel32"; then
    echo "$dll does not import $name from KERNEL32" >&2
    status=1
  fi
done

# Exports: the name table, compared with the twenty names.
expected=$(printf '%s\n' KfAllocProc KfDoSpecial KfFreeProc KfGetData KfGetInfo KfGetRtns \
  KfGetSectionData KfLocalDown KfLocalUp KfSetData KfSetSectionData KfSetSoRtn KfSetUser \
  KfStreamClose KfStreamOpen KfStreamRead KfStreamReadRecord KfStreamSection KfStreamSeek \
  KfStreamTell | sort)
actual=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
              on && /^[[:space:]]*\[/ {print $NF; next}
              on {on = 0}' <<<"$tables" | sort)
if [ "$expected" != "$actual" ]; then
  echo "exports of $dll differ from the twenty undecorated entry points:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  status=1
fi

[ $status -eq 0 ] && echo "$dll imports only KERNEL32 and msvcrt and exports exactly the twenty entry points"
exit $status

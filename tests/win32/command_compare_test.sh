#!/usr/bin/env bash
# The native macwp command and macwp.exe (under Wine) against each other on
# the sample documents and the trace corpus: every writer's output (the
# formats `convert --to` offers, and events), the index, what info and
# identify say, and a batch conversion, byte for byte, with the same exit
# status; an index made by either build is taken by the other and gives
# the same paragraphs.
#
#   command_compare_test.sh NATIVE_BUILD_DIR WIN32_BUILD_DIR
#
# NATIVE_BUILD_DIR holds bin/macwp, bin/macwp_make_comparison_documents and
# lib/libmacwp.so; WIN32_BUILD_DIR holds bin/macwp.exe and bin/macwp.dll.
# Wine runs with the caller's WINEPREFIX; both commands run in the corpus
# folder on the same relative names, so that names in outputs agree.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "$1" && pwd)/bin/macwp
win32=(wine "$(cd "$2" && pwd)/bin/macwp.exe")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
mkdir "$corpus"
"$(dirname "$native")/macwp_make_comparison_documents" "$corpus" >/dev/null ||
  { echo "FAIL: the corpus could not be made" >&2; exit 1; }
cp "$here"/samples/*.wp "$corpus/"
cd "$corpus" || exit 1
docs=(*.wp)

failures=0
checks=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# both NAME ARGS...: each command with ARGS; standard output and exit
# status must agree.
both() {
  local name=$1 n=0 w=0
  shift
  checks=$((checks + 1))
  "$native" "$@" >"$work/native.out" 2>"$work/native.err" || n=$?
  "${win32[@]}" "$@" >"$work/win32.out" 2>"$work/win32.err" || w=$?
  if [ "$n" != "$w" ]; then
    fail "$name: exit $n natively, $w on Windows: $(head -c 300 "$work/win32.err")"
  elif ! cmp -s "$work/native.out" "$work/win32.out"; then
    fail "$name: outputs differ"
    diff "$work/native.out" "$work/win32.out" | head -10 >&2
  fi
}

# The formats convert takes, from its help: "--to FORMAT  text, html, ... or md".
formats=$("$native" convert --help | sed -n 's/^ *--to FORMAT *//p' | sed 's/,/ /g; s/ or / /')
[ -n "$formats" ] || { echo "FAIL: no formats in macwp convert --help" >&2; exit 1; }
for doc in "${docs[@]}"; do
  for format in $formats events; do both "$format $doc" "$format" "$doc"; done
  both "text --body-only $doc" text --body-only "$doc"
  both "info $doc" info --json "$doc"

  # The index, and each build's index taken by the other.
  "$native" index "$doc" -o "$work/native.idx" --every 2 2>/dev/null
  "${win32[@]}" index "$doc" -o "$work/win32.idx" --every 2 2>/dev/null
  checks=$((checks + 1))
  cmp -s "$work/native.idx" "$work/win32.idx" || fail "index $doc: the index files differ"
  cp "$work/native.idx" native.idx
  cp "$work/win32.idx" win32.idx
  both "text --paragraphs 3- with the native index, $doc" text "$doc" --paragraphs 3- --index native.idx
  both "text --paragraphs 3- with the Windows index, $doc" text "$doc" --paragraphs 3- --index win32.idx
  rm -f native.idx win32.idx
done
both "identify" identify --json "${docs[@]}"

# A batch: the same files in the same places.
checks=$((checks + 1))
mkdir "$work/in"
cp "${docs[@]}" "$work/in/"
(cd "$work" && "$native" convert --to html -o out-native in >/dev/null 2>&1)
(cd "$work" && "${win32[@]}" convert --to html -o out-win32 in >/dev/null 2>&1)
diff -r "$work/out-native" "$work/out-win32" >/dev/null || fail "convert --to html: the output folders differ"

if [ "$failures" -ne 0 ]; then
  echo "command comparison: $failures of $checks checks failed" >&2
  exit 1
fi
echo "command comparison: ${#docs[@]} documents, $checks checks, the native and the Windows command agree byte for byte"

#!/usr/bin/env bash
# Makes the Windows zip of a cross build, unpacks it into a scratch folder
# whose name has spaces, accented and CJK characters, checks its layout,
# and runs the shipped example host and macwp.exe (under Wine) on the
# shipped macwp.dll, on documents whose names have such characters too.
# Run by ctest in the Windows build as macwp_zip_package.
#
#   scripts/zip-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# Wine takes the arguments' bytes in the locale's character set.
export LC_ALL=C.UTF-8

fail() { echo "zip test: $*" >&2; exit 1; }

scratch=$(mktemp -d /tmp/macwp-zip.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G ZIP -B "$scratch/packages" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G ZIP failed"; }
zips=("$scratch"/packages/macwp-*-win32.zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || fail "cpack made no single zip"
unpacked="$scratch/Dossier été 文書"
unzip -q "${zips[0]}" -d "$unpacked"
top=$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d | head -n 1)
for f in bin/macwp.dll bin/macwp.exe bin/macwp_host.exe lib/libmacwp.dll.a include/macwp/macwp.h \
         lib/cmake/macwp/macwpConfig.cmake lib/pkgconfig/macwp.pc \
         share/doc/macwp/examples/macwp_host.c share/doc/macwp/host-guide.md share/doc/macwp/LICENSE; do
  [ -f "$top/$f" ] || fail "the zip lacks $f"
done

# Two paragraphs: the example stops at the first break and resumes from a
# copied state record.  Windows writes text with CR LF line ends.
doc="$unpacked/doc 文 é.wp"
printf 'one\ntwo \x9dbold\x9c\tend\n' >"$doc"
cd "$top/bin"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
status=0
WINEDEBUG=-all wine macwp_host.exe macwp.dll "$(winpath "$doc")" >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" = 0 ] || { cat "$scratch/err" >&2; fail "macwp_host.exe exited $status"; }
got=$(cat "$scratch/out"; printf X)
[ "$got" = "$(printf 'one\r\ntwo bold\tend\r\nX')" ] || fail "macwp_host.exe printed: $(od -c "$scratch/out")"

# The example host prints the document's Mac Roman characters as UTF-8.
letter="$unpacked/lettre café 文書.wp"
cp "$source_dir/samples/letter.wp" "$letter"
WINEDEBUG=-all wine macwp_host.exe macwp.dll "$(winpath "$letter")" >"$scratch/out" 2>"$scratch/err" ||
  { cat "$scratch/err" >&2; fail "macwp_host.exe on the letter failed"; }
grep -q 'The café in the lobby' "$scratch/out" || fail "macwp_host.exe did not print UTF-8: $(head -c 300 "$scratch/out")"

# The command finds the DLL beside itself, reads and writes such names,
# and gives the tree's expected text and HTML.
status=0
WINEDEBUG=-all wine macwp.exe text "$(winpath "$letter")" >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" = 0 ] || { cat "$scratch/err" >&2; fail "macwp.exe text exited $status"; }
cmp -s "$source_dir/samples/letter.txt" "$scratch/out" || fail "macwp.exe text of the letter differs from letter.txt"
# (The page's title is the document's file name.)
cp "$source_dir/samples/letter.wp" "$unpacked/letter.wp"
WINEDEBUG=-all wine macwp.exe html -o "$(winpath "$unpacked/sortie 文 é.html")" "$(winpath "$unpacked/letter.wp")" 2>"$scratch/err" ||
  { cat "$scratch/err" >&2; fail "macwp.exe html -o failed"; }
cmp -s "$source_dir/samples/letter.html" "$unpacked/sortie 文 é.html" || fail "macwp.exe html of the letter differs from letter.html"

echo "zip test: the zip holds the DLL, macwp.exe, the headers and the example host, which run from a folder named with spaces, accents and CJK characters"

#!/usr/bin/env bash
# Makes the Windows zip of a cross build, unpacks it into a scratch folder,
# checks its layout, and runs the shipped example host (under Wine) on the
# shipped macwp.dll.  Run by ctest in the Windows build as macwp_zip_package.
#
#   scripts/zip-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

fail() { echo "zip test: $*" >&2; exit 1; }

scratch=$(mktemp -d /tmp/macwp-zip.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G ZIP -B "$scratch/packages" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G ZIP failed"; }
zips=("$scratch"/packages/macwp-*-win32.zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || fail "cpack made no single zip"
unzip -q "${zips[0]}" -d "$scratch/unpacked"
top=$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1 -type d | head -n 1)
for f in bin/macwp.dll bin/macwp_host.exe lib/libmacwp.dll.a include/macwp/macwp.h \
         lib/cmake/macwp/macwpConfig.cmake lib/pkgconfig/macwp.pc \
         share/doc/macwp/examples/macwp_host.c share/doc/macwp/host-guide.md share/doc/macwp/LICENSE; do
  [ -f "$top/$f" ] || fail "the zip lacks $f"
done

# Two paragraphs: the example stops at the first break and resumes from a
# copied state record.  Windows writes text with CR LF line ends.
printf 'one\ntwo \x9dbold\x9c\tend\n' >"$scratch/doc.wp"
cd "$top/bin"
status=0
WINEDEBUG=-all wine macwp_host.exe macwp.dll "$(winepath -w "$scratch/doc.wp" 2>/dev/null)" \
  >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" = 0 ] || { cat "$scratch/err" >&2; fail "macwp_host.exe exited $status"; }
got=$(cat "$scratch/out"; printf X)
[ "$got" = "$(printf 'one\r\ntwo bold\tend\r\nX')" ] || fail "macwp_host.exe printed: $(od -c "$scratch/out")"
echo "zip test: the zip holds the DLL, the headers and the example host, which runs"

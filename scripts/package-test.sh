#!/usr/bin/env bash
# Builds the Debian package as a distribution would (prefix /usr, so the
# library folder is lib/<triplet>), checks it with lintian (no error),
# unpacks it into a scratch root with dpkg -x, and uses the unpacked copy
# as a new user would: runs the installed macwp command, with no --filter,
# on the installed samples, reads its manual page, and builds and runs the
# example host against the installed header and filter through pkg-config.
#
#   scripts/package-test.sh          (from anywhere; builds in build-pkg)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/deps.sh

fail() { echo "package test: $*" >&2; exit 1; }

cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DMACWP_BUILD_TESTS=OFF >/dev/null
cmake --build build-pkg -j "$jobs"
rm -rf build-pkg/packages
(cd build-pkg && cpack -G DEB >/dev/null)
debs=(build-pkg/packages/macwp_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
echo "package test: $deb"

[ "$(dpkg-deb -f "$deb" Package)" = macwp ] || fail "wrong package name"
version=$(sed -n 's/^project(macwp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "no dependencies recorded"

scratch=$(mktemp -d /tmp/macwp-deb.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# lintian: no error (its warnings are shown too).  Its note that it runs
# as root (as CI does) is left out.
lint_status=0
lintian --fail-on error --display-level '>=warning' "$deb" >"$scratch/lintian" 2>&1 || lint_status=$?
grep -v 'running with root privileges' "$scratch/lintian" || true
[ "$lint_status" = 0 ] || fail "lintian reports errors on $deb"

root=$scratch/root
dpkg -x "$deb" "$root"
usr=$root/usr
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

for f in "lib/$triplet/macwp/libmacwp.so" include/macwp/macwp.h "lib/$triplet/pkgconfig/macwp.pc" \
         "lib/$triplet/cmake/macwp/macwpConfig.cmake" share/doc/macwp/host-guide.md \
         share/doc/macwp/examples/macwp_host.c share/doc/macwp/LICENSE share/doc/macwp/copyright \
         share/doc/macwp/changelog.gz share/doc/macwp/samples/letter.wp; do
  [ -f "$usr/$f" ] || fail "the package lacks /usr/$f"
done
cmp -s LICENSE "$usr/share/doc/macwp/LICENSE" || fail "the package's LICENSE is not the tree's"
head -n 1 "$usr/share/doc/macwp/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in Debian's machine-readable form"
zcat "$usr/share/doc/macwp/changelog.gz" | dpkg-parsechangelog -l- -SVersion | grep -qx "$version" ||
  fail "the changelog's version is not $version"
# Stripped, and the debug-files target gives each its debug information
# under its build ID.
cmake --build build-pkg --target debug-files >/dev/null
for binary in "$usr/bin/macwp" "$usr/lib/$triplet/macwp/libmacwp.so"; do
  readelf -S "$binary" | grep -q '\.debug_info' && fail "$binary is not stripped"
  id=$(readelf -n "$binary" | sed -n 's/^ *Build ID: *//p')
  debug=build-pkg/packages/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -n "$id" ] && readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info' ||
    fail "no debug information for $binary (build ID ${id:-none}) from the debug-files target"
done

# The example host against the unpacked copy, through pkg-config.
export PKG_CONFIG_LIBDIR=$usr/lib/$triplet/pkgconfig
unset PKG_CONFIG_PATH
cflags=$(pkg-config --cflags macwp)
filter=$(pkg-config --variable=filter macwp)
[ "$(cd "$(dirname "$filter")" && pwd)" = "$usr/lib/$triplet/macwp" ] || fail "pkg-config's filter is $filter"
# shellcheck disable=SC2086  # cflags is a list of words
gcc -std=c11 -Wall -Wextra -Wpedantic -Werror $cflags \
    "$usr/share/doc/macwp/examples/macwp_host.c" -o "$scratch/macwp_host" -ldl
printf 'first\nsecond \x9dbold\x9c\n' >"$scratch/doc.wp"
got=$("$scratch/macwp_host" "$filter" "$scratch/doc.wp"; printf X)
[ "$got" = "$(printf 'first\nsecond bold\nX')" ] || fail "example host printed: $got"

# The macwp command and its manual page.
{
  macwp=$usr/bin/macwp
  [ -x "$macwp" ] || fail "the package lacks /usr/bin/macwp"
  man=$(find "$usr/share/man/man1" -name 'macwp.1*' 2>/dev/null | head -n 1)
  [ -n "$man" ] || fail "the package lacks the macwp manual page"
  warnings=$(zcat -f "$man" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff cannot read $man"
  [ -z "$warnings" ] || fail "man page warnings: $warnings"
  "$macwp" --help >/dev/null || fail "macwp --help failed"
  shopt -s nullglob
  samples=("$usr"/share/doc/macwp/samples/*.wp)
  shopt -u nullglob
  [ ${#samples[@]} -gt 0 ] || fail "no sample documents in samples/"
  for sample in "${samples[@]}"; do
    # The installed command finds the installed filter on its own; its
    # text must be the sample's expected text where the sample has one.
    (cd "$scratch" && env -u LD_LIBRARY_PATH "$macwp" text "$sample" >"$scratch/out" 2>"$scratch/err") ||
      { cat "$scratch/err" >&2; fail "macwp text $sample failed"; }
    [ -s "$scratch/out" ] || fail "macwp text $sample printed nothing"
    expected=${sample%.wp}.txt
    if [ -f "$expected" ]; then
      cmp -s "$expected" "$scratch/out" ||
        { diff "$expected" "$scratch/out" >&2 || true; fail "macwp text $sample differs from $expected"; }
    fi
  done
  echo "package test: the installed macwp converted ${#samples[@]} installed sample(s)"
}

echo "package test: the .deb installs, and its example host builds and runs"

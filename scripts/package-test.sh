#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root with dpkg -x,
# and uses the unpacked copy as a new user would: runs the installed macwp
# command on the samples, reads its manual page, and builds and runs the
# example host against the installed header and library through pkg-config.
#
#   scripts/package-test.sh          (from anywhere; builds in build-pkg)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
jobs=$(nproc)

bash scripts/deps.sh

fail() { echo "package test: $*" >&2; exit 1; }

cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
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
root=$scratch/root
dpkg -x "$deb" "$root"
usr=$root/usr

for f in lib/libmacwp.so include/macwp/macwp.h lib/pkgconfig/macwp.pc \
         lib/cmake/macwp/macwpConfig.cmake share/doc/macwp/host-guide.md \
         share/doc/macwp/examples/macwp_host.c; do
  [ -f "$usr/$f" ] || fail "the package lacks /usr/$f"
done

# The example host against the unpacked copy, through pkg-config.
export PKG_CONFIG_LIBDIR=$usr/lib/pkgconfig
unset PKG_CONFIG_PATH
cflags=$(pkg-config --cflags macwp)
libdir=$(cd "$(pkg-config --variable=libdir macwp)" && pwd)
[ "$libdir" = "$usr/lib" ] || fail "pkg-config libdir is $libdir"
# shellcheck disable=SC2086  # cflags is a list of words
gcc -std=c11 -Wall -Wextra -Wpedantic -Werror $cflags \
    "$usr/share/doc/macwp/examples/macwp_host.c" -o "$scratch/macwp_host" -ldl
printf 'first\nsecond \x9dbold\x9c\n' >"$scratch/doc.wp"
got=$("$scratch/macwp_host" "$libdir/libmacwp.so" "$scratch/doc.wp"; printf X)
[ "$got" = "$(printf 'first\nsecond bold\nX')" ] || fail "example host printed: $got"

# The macwp command and its manual page, once the host tree builds them.
if [ -f host/CMakeLists.txt ]; then
  macwp=$usr/bin/macwp
  [ -x "$macwp" ] || fail "the package lacks /usr/bin/macwp"
  man=$(find "$usr/share/man/man1" -name 'macwp.1*' 2>/dev/null | head -n 1)
  [ -n "$man" ] || fail "the package lacks the macwp manual page"
  warnings=$(zcat -f "$man" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff cannot read $man"
  [ -z "$warnings" ] || fail "man page warnings: $warnings"
  "$macwp" --help >/dev/null || fail "macwp --help failed"
  shopt -s nullglob
  samples=("$repo"/samples/*.wp)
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
  echo "package test: the installed macwp converted ${#samples[@]} document(s)"
else
  echo "package test: no host tree, so no macwp command to run"
fi

echo "package test: the .deb installs, and its example host builds and runs"

#!/usr/bin/env bash
# Installs a build into a scratch prefix, then builds the example host from
# the installed sources against the installed copy twice, once through
# find_package(macwp) and once through pkg-config, and runs each build on
# a few small documents.  Run by ctest as macwp_install_example.
#
#   scripts/install-test.sh BUILD_DIR [C_COMPILER] [CMAKE_GENERATOR]
set -euo pipefail
build=$(cd "$1" && pwd)
cc=${2:-cc}
generator=${3:-}
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d /tmp/macwp-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }

pc=$(find "$prefix" -name macwp.pc | head -n 1)
[ -n "$pc" ] || fail "no macwp.pc under the prefix"
libdir=$(dirname "$(dirname "$pc")")
# The filter is a plugin in the library folder's private macwp/.
[ -f "$libdir/macwp/libmacwp.so" ] || fail "no libmacwp.so in $libdir/macwp"
for f in include/macwp/macwp.h share/doc/macwp/examples/macwp_host.c \
         share/doc/macwp/examples/CMakeLists.txt share/doc/macwp/host-guide.md; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done
[ -f "$libdir/cmake/macwp/macwpConfig.cmake" ] || fail "missing macwpConfig.cmake"
examples=$prefix/share/doc/macwp/examples
cmp -s "$here/../LICENSE" "$prefix/share/doc/macwp/LICENSE" || fail "missing or wrong share/doc/macwp/LICENSE"

# The installed command finds the installed filter from its own folder,
# with no --filter, and converts an installed sample as the tree expects.
if [ -x "$prefix/bin/macwp" ]; then
  (cd "$scratch" && env -u LD_LIBRARY_PATH "$prefix/bin/macwp" text "$prefix/share/doc/macwp/samples/letter.wp" \
     >"$scratch/letter.txt") || fail "the installed macwp cannot convert the installed letter.wp"
  cmp -s "$here/../samples/letter.txt" "$scratch/letter.txt" || fail "the installed macwp's text of letter.wp differs"
fi

# Documents, byte by byte.
docs=$scratch/docs
mkdir -p "$docs"
# Two paragraphs, bold on and off, a tab, a hyphen, a header whose text is
# left out, and a third paragraph.
printf 'one\ntwo \x9dbold\x9c\tend\n' >"$docs/plain.wp"
printf '\xd1\x00\x00\x00\x14' >>"$docs/plain.wp"                  # 0xD1, L = 20
head -c 19 /dev/zero >>"$docs/plain.wp"                           # flag, skipped, margins
printf 'H\xd1\x00\x00\x00\x14three\x2dfour\n' >>"$docs/plain.wp"  # text, trailer, main text
plain_text=$(printf 'one\ntwo bold\tend\nthree-four\nX')
# The same behind a MacBinary header (byte 0 and byte 74 are 0).
{ head -c 128 /dev/zero; cat "$docs/plain.wp"; } >"$docs/macbinary.wp"
# One paragraph only: the first read goes to the end without a stop.
printf 'single line' >"$docs/single.wp"
# A length-prefixed group whose closing code is wrong: a format error,
# after which decoding goes on behind the failing byte.
printf 'ab\xdf\x00\x00\x00\x00wxyzQcd\nef\n' >"$docs/damaged.wp"
damaged_text=$(printf 'abcd\nef\nX')

# Runs one build of the example on one document: exit status and text.
check() {
  local program=$1 library=$2 doc=$3 want_status=$4 want_text=$5 status=0
  "$program" "$library" "$docs/$doc" >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" = "$want_status" ] ||
    { cat "$scratch/err" >&2; fail "$program on $doc: exit $status, wanted $want_status"; }
  # The X keeps trailing newlines through the command substitution.
  local got
  got=$(cat "$scratch/out"; printf X)
  [ "$got" = "$want_text" ] || {
    printf 'wanted:\n%s\ngot:\n%s\n' "$want_text" "$got" >&2
    fail "$program on $doc: wrong text"
  }
}

run_all() {
  local program=$1 library=$2
  case "$library" in "$prefix"/*) ;; *) fail "library $library is not the installed one" ;; esac
  check "$program" "$library" plain.wp 0 "$plain_text"
  check "$program" "$library" macbinary.wp 0 "$plain_text"
  check "$program" "$library" single.wp 0 "single lineX"
  check "$program" "$library" damaged.wp 2 "$damaged_text"
  grep -q '1 format error' "$scratch/err" || fail "$program: format error not reported"
  # Not the filter: a usage error, a missing library, a missing document.
  check "$program" "$library" missing.wp 1 "X"
  local status=0
  "$program" "$scratch/no-such-library.so" "$docs/plain.wp" >/dev/null 2>&1 || status=$?
  [ "$status" = 1 ] || fail "$program with a missing library: exit $status"
}

# Through find_package, building the installed example sources.
gen_args=()
[ -n "$generator" ] && gen_args=(-G "$generator")
cmake -S "$examples" -B "$scratch/find" "${gen_args[@]}" \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/find.log" 2>&1 ||
  { cat "$scratch/find.log" >&2; fail "configuring the example with find_package failed"; }
cmake --build "$scratch/find" >>"$scratch/find.log" 2>&1 ||
  { cat "$scratch/find.log" >&2; fail "building the example with find_package failed"; }
grep -q "$prefix" "$scratch/find/CMakeCache.txt" || fail "find_package did not use the prefix"
run_all "$scratch/find/macwp_host" "$(cat "$scratch/find/macwp_library_path.txt")"

# Through pkg-config, with no other package folder in sight.
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
unset PKG_CONFIG_PATH
pkg-config --exists macwp || fail "pkg-config does not find macwp"
cflags=$(pkg-config --cflags macwp)
pc_filter=$(pkg-config --variable=filter macwp)
[ -f "$pc_filter" ] || fail "pkg-config's filter $pc_filter does not exist"
mkdir -p "$scratch/pc"
# shellcheck disable=SC2086  # cflags is a list of words
"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror $cflags \
      "$examples/macwp_host.c" -o "$scratch/pc/macwp_host" -ldl ||
  fail "building the example with pkg-config failed"
run_all "$scratch/pc/macwp_host" "$(cd "$(dirname "$pc_filter")" && pwd)/libmacwp.so"

echo "install test: the example host builds and runs against the installed copy"

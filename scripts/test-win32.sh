#!/usr/bin/env bash
# The real platform: macwp.dll, the unit suite, the trace host and the
# macwp command (macwp.exe) cross-built for 32-bit Windows (mingw-w64
# i686) into build-win32/, the suite and the zip test run by ctest under
# Wine, then the native and the Windows builds compared on the trace corpus
# and on state records, and the native and the Windows command on the
# samples and the corpus (the native side is built into build-w32native/).  Called by scripts/test.sh; runs alone too.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/deps.sh

step() { printf '\n==== %s\n' "$*"; }

# A throwaway 32-bit Wine prefix, silent, and without the Mono and Gecko
# installers it would otherwise offer on creation.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/macwp-wine.XXXXXX")
export WINEPREFIX=$scratch/prefix
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# One Wine server for the whole run instead of one per test program.
mkdir "$WINEPREFIX"
wineserver -p
wine wineboot -i >/dev/null 2>&1

step "32-bit Windows build (mingw-w64 i686), unit suite under Wine"
cmake -S . -B build-win32 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-i686.cmake -DMACWP_BUILD_HOST=ON -DMACWP_WERROR=ON
cmake --build build-win32 -j "$jobs"
test -f build-win32/bin/macwp.dll
test -f build-win32/bin/macwp.exe
ctest --test-dir build-win32 --output-on-failure -j "$jobs"

step "native and Windows builds compared: traces on the corpus, records across the builds"
cmake -S . -B build-w32native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMACWP_BUILD_HOST=ON \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DMACWP_SANITIZE=OFF -DMACWP_WERROR=ON
cmake --build build-w32native -j "$jobs" --target macwp trace_host macwp_make_comparison_documents macwp_cli
bash tests/win32/cross_build_test.sh build-w32native build-win32

step "the native and the Windows macwp command compared: every output, the index both ways"
bash tests/win32/command_compare_test.sh build-w32native build-win32

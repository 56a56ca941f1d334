#!/usr/bin/env bash
# The README's first command: installs what building and converting need
# when it is missing (as root, or through sudo), builds the filter and the
# macwp command without the tests, and converts a bundled sample document,
# printing its text.  MACWP_BUILD_DIR chooses the build folder (default:
# build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MACWP_BUILD_DIR:-build}

bash scripts/deps.sh build

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DMACWP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target macwp_cli -j "$(nproc)" >/dev/null

printf '==== %s text samples/letter.wp\n' "$build/bin/macwp"
"$build/bin/macwp" text samples/letter.wp

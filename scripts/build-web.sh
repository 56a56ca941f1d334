#!/usr/bin/env bash
# The browser page: the filter, the host core and the writers compiled to
# WebAssembly with Debian's Emscripten, embedded in build-web/page/macwp.js
# beside build-web/page/index.html.  Open that file, or serve the folder.
#   scripts/build-web.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
# Debian's Emscripten takes its JavaScript tools (acorn, terser) from
# Debian's node modules for optimised builds.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMACWP_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fexceptions" >/dev/null
cmake --build "$build" --target macwp_web -j "$(nproc)"
echo "the page: $build/page/index.html"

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
mkdir -p "$build"

# zlib for the zip container of the editable formats: Emscripten's own
# port is downloaded, so zlib is built here from Debian's source package,
# fetched with a source list of its own (the system's is not touched).
zlib="$PWD/$build/zlib"
if [ ! -f "$zlib/libz.a" ]; then
  apt_dir=$(mktemp -d)
  mkdir -p "$apt_dir/lists/partial"
  echo "deb-src http://deb.debian.org/debian bookworm main" > "$apt_dir/sources.list"
  apt_opts=(-q -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
            -o "Dir::State::Lists=$apt_dir/lists" -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update >/dev/null
  rm -rf "$zlib" && mkdir -p "$zlib/src"
  (cd "$zlib/src" && apt-get "${apt_opts[@]}" source zlib >/dev/null)
  rm -rf "$apt_dir"
  zsrc=$(find "$zlib/src" -maxdepth 1 -type d -name 'zlib-*' | head -n 1)
  for c in adler32 crc32 deflate inffast inflate inftrees trees zutil compress uncompr; do
    emcc -O2 -c "$zsrc/$c.c" -o "$zlib/$c.o"
  done
  emar rcs "$zlib/libz.a" "$zlib"/*.o
  mkdir -p "$zlib/include" && cp "$zsrc/zlib.h" "$zsrc/zconf.h" "$zlib/include/"
fi

emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMACWP_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fexceptions" \
  -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/libz.a" >/dev/null
cmake --build "$build" --target macwp_web -j "$(nproc)"
echo "the page: $build/page/index.html"

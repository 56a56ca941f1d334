#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is
# missing: as root directly (CI does), as another user through sudo.
#
#   scripts/deps.sh          what the build and every test need
#   scripts/deps.sh build    only what building the filter and the macwp
#                            command and converting a document need
#   scripts/deps.sh package  that, and what making the Debian package needs
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkgconf
  libcli11-dev nlohmann-json3-dev libxxhash-dev zlib1g-dev nettle-dev
)

# The tests' needs on top: the second compiler and its sanitizer runtime,
# the test and benchmark libraries, the Windows cross build and Wine, and
# the checking tools.
packages=(
  clang libclang-rt-14-dev llvm
  libgtest-dev googletest libbenchmark-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine wine32:i386
  valgrind hyperfine python3
  python3-dev python3-venv python3-setuptools python3-pip python3-pybind11 pybind11-dev python3-pytest
  pkgconf dpkg-dev groff-base
  emscripten chromium unzip pandoc fonts-liberation default-jre-headless
  lintian
  python3-distributed python3-dask
  python3-docx python3-odf libxml2-utils libxml2-dev zipcmp libzip-dev
  poppler-utils qpdf mupdf-tools
  libpdfbox2-java libactivation-java libjaxb-api-java fonts-urw-base35 icc-profiles-free
)

case "${1:-all}" in
  build) packages=("${build_packages[@]}") ;;
  package) packages=("${build_packages[@]}" dpkg-dev) ;;
  all) packages+=("${build_packages[@]}") ;;
  *) echo "usage: scripts/deps.sh [build | package]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ "${1:-all}" = all ] && ! command -v npm >/dev/null && missing+=(npm)

install_missing() {
  as_root=()
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "missing packages: ${missing[*]}" >&2
      echo "install them as root with: apt-get install -y ${missing[*]}" >&2
      exit 2
    fi
    echo "installing through sudo: ${missing[*]}" >&2
    as_root=(sudo)
  fi

  if [[ " ${missing[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
[ ${#missing[@]} -eq 0 ] || install_missing

# The HTML checker of the browser test (tests/browser), from the npm
# registry into build-tools/npm; the jar comes inside the package and runs
# on Debian's Java, so the package's own install script is not run.
vnu_dir="$(dirname "$0")/../build-tools/npm"
if [ "${1:-all}" = all ] && [ ! -f "$vnu_dir/node_modules/vnu-jar/build/dist/vnu.jar" ]; then
  mkdir -p "$vnu_dir"
  npm install --prefix "$vnu_dir" --no-audit --no-fund --ignore-scripts --no-save vnu-jar@26.10.12
fi

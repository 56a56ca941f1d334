#!/usr/bin/env bash
# The whole test suite, from a fresh clone: installs what is missing, then
# builds and tests each configuration in turn.  Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/deps.sh

step() { printf '\n==== %s\n' "$*"; }

step "native build (g++, warnings as errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
bash scripts/bench.sh smoke build  # the benchmark builds and runs one short iteration

step "clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DMACWP_SANITIZE=ON
cmake --build build-san -j "$jobs"
ctest --test-dir build-san --output-on-failure -j "$jobs"
step "Python module: pip install offline into a venv of Debian's Python, then pytest"; bash scripts/python-test.sh build
step "32-bit Windows DLL under Wine, compared with the native build"; bash scripts/test-win32.sh
step "Debian package: build it, unpack it with dpkg -x, run what it installs"; bash scripts/package-test.sh
step "bounded fuzzing: each fuzz target for about a minute (clang, libFuzzer, sanitizers)"; bash scripts/fuzz.sh

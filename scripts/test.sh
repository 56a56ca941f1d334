#!/usr/bin/env bash
# The whole test suite, from a fresh clone: installs what is missing, then
# builds and tests each configuration in turn.  Every step runs even when
# an earlier one fails; the last line counts the steps that passed and
# failed, and the exit status is non-zero when any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export MACWP_REQUIRE_BROWSER=1  # the browser test fails, not skips, without Chromium, pandoc or the HTML checker

passed=0
failed=0
failures=()

# Runs one step: its name, then a command (usually a function below) that
# stops at its first failing command.
step() {
  local name=$1 status=0
  shift
  printf '\n==== %s\n' "$name"
  set +e
  (set -e; "$@")
  status=$?
  set -e
  if [ "$status" = 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name (exit $status)")
    printf '==== FAILED: %s (exit %s)\n' "$name" "$status"
  fi
}

deps() { bash scripts/deps.sh; }

native() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
    -DMACWP_BUILD_TESTS=ON -DMACWP_WERROR=ON
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs"
  bash scripts/bench.sh smoke build  # the benchmark builds and runs one short iteration
}

# The sanitizer option with one compiler: built and its tests run.
sanitized() {
  local cxx=$1 cc=$2 dir=$3
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
    -DMACWP_SANITIZE=ON -DMACWP_WERROR=ON
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# One build type with one compiler, everything compiled with warnings as
# errors (the tests of the native and sanitized builds run above).
build_type() {
  local cxx=$1 cc=$2 type=$3
  cmake -S . -B "build-types/$cxx-$type" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" -DMACWP_WERROR=ON >/dev/null
  cmake --build "build-types/$cxx-$type" -j "$jobs"
}

step "installing what is missing" deps
step "native build (g++, warnings as errors)" native
step "clang build with AddressSanitizer and UndefinedBehaviorSanitizer" sanitized clang++ clang build-san
step "g++ build with AddressSanitizer and UndefinedBehaviorSanitizer" sanitized g++ gcc build-san-gcc
# (g++ RelWithDebInfo is the native build above.)
for type in Debug Release RelWithDebInfo MinSizeRel; do
  [ "$type" = RelWithDebInfo ] || step "build type $type with g++ (warnings as errors)" build_type g++ gcc "$type"
  step "build type $type with clang (warnings as errors)" build_type clang++ clang "$type"
done
step "Python module: pip install offline into a venv of Debian's Python, then pytest" bash scripts/python-test.sh build
step "the browser page: WebAssembly build, then headless Chromium against the native command" bash scripts/web-test.sh build build-web
step "32-bit Windows DLL under Wine, compared with the native build" bash scripts/test-win32.sh
step "Debian package: build it, unpack it with dpkg -x, run what it installs" bash scripts/package-test.sh
step "bounded fuzzing: each fuzz target for about a minute (clang, libFuzzer, sanitizers)" bash scripts/fuzz.sh

printf '\n'
for f in "${failures[@]}"; do printf 'failed: %s\n' "$f"; done
printf '%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" = 0 ]

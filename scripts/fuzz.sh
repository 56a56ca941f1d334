#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a bounded
# time, starting from its committed corpus in fuzz/corpus/<target>/.
# Fails on any finding: a crash, a broken check of the harness, a leak, a
# timeout or running out of memory.  Findings are kept in
# build-fuzz/fuzz-findings/<target>/, the logs in build-fuzz/fuzz-logs/.
#
#   bash scripts/fuzz.sh                  every target for 60 seconds
#   bash scripts/fuzz.sh document         only the targets named
#   MACWP_FUZZ_SECONDS=600 MACWP_FUZZ_WORKERS=3 bash scripts/fuzz.sh
#
# The targets run side by side, each in MACWP_FUZZ_WORKERS processes
# (libFuzzer's fork mode when more than 1).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${MACWP_FUZZ_SECONDS:-60}
workers=${MACWP_FUZZ_WORKERS:-1}
build=build-fuzz

printf '\n==== bounded fuzzing: %s s per target, %s process(es) each\n' "$seconds" "$workers"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DMACWP_SANITIZE=ON -DMACWP_FUZZERS=ON -DMACWP_BUILD_TESTS=OFF -DMACWP_WERROR=ON >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  # Every target with a corpus whose program this build has (the
  # writers' needs the host library).
  known=$(cmake --build "$build" --target help | sed -n 's/^\(macwp_fuzz_[a-z_]*\):.*/\1/p')
  targets=()
  for dir in fuzz/corpus/*/; do
    name=$(basename "$dir")
    if grep -qx "macwp_fuzz_$name" <<<"$known"; then
      targets+=("$name")
    else
      echo "fuzz $name: no program in this build, skipped"
    fi
  done
fi
programs=()
for t in "${targets[@]}"; do programs+=("macwp_fuzz_$t"); done
cmake --build "$build" -j "$(nproc)" --target "${programs[@]}"

mkdir -p "$build/fuzz-logs"
pids=()
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  findings="$build/fuzz-findings/$t"
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  # Documents may exceed a few buffers; the other inputs are records and
  # event streams of a few hundred bytes.
  max_len=2600
  [ "$t" = document ] && max_len=16384
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len"
           -dict=fuzz/macwp.dict -artifact_prefix="$findings/" -print_final_stats=1)
  [ "$workers" -gt 1 ] && options+=(-fork="$workers")
  "$build/bin/macwp_fuzz_$t" "${options[@]}" "$work" "fuzz/corpus/$t" \
    >"$build/fuzz-logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  # The final statistics; fork mode prints only its progress lines.
  runs=$(awk '/^stat::number_of_executed_units:/ {s += $2} END {print s + 0}' "$build/fuzz-logs/$t.log")
  if [ "$runs" = 0 ]; then
    runs=$(awk '/^#[0-9]+/ {n = substr($1, 2); sub(/:$/, "", n)} END {print n + 0}' "$build/fuzz-logs/$t.log")
  fi
  found=$(find "$build/fuzz-findings/$t" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "fuzz $t: FAILED (exit $status, $found finding(s) in $build/fuzz-findings/$t)"
    tail -n 40 "$build/fuzz-logs/$t.log"
    failed=1
  else
    echo "fuzz $t: ${runs:-0} runs, no finding"
  fi
done
exit "$failed"

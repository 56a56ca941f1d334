#!/usr/bin/env bash
# Throughput measurements.
#
#   scripts/bench.sh              the full measurement, in build-bench
#                                 (Release): the benchmark suite, then the
#                                 macwp command on a 100 MB document against
#                                 cat, and its peak memory at 10 and 100 MB
#   scripts/bench.sh smoke [DIR]  builds the benchmark in DIR (default
#                                 build-bench) and runs one short iteration
#                                 of every benchmark
#
# The results of the full run go to build-bench/bench-results/.  With
# MACWP_BENCH_CPU=N the suite runs pinned to CPU N (taskset): on a machine
# shared with other work, pick one whose hardware sibling is idle, as a
# busy sibling slows the decode more than the floor.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
mode=${1:-full}

configure() {
    local dir=$1
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
    fi
}

case "$mode" in
smoke)
    dir=${2:-build-bench}
    configure "$dir"
    cmake --build "$dir" -j "$jobs" --target macwp_bench
    "$dir/bin/macwp_bench" --corpus_mb=1 --benchmark_min_time=0
    ;;
full)
    dir=build-bench
    configure "$dir"
    cmake --build "$dir" -j "$jobs" --target macwp_bench macwp_bench_document
    out=$dir/bench-results
    mkdir -p "$out"

    pin=()
    if [ -n "${MACWP_BENCH_CPU:-}" ]; then pin=(taskset -c "$MACWP_BENCH_CPU"); fi

    echo "== benchmark suite (10 MB corpora, 5 repetitions)"
    "${pin[@]}" "$dir/bin/macwp_bench" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/suite.json" --benchmark_out_format=json |
        tee "$out/suite.txt"

    echo "== macwp text against cat"
    cmake --build "$dir" -j "$jobs" --target macwp_cli
    doc10=$out/plain-10.wp
    doc100=$out/plain-100.wp
    "$dir/bin/macwp_bench_document" plain 10 "$doc10"
    "$dir/bin/macwp_bench_document" plain 100 "$doc100"
    hyperfine --warmup 2 --runs 10 --export-markdown "$out/hyperfine.md" \
        "cat $doc100 > /dev/null" \
        "$dir/bin/macwp text $doc100 > /dev/null" | tee "$out/hyperfine.txt"

    echo "== peak memory of macwp text"
    for doc in "$doc10" "$doc100"; do
        /usr/bin/time -v "$dir/bin/macwp" text "$doc" 2>"$out/time.txt" >/dev/null
        printf '%s: %s\n' "$(basename "$doc")" \
            "$(grep 'Maximum resident set size' "$out/time.txt")"
    done | tee "$out/memory.txt"
    rm -f "$doc10" "$doc100"
    ;;
*)
    echo "usage: scripts/bench.sh [full | smoke [BUILD_DIR]]" >&2
    exit 2
    ;;
esac

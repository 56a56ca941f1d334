#!/usr/bin/env bash
# Throughput measurements.
#
#   scripts/bench.sh              the full measurement, in build-bench
#                                 (Release): the decode suite; the
#                                 writers against the filter alone, in
#                                 process; the macwp command against a
#                                 counting host run of the same file
#                                 (hyperfine); convert -j N on 2,000 small
#                                 documents, beside what the machine allows
#                                 it (the same outputs with no decode, and
#                                 copies of the filter alone at once); peak
#                                 memory of text, html, events and index
#   scripts/bench.sh smoke [DIR]  builds the benchmarks in DIR (default
#                                 build-bench) and runs one short iteration
#                                 of every benchmark
#
# The results of the full run go to build-bench/bench-results/.  With
# MACWP_BENCH_CPU=N the suites and the command runs are pinned to CPU N
# (taskset): on a machine shared with other work, pick an idle one, as a
# busy sibling slows the decode more than the floor.  convert -j N runs on
# the CPUs of MACWP_BENCH_CPUS (a taskset list such as 2-9) when it is set.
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
    cmake --build "$dir" -j "$jobs" --target macwp_bench macwp_bench_convert macwp_bench_reference \
        macwp_bench_count macwp_bench_document
    "$dir/bin/macwp_bench" --corpus_mb=1 --benchmark_min_time=0
    "$dir/bin/macwp_bench_convert" --corpus_mb=1 --benchmark_min_time=0
    # The reference program and the host core's counting host count the
    # same calls of the same document, and the byte pass every byte.
    doc=$(mktemp "${TMPDIR:-/tmp}/macwp-bench-smoke-XXXXXX")
    trap 'rm -f "$doc"' EXIT
    "$dir/bin/macwp_bench_document" attributes 1 "$doc"
    reference=$("$dir/bin/macwp_bench_reference" "$doc")
    core=$("$dir/bin/macwp_bench_count" "$doc")
    bytes=$("$dir/bin/macwp_bench_reference" --bytes "$doc")
    if [ "$reference" != "${core#bytes * }" ] || [ "$bytes" != "bytes $(stat -c %s "$doc") calls $(stat -c %s "$doc")" ]; then
        echo "bench smoke: the reference counted '$reference' and '$bytes', the host core '$core'" >&2
        exit 1
    fi
    echo "reference: $reference; byte pass: $bytes"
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

    echo "== the writers against the filter alone, in process (10 MB corpora, 5 repetitions)"
    cmake --build "$dir" -j "$jobs" --target macwp_bench_convert
    "${pin[@]}" "$dir/bin/macwp_bench_convert" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/convert.json" --benchmark_out_format=json |
        tee "$out/convert.txt"

    cmake --build "$dir" -j "$jobs" --target macwp_cli macwp_bench_reference macwp_bench_count macwp_bench_batch \
        macwp_bench_outputs
    macwp=$dir/bin/macwp
    doc10=$out/plain-10.wp
    doc100=$out/plain-100.wp
    dense100=$out/attributes-100.wp
    para256=$out/paragraph-256.wp
    "$dir/bin/macwp_bench_document" plain 10 "$doc10"
    "$dir/bin/macwp_bench_document" plain 100 "$doc100"
    "$dir/bin/macwp_bench_document" attributes 100 "$dense100"
    # One paragraph of 256 MB: words and spaces, no break.
    yes 'the filter reads a document of words and reports every character' | tr '\n' ' ' |
        head -c 256M >"$para256" || true

    # hyperfine's mean of the first command over the mean of each other,
    # from its CSV export: the speed of each command against the first.
    ratios() {
        awk -F, 'NR == 2 { base = $2 } NR > 1 { printf "  %-60s %8.3f s  ratio %.2f\n", $1, $2, base / $2 }' "$1"
    }
    echo "== the macwp command against the reference host (hyperfine)"
    for doc in "$doc100" "$dense100"; do
        name=$(basename "$doc" .wp)
        "${pin[@]}" hyperfine --warmup 1 --runs 5 --export-csv "$out/command-$name.csv" \
            --export-markdown "$out/command-$name.md" \
            "${pin[*]} $dir/bin/macwp_bench_reference $doc" \
            "${pin[*]} $dir/bin/macwp_bench_count $doc" \
            "${pin[*]} $macwp text $doc -o /dev/null" \
            "${pin[*]} $macwp html $doc -o /dev/null" \
            "${pin[*]} $macwp events $doc -o /dev/null" \
            "${pin[*]} $macwp index $doc -o $out/index-$name.idx" >"$out/command-$name.txt"
        echo "$name:"
        ratios "$out/command-$name.csv"
    done | tee "$out/command.txt"

    echo "== convert -j N on 2,000 small documents (4 to 32 KB)"
    batch=$out/batch
    rm -rf "$batch" "$out/batch-out"
    mkdir -p "$batch"
    "$dir/bin/macwp_bench_batch" plain 2000 "$batch"
    cpus=()
    if [ -n "${MACWP_BENCH_CPUS:-}" ]; then cpus=(taskset -c "$MACWP_BENCH_CPUS"); fi
    top=$(( jobs < 8 ? jobs : 8 ))
    runs=()
    for n in 1 2 4 8; do
        if [ "$n" -le "$top" ]; then runs+=("${cpus[*]} $macwp convert --to text -j $n -o $out/batch-out $batch"); fi
    done
    if [ "$top" -ne 1 ] && [ "$top" -ne 2 ] && [ "$top" -ne 4 ] && [ "$top" -ne 8 ]; then
        runs+=("${cpus[*]} $macwp convert --to text -j $top -o $out/batch-out $batch")
    fi
    hyperfine --warmup 1 --runs 5 --prepare "rm -rf $out/batch-out" \
        --export-csv "$out/convert-jobs.csv" --export-markdown "$out/convert-jobs.md" "${runs[@]}" \
        >"$out/convert-jobs.txt" 2>&1
    awk -F, 'NR == 2 { base = $2 } NR > 1 { n = $1; sub(/.* -j /, "", n); sub(/ .*/, "", n)
                   printf "  -j %-3s %8.3f s  speed-up %.2f (0.7 N = %.1f)\n", n, $2, base / $2, 0.7 * n }' \
        "$out/convert-jobs.csv" | tee "$out/convert-jobs-summary.txt"

    # What the machine allows: the same 2,000 outputs written with no
    # decode (one thread, then as many as -j above), and the filter alone on
    # one document against as many copies at once.
    echo "== what the machine allows convert -j $top: the outputs alone, and $top decodes at once"
    hyperfine --warmup 1 --runs 5 --prepare "rm -rf $out/batch-out" --export-csv "$out/outputs-alone.csv" \
        "${cpus[*]} $dir/bin/macwp_bench_outputs 1 $batch $out/batch-out" \
        "${cpus[*]} $dir/bin/macwp_bench_outputs $top $batch $out/batch-out" >"$out/outputs-alone.txt" 2>&1
    awk -F, 'NR == 2 { base = $2 } NR == 3 { printf "  the outputs alone: 1 thread %.3f s, %d threads %.3f s: speed-up %.2f\n", base, top, $2, base / $2 }' \
        top="$top" "$out/outputs-alone.csv" | tee "$out/outputs-alone-summary.txt"
    copies="for i in \$(seq $top); do ${cpus[*]} $dir/bin/macwp_bench_count $doc10 >/dev/null & done; wait"
    hyperfine --warmup 1 --runs 5 --export-csv "$out/decodes-at-once.csv" \
        "${cpus[*]} $dir/bin/macwp_bench_count $doc10" "$copies" >"$out/decodes-at-once.txt" 2>&1
    awk -F, 'NR == 2 { base = $2 } NR == 3 { printf "  the filter alone on 10 MB: 1 copy %.3f s, %d at once %.3f s: each at %.2f of one alone\n", base, top, $2, base / $2 }' \
        top="$top" "$out/decodes-at-once.csv" | tee -a "$out/outputs-alone-summary.txt"
    rm -rf "$batch" "$out/batch-out"

    echo "== peak memory (maximum resident set)"
    peak() {
        /usr/bin/time -v "$@" 2>"$out/time.txt" >/dev/null || true
        grep 'Maximum resident set size' "$out/time.txt" | awk '{ printf "%.1f MB", $6 / 1024 }'
    }
    {
        for doc in "$doc10" "$doc100" "$para256"; do
            for format in text html events; do
                echo "$format $(basename "$doc"): $(peak "$macwp" "$format" "$doc" -o /dev/null)"
            done
            echo "index $(basename "$doc"): $(peak "$macwp" index "$doc" -o "$out/memory.idx")"
        done
        # Standard input: a 1 GiB prefix of /dev/zero.
        for format in text html events index; do
            target=/dev/null
            if [ "$format" = index ]; then target=$out/memory.idx; fi
            /usr/bin/time -v sh -c "head -c 1G /dev/zero | $macwp $format - -o $target" \
                2>"$out/time.txt" >/dev/null || true
            echo "$format standard input (1 GiB of zeros): $(grep 'Maximum resident set size' "$out/time.txt" |
                awk '{ printf "%.1f MB", $6 / 1024 }')"
        done
    } | tee "$out/memory.txt"
    rm -f "$doc10" "$doc100" "$dense100" "$para256" "$out"/*.idx
    ;;
*)
    echo "usage: scripts/bench.sh [full | smoke [BUILD_DIR]]" >&2
    exit 2
    ;;
esac

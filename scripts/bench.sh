#!/usr/bin/env bash
# Throughput measurements, against the benchmarks' reference: a host in C
# that shares no code with what it measures (bench/reference_host.c: the
# filter library loaded by dlopen, the file read through pread, every
# output routine a counter).
#
#   scripts/bench.sh              the full measurement, for each build type
#                                 of MACWP_BENCH_TYPES (default "default
#                                 Release": a plain `cmake` call, which is
#                                 RelWithDebInfo, in build-bench-default, and
#                                 Release in build-bench): the filter against
#                                 its floor (the reference's byte pass) and
#                                 the host core's counting host, in process;
#                                 every format and the index against the
#                                 reference, in process; the macwp command
#                                 against the reference program on the same
#                                 file, whole process (CPU time, in turns,
#                                 macwp_bench_rounds).  Then, for Release:
#                                 convert -j N on 2,000 small documents
#                                 beside what the machine allows it, and the
#                                 peak memory of text, html, events, index
#   scripts/bench.sh smoke [DIR]  builds the benchmarks in DIR (default
#                                 build-bench) and runs one short iteration
#                                 of every benchmark
#
# The results of the full run go to build-bench/bench-results/.  With
# MACWP_BENCH_CPU=N the suites and the command runs are pinned to CPU N
# (taskset): on a machine shared with other work, pick one that others use
# least.  MACWP_BENCH_ROUNDS (default 10) sets the rounds of the whole-process
# runs, MACWP_BENCH_MB (default 40) the size of their documents.  convert -j N
# runs on the CPUs of MACWP_BENCH_CPUS (a taskset list such as 2-9) when it
# is set.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
mode=${1:-full}

# configure DIR [TYPE]: TYPE "default" is a plain cmake call (RelWithDebInfo).
configure() {
    local dir=$1 type=${2:-Release}
    if [ ! -f "$dir/build.ninja" ]; then
        if [ "$type" = default ]; then
            cmake -S . -B "$dir" -G Ninja
        else
            cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type"
        fi
    fi
}

case "$mode" in
smoke)
    dir=${2:-build-bench}
    configure "$dir"
    cmake --build "$dir" -j "$jobs" --target macwp_bench macwp_bench_convert macwp_bench_reference \
        macwp_bench_count macwp_bench_document macwp_bench_rounds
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
    "$dir/bin/macwp_bench_rounds" --rounds 1 "$dir/bin/macwp_bench_reference" "$doc" :: \
        "$dir/bin/macwp_bench_reference" --bytes "$doc"
    ;;
full)
    out=build-bench/bench-results
    mkdir -p "$out"
    pin=()
    if [ -n "${MACWP_BENCH_CPU:-}" ]; then pin=(taskset -c "$MACWP_BENCH_CPU"); fi
    rounds=${MACWP_BENCH_ROUNDS:-10}
    mb=${MACWP_BENCH_MB:-40}
    corpora=(plain attributes groups regions columns)
    echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$out/load.txt"

    for type in ${MACWP_BENCH_TYPES:-default Release}; do
        if [ "$type" = Release ]; then dir=build-bench; else dir=build-bench-$type; fi
        configure "$dir" "$type"
        cmake --build "$dir" -j "$jobs" --target macwp_cli macwp_bench macwp_bench_convert macwp_bench_document \
            macwp_bench_reference macwp_bench_count macwp_bench_rounds
        built=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt")
        tag=$type
        echo "== [$type: CMAKE_BUILD_TYPE=$built] the filter against its floor and the host core's counting host, in process"
        "${pin[@]}" "$dir/bin/macwp_bench" --benchmark_repetitions=5 \
            --benchmark_report_aggregates_only=true \
            --benchmark_out="$out/suite-$tag.json" --benchmark_out_format=json |
            tee "$out/suite-$tag.txt"

        echo "== [$type] every format and the index against the reference, in process"
        "${pin[@]}" "$dir/bin/macwp_bench_convert" --benchmark_repetitions=3 \
            --benchmark_report_aggregates_only=true \
            --benchmark_out="$out/convert-$tag.json" --benchmark_out_format=json |
            tee "$out/convert-$tag.txt"

        echo "== [$type] the macwp command against the reference program, whole process ($rounds rounds, CPU time)"
        macwp=$dir/bin/macwp
        for corpus in "${corpora[@]}"; do
            doc=$out/$corpus-$mb.wp
            [ -f "$doc" ] || "$dir/bin/macwp_bench_document" "$corpus" "$mb" "$doc"
            echo "$corpus, $mb MB:"
            cmds=("$dir/bin/macwp_bench_reference" "$doc" :: "$dir/bin/macwp_bench_reference" --bytes "$doc" ::
                "$dir/bin/macwp_bench_count" "$doc")
            for format in text html events md docx odt pdf; do
                cmds+=(:: "$macwp" "$format" "$doc" -o /dev/null)
            done
            cmds+=(:: "$macwp" index "$doc" -o "$out/index-$tag.idx")
            "${pin[@]}" "$dir/bin/macwp_bench_rounds" --rounds "$rounds" --csv "$out/command-$tag-$corpus.csv" \
                "${cmds[@]}"
        done | tee "$out/command-$tag.txt"
        rm -f "$out/index-$tag.idx"
    done
    echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/load.txt"

    dir=build-bench
    cmake --build "$dir" -j "$jobs" --target macwp_cli macwp_bench_reference macwp_bench_batch macwp_bench_outputs
    macwp=$dir/bin/macwp
    doc10=$out/plain-10.wp
    doc100=$out/plain-100.wp
    para256=$out/paragraph-256.wp
    "$dir/bin/macwp_bench_document" plain 10 "$doc10"
    "$dir/bin/macwp_bench_document" plain 100 "$doc100"
    # One paragraph of 256 MB: words and spaces, no break.
    yes 'the filter reads a document of words and reports every character' | tr '\n' ' ' |
        head -c 256M >"$para256" || true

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
    copies="for i in \$(seq $top); do ${cpus[*]} $dir/bin/macwp_bench_reference $doc10 >/dev/null & done; wait"
    hyperfine --warmup 1 --runs 5 --export-csv "$out/decodes-at-once.csv" \
        "${cpus[*]} $dir/bin/macwp_bench_reference $doc10" "$copies" >"$out/decodes-at-once.txt" 2>&1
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
    rm -f "$doc10" "$doc100" "$para256" "$out"/*.idx "$out"/*-"$mb".wp
    ;;
*)
    echo "usage: scripts/bench.sh [full | smoke [BUILD_DIR]]" >&2
    exit 2
    ;;
esac

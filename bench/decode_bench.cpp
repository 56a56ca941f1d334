// The filter's speed, measured against its floor.
//
// Both come from the benchmarks' reference (reference_host.h), a host in C
// that shares no code with the host core: the library loaded by dlopen,
// each corpus read from a file through pread, every output routine a C
// function that adds one to a counter.  Each `decode/<corpus>` iteration
// runs, in turns, the reference's byte pass (the file read from its start
// in 2048-byte reads, one out-of-line call of the character routine per
// byte) and the reference's whole decode of the same file (alloc, local up,
// routines, open, section, reads to the end, local down, free).  "ratio" is
// byte pass time / decode time (1.0 is the floor itself), the median of the
// iterations' ratios; both are this thread's CPU time, so waits for the
// processor are left out, and a burst of load from elsewhere on a shared
// machine moves the median of the ratios less than it moves either time.
//
// `core/<corpus>` is a second row: the host core's counting host (the
// core's session with a receiver that only counts) against the reference's
// decode, in turns; its ratio is what the core's side of the calls costs.
//
// The resume benchmark puts back the state records taken at paragraphs 10
// and 100,000 of one document, in turns, and reads one paragraph from each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "corpus.h"
#include "counting_host.h"
#include "hostcore/document_source.h"
#include "side_by_side.h"
#include "support/memory_file.h"
#include "support/test_global_memory.h"

// Every operator new of the process is counted, so that a decode that
// allocates anything shows it.
namespace {
uint64_t heapAllocations = 0;
}  // namespace

void *operator new(std::size_t bytes) {
    ++heapAllocations;
    if (void *p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
}
// The counting operator new takes its memory from malloc, so free is the
// matching release; g++ 12 at -Os, inlining the two, still reports a
// mismatch (-Wmismatched-new-delete), for this pair alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace macwp::bench {

namespace {

using Clock = std::chrono::steady_clock;

size_t corpusBytes = 10u << 20;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The corpus must decode whole: to its end, with no format error and every
// region closed.  Decoded by the filter's objects linked in, over the unit
// tests' global memory, which counts the blocks the filter allocates.
bool CheckDecode(benchmark::State &state, Corpus corpus, int *filterBlocks) {
    test::MemoryFile file(CorpusBytes(corpus, corpusBytes));
    Counts counts;
    const int before = test::Allocations().allocations;
    DecodeDocument(file, counts);
    *filterBlocks = test::Allocations().allocations - before;
    if (counts.formatErrors != 0 || counts.regionEnds != counts.regionStarts + 1) {
        state.SkipWithError("the corpus does not decode cleanly");
        return false;
    }
    return true;
}

// The filter against its floor, both the reference's.
void BM_Decode(benchmark::State &state, Corpus corpus) {
    int filterBlocks = 0;
    if (!CheckDecode(state, corpus, &filterBlocks)) return;
    const RefFilter &filter = ReferenceFilter();
    RefFile &file = ReferenceFile(CorpusPath(corpus, corpusBytes));
    const double bytes = static_cast<double>(CorpusBytes(corpus, corpusBytes).size());

    double decodeTime = 0, floorTime = 0;
    uint64_t calls = 0, allocations = 0, iterations = 0;
    std::vector<double> ratios;
    ratios.reserve(1u << 16);
    for (auto _ : state) {
        double decodeSeconds = 0, floorSeconds = 0;
        // In turns, so that neither always runs on a warmer cache.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (iterations % 2 == 0)) {
                const double t0 = ThreadSeconds();
                benchmark::DoNotOptimize(RefBytePass(&file));
                floorSeconds = ThreadSeconds() - t0;
            } else {
                const uint64_t heapBefore = heapAllocations;
                const double t0 = ThreadSeconds();
                if (RefDecode(&filter, &file) != 0) {
                    state.SkipWithError("the filter had no memory for an instance");
                    return;
                }
                decodeSeconds = ThreadSeconds() - t0;
                allocations += heapAllocations - heapBefore;
                calls += RefTotalCalls();
            }
        }
        state.SetIterationTime(decodeSeconds);
        decodeTime += decodeSeconds;
        floorTime += floorSeconds;
        if (ratios.size() < ratios.capacity()) ratios.push_back(floorSeconds / decodeSeconds);
        ++iterations;
    }
    if (iterations == 0) return;
    const double n = static_cast<double>(iterations);
    state.SetBytesProcessed(static_cast<int64_t>(bytes * n));
    state.counters["MB/s"] = bytes * n / decodeTime / 1e6;
    state.counters["floor_MB/s"] = bytes * n / floorTime / 1e6;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["calls/s"] = static_cast<double>(calls) / decodeTime;
    state.counters["calls/byte"] = static_cast<double>(calls) / (bytes * n);
    state.counters["doc_MB"] = bytes / 1e6;
    state.counters["filter_blocks"] = filterBlocks;
    state.counters["heap_allocs"] = static_cast<double>(allocations) / n;
}

// The host core's counting host against the reference's decode.
void BM_Core(benchmark::State &state, Corpus corpus) {
    const RefFilter &filter = ReferenceFilter();
    const std::string &path = CorpusPath(corpus, corpusBytes);
    RefFile &file = ReferenceFile(path);
    hostcore::FileSource source(path);
    const double bytes = static_cast<double>(source.size());

    double coreTime = 0, referenceTime = 0;
    uint64_t allocations = 0, iterations = 0;
    std::vector<double> ratios;
    ratios.reserve(1u << 16);
    for (auto _ : state) {
        double coreSeconds = 0, referenceSeconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (iterations % 2 == 0)) {
                const double t0 = ThreadSeconds();
                if (RefDecode(&filter, &file) != 0) {
                    state.SkipWithError("the filter had no memory for an instance");
                    return;
                }
                referenceSeconds = ThreadSeconds() - t0;
            } else {
                Counts counts;
                const uint64_t heapBefore = heapAllocations;
                const double t0 = ThreadSeconds();
                DecodeDocument(LoadedFilter().entries(), source, counts);
                coreSeconds = ThreadSeconds() - t0;
                allocations += heapAllocations - heapBefore;
            }
        }
        state.SetIterationTime(coreSeconds);
        coreTime += coreSeconds;
        referenceTime += referenceSeconds;
        if (ratios.size() < ratios.capacity()) ratios.push_back(referenceSeconds / coreSeconds);
        ++iterations;
    }
    if (iterations == 0) return;
    const double n = static_cast<double>(iterations);
    state.SetBytesProcessed(static_cast<int64_t>(bytes * n));
    state.counters["MB/s"] = bytes * n / coreTime / 1e6;
    state.counters["reference_MB/s"] = bytes * n / referenceTime / 1e6;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["heap_allocs"] = static_cast<double>(allocations) / n;
}

constexpr int kNear = 10;
constexpr int kFar = 100000;

// Reads paragraph by paragraph and keeps the records at the stops after
// paragraphs kNear and kFar.
bool TakeRecords(test::MemoryFile &file, hostcore::StateRecord &near, hostcore::StateRecord &far) {
    Counts counts;
    counts.stopAtBreaks = true;
    CountingSession counting(file, counts);
    hostcore::DocumentSession &session = counting.session();
    bool found = false;
    for (int paragraph = 1; paragraph <= kFar; ++paragraph) {
        if (session.Read() != hostcore::ReadEnd::kStopped) break;
        if (paragraph == kNear || paragraph == kFar) {
            session.Tell();
            (paragraph == kNear ? near : far) = session.GetRecord();
            found = paragraph == kFar;
        }
    }
    return found;
}

void BM_Resume(benchmark::State &state) {
    // Enough paragraphs for the far record whatever --corpus_mb says.
    test::MemoryFile file(CorpusBytes(Corpus::kResume, 8u << 20));
    hostcore::StateRecord near, far;
    if (!TakeRecords(file, near, far)) {
        state.SkipWithError("the corpus has too few paragraphs");
        return;
    }

    Counts counts;
    counts.stopAtBreaks = true;
    CountingSession counting(file, counts);
    hostcore::DocumentSession &session = counting.session();
    double nearTime = 0, farTime = 0;
    uint64_t resumes = 0;
    file.clearLog();
    auto resume = [&](const hostcore::StateRecord &record) {
        auto t0 = Clock::now();
        session.SetRecord(record);
        session.Seek();
        session.Read();
        return Seconds(t0, Clock::now());
    };
    for (auto _ : state) {
        // Far and near in turns: every seek leaves the buffer.
        double a = resume(near);
        double b = resume(far);
        state.SetIterationTime(a + b);
        nearTime += a;
        farTime += b;
        resumes += 2;
    }
    const double perK = static_cast<double>(resumes) / 2;
    state.counters["k10_us"] = nearTime / perK * 1e6;
    state.counters["k100000_us"] = farTime / perK * 1e6;
    state.counters["ratio"] = farTime / nearTime;
    const double all = static_cast<double>(resumes);
    state.counters["file_reads/resume"] =
        static_cast<double>(file.count(test::FileCall::kRead)) / all;
    state.counters["file_seeks/resume"] =
        static_cast<double>(file.count(test::FileCall::kSeek)) / all;
}

}  // namespace

}  // namespace macwp::bench

int main(int argc, char **argv) {
    using namespace macwp::bench;
    // Our own flag first: --corpus_mb=N sets the size of the corpora.
    if (!TakeCorpusSizeFlag(argc, argv, corpusBytes, "macwp_bench")) return 2;

    for (const CorpusName &entry : kCorpusNames) {
        if (entry.corpus == Corpus::kResume) continue;
        benchmark::RegisterBenchmark(("decode/" + std::string(entry.name)).c_str(), &BM_Decode,
                                     entry.corpus)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const CorpusName &entry : kCorpusNames) {
        if (entry.corpus == Corpus::kResume) continue;
        benchmark::RegisterBenchmark(("core/" + std::string(entry.name)).c_str(), &BM_Core, entry.corpus)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("resume", &BM_Resume)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

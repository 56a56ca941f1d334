// Decode throughput, measured against the floor of the interface.
//
// Each decode benchmark takes one generated corpus (10 MB unless
// --corpus_mb says otherwise) and, in every iteration, runs the floor pass
// and a whole decode of the same bytes over the same HostFile, in turns.
// The iteration time is the decode's; the floor's is taken beside it, so
// that "ratio" (floor time / decode time, 1.0 is the floor itself) compares
// two measurements made in the same moments on the same machine.  Both are
// this thread's CPU time, so waits for the processor are left out, and the
// ratio is the median of the iterations' ratios, which a burst of load from
// elsewhere on a shared machine moves less than it moves either time.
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

// The time this thread has run: a pass that another process preempts on
// a busy machine is not charged for the time it waited.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const std::vector<uint8_t> &CorpusBytes(Corpus corpus, size_t bytes) {
    static std::map<std::pair<Corpus, size_t>, std::vector<uint8_t>> cache;
    auto key = std::make_pair(corpus, bytes);
    auto found = cache.find(key);
    if (found == cache.end()) found = cache.emplace(key, MakeCorpus(corpus, bytes)).first;
    return found->second;
}

// The corpus must decode whole: to its end, with no format error and every
// region closed.
bool CheckDecode(benchmark::State &state, test::MemoryFile &file) {
    Counts counts;
    DecodeDocument(file, counts);
    if (counts.formatErrors != 0 || counts.regionEnds != counts.regionStarts + 1) {
        state.SkipWithError("the corpus does not decode cleanly");
        return false;
    }
    return true;
}

void BM_Decode(benchmark::State &state, Corpus corpus) {
    test::MemoryFile file(CorpusBytes(corpus, corpusBytes));
    const double bytes = static_cast<double>(file.data.size());
    if (!CheckDecode(state, file)) return;
    // Room for every file call of a decode and of a floor pass, so that
    // the log allocates nothing while it is measured.
    file.calls.reserve(4 * file.calls.size() + 64);

    // The floor's session: its receiver counts what the trampoline hands on.
    Counts floorCounts;
    CountingSession floorSession(file, floorCounts);

    double decodeTime = 0, floorTime = 0;
    uint64_t calls = 0, floorCalls = 0, allocations = 0, iterations = 0;
    std::vector<double> ratios;
    ratios.reserve(1u << 16);
    int filterBlocks = 0;
    for (auto _ : state) {
        file.clearLog();  // keeps its capacity: the log allocates nothing
        Counts counts;
        floorCounts = Counts{};
        double decodeSeconds = 0, floorSeconds = 0;
        // In turns, so that neither always runs on a warmer cache.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (iterations % 2 == 0)) {
                double t0 = ThreadSeconds();
                benchmark::DoNotOptimize(FloorPass(file, floorSession.session()));
                floorSeconds = ThreadSeconds() - t0;
            } else {
                int allocsBefore = test::Allocations().allocations;
                uint64_t heapBefore = heapAllocations;
                double t0 = ThreadSeconds();
                DecodeDocument(file, counts);
                decodeSeconds = ThreadSeconds() - t0;
                allocations += heapAllocations - heapBefore;
                filterBlocks = test::Allocations().allocations - allocsBefore;
            }
        }
        state.SetIterationTime(decodeSeconds);
        decodeTime += decodeSeconds;
        floorTime += floorSeconds;
        if (ratios.size() < ratios.capacity()) ratios.push_back(floorSeconds / decodeSeconds);
        calls += counts.calls;
        floorCalls += floorCounts.calls;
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
    state.counters["floor_calls/byte"] = static_cast<double>(floorCalls) / (bytes * n);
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
    benchmark::RegisterBenchmark("resume", &BM_Resume)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

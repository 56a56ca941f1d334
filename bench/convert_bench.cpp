// The writers' throughput, measured against the filter alone.
//
// Each benchmark takes one generated corpus (10 MB unless --corpus_mb says
// otherwise) in memory and, in every iteration, decodes it twice over the
// same MemorySource, in turns: once with the counting receiver of the
// benchmarks' host (the filter alone: nothing but counts), and once as the
// macwp command does, into a writer whose output is drained piece by piece
// into a sink that only counts the bytes (`text`, `html`, `events`), or
// into the paragraph index, hashed and written the same way (`index`).
// "ratio" is the counting decode's time over the conversion's (1.0 means
// the writer costs nothing), the median of the iterations' ratios; both are
// this thread's CPU time, so that waits for the processor on a shared
// machine are left out.  The command itself, process start, file reads and
// writes included, is timed by scripts/bench.sh with hyperfine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "model/decode_document.h"
#include "corpus.h"
#include "counting_host.h"
#include "hostcore/document_source.h"
#include "writers/format_table.h"
#include "features/index/index.h"

namespace macwp::bench {

namespace {

size_t corpusBytes = 10u << 20;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const std::vector<uint8_t> &CorpusBytes(Corpus corpus) {
    static std::map<Corpus, std::vector<uint8_t>> cache;
    auto found = cache.find(corpus);
    if (found == cache.end()) found = cache.emplace(corpus, MakeCorpus(corpus, corpusBytes)).first;
    return found->second;
}

enum class Job { kText, kHtml, kEvents, kIndex };

struct JobName {
    Job job;
    const char *name;
};
constexpr JobName kJobs[] = {
    {Job::kText, "text"}, {Job::kHtml, "html"}, {Job::kEvents, "events"}, {Job::kIndex, "index"}};

// The filter alone: the counting receiver, to the end of the data.
uint64_t CountingDecode(hostcore::MemorySource &source) {
    Counts counts;
    CountingReceiver receiver(counts);
    hostcore::DocumentSession session(LinkedFilter(), source, receiver);
    session.Open();
    session.Section();
    while (session.Read() != hostcore::ReadEnd::kEnd) {
    }
    return counts.calls;
}

// As the command converts: the output's bytes.
uint64_t Convert(Job job, hostcore::MemorySource &source) {
    uint64_t bytes = 0;
    auto sink = [&](std::string_view piece) { bytes += piece.size(); };
    if (job == Job::kIndex) {
        writers::BuildIndex(LinkedFilter(), source, 16, sink);
        return bytes;
    }
    const writers::FormatRow *format = writers::FindFormat(job == Job::kText   ? "text"
                                                           : job == Job::kHtml ? "html"
                                                                               : "events");
    std::unique_ptr<writers::DocumentWriter> writer = format->make({.title = "bench.wp"});
    writers::DecodeDocument(LinkedFilter(), source, writer.get(), {}, sink);
    return bytes;
}

void BM_Convert(benchmark::State &state, Job job, Corpus corpus) {
    const std::vector<uint8_t> &bytes = CorpusBytes(corpus);
    hostcore::MemorySource source(std::span<const uint8_t>(bytes), "bench.wp");
    const double size = static_cast<double>(bytes.size());
    double convertTime = 0, countTime = 0;
    uint64_t iterations = 0, outBytes = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        double convertSeconds = 0, countSeconds = 0;
        // In turns, so that neither always runs on a warmer cache.
        for (int turn = 0; turn < 2; ++turn) {
            const double t0 = ThreadSeconds();
            if ((turn == 0) == (iterations % 2 == 0)) {
                benchmark::DoNotOptimize(CountingDecode(source));
                countSeconds = ThreadSeconds() - t0;
            } else {
                outBytes = Convert(job, source);
                convertSeconds = ThreadSeconds() - t0;
            }
        }
        state.SetIterationTime(convertSeconds);
        convertTime += convertSeconds;
        countTime += countSeconds;
        ratios.push_back(countSeconds / convertSeconds);
        ++iterations;
    }
    if (iterations == 0) return;
    const double n = static_cast<double>(iterations);
    state.SetBytesProcessed(static_cast<int64_t>(size * n));
    state.counters["MB/s"] = size * n / convertTime / 1e6;
    state.counters["filter_MB/s"] = size * n / countTime / 1e6;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["out/in"] = static_cast<double>(outBytes) / size;
    state.counters["doc_MB"] = size / 1e6;
}

}  // namespace

}  // namespace macwp::bench

int main(int argc, char **argv) {
    using namespace macwp::bench;
    // Our own flag first: --corpus_mb=N sets the size of the corpora.
    if (!TakeCorpusSizeFlag(argc, argv, corpusBytes, "macwp_bench_convert")) return 2;

    for (const JobName &job : kJobs) {
        for (const CorpusName &entry : kCorpusNames) {
            if (entry.corpus == Corpus::kResume) continue;
            benchmark::RegisterBenchmark((std::string(job.name) + "/" + std::string(entry.name)).c_str(),
                                         &BM_Convert, job.job, entry.corpus)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

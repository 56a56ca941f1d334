// The writers' throughput, measured against the benchmarks' reference.
//
// Each benchmark takes one generated corpus (10 MB unless --corpus_mb says
// otherwise) as a file and, in every iteration, decodes it twice, in turns:
// once by the reference (reference_host.h: a host in C that shares no code
// with the host core, every routine a counter), and once as the macwp
// command does, over the same library and a FileSource of the same file,
// into a writer whose output is drained piece by piece into a sink that
// only counts the bytes (every format of the format table), or
// into the paragraph index, hashed and written the same way (`index`).
// The corpus of one long paragraph is converted at the corpus's size and at
// a quarter of it (`paragraph-quarter`): the same MB/s at both is work
// linear in a paragraph's length.
// "ratio" is the reference's time over the conversion's (1.0 means the host
// costs nothing above the trivial host), the median of the iterations'
// ratios; both are this thread's CPU time, so that waits for the processor
// on a shared machine are left out.  The command itself, process start,
// file reads and writes included, is measured by scripts/bench.sh against
// the reference program on the same file.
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
#include "side_by_side.h"
#include "hostcore/document_source.h"
#include "writers/format_table.h"
#include "features/index/index.h"

namespace macwp::bench {

namespace {

size_t corpusBytes = 10u << 20;

// As the command converts into `format` (null: the index): the output's
// bytes.
uint64_t Convert(const writers::FormatRow *format, hostcore::FileSource &source) {
    uint64_t bytes = 0;
    auto sink = [&](std::string_view piece) { bytes += piece.size(); };
    if (format == nullptr) {
        writers::BuildIndex(LoadedFilter().entries(), source, 16, sink);
        return bytes;
    }
    std::unique_ptr<writers::DocumentWriter> writer = format->make({.title = "bench.wp"});
    writers::DecodeDocument(LoadedFilter().entries(), source, writer.get(), {}, sink);
    return bytes;
}

void BM_Convert(benchmark::State &state, const writers::FormatRow *format, Corpus corpus, size_t corpusSize) {
    const RefFilter &filter = ReferenceFilter();
    const std::string &path = CorpusPath(corpus, corpusSize);
    RefFile &file = ReferenceFile(path);
    hostcore::FileSource source(path);
    const double size = static_cast<double>(source.size());
    double convertTime = 0, countTime = 0;
    uint64_t iterations = 0, outBytes = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        double convertSeconds = 0, countSeconds = 0;
        // In turns, so that neither always runs on a warmer cache.
        for (int turn = 0; turn < 2; ++turn) {
            const double t0 = ThreadSeconds();
            if ((turn == 0) == (iterations % 2 == 0)) {
                if (RefDecode(&filter, &file) != 0) {
                    state.SkipWithError("the filter had no memory for an instance");
                    return;
                }
                countSeconds = ThreadSeconds() - t0;
            } else {
                outBytes = Convert(format, source);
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
    state.counters["reference_MB/s"] = size * n / countTime / 1e6;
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

    // Every format of the table, then the index.
    std::vector<const macwp::writers::FormatRow *> jobs;
    for (const macwp::writers::FormatRow &format : macwp::writers::Formats()) jobs.push_back(&format);
    jobs.push_back(nullptr);
    for (const macwp::writers::FormatRow *job : jobs) {
        const std::string name = job != nullptr ? std::string(job->name) : "index";
        for (const CorpusName &entry : kCorpusNames) {
            if (entry.corpus == Corpus::kResume) continue;
            benchmark::RegisterBenchmark((name + "/" + std::string(entry.name)).c_str(), &BM_Convert, job,
                                         entry.corpus, corpusBytes)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            if (entry.corpus == Corpus::kParagraph)
                benchmark::RegisterBenchmark((name + "/paragraph-quarter").c_str(), &BM_Convert, job, entry.corpus,
                                             corpusBytes / 4)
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

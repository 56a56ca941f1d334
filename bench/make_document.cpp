// Writes one generated corpus to a file, for measuring the macwp command:
//
//   macwp_bench_document plain 100 /tmp/plain-100.wp
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corpus.h"

int main(int argc, char **argv) {
    using namespace macwp::bench;
    // A wrong argument count leaves mb at 0, and atof gives 0 for text that is no number, so both
    // end in the usage message.
    Corpus corpus{};
    double mb = argc == 4 ? std::atof(argv[2]) : 0;
    if (argc != 4 || !FindCorpus(argv[1], &corpus) || mb <= 0) {
        std::string names;
        for (const CorpusName &entry : kCorpusNames) {
            names += names.empty() ? "" : ", ";
            names += entry.name;
        }
        std::fprintf(stderr, "usage: macwp_bench_document CORPUS MEGABYTES PATH\n"
                             "CORPUS is one of: %s\n", names.c_str());
        return 2;
    }
    // The unit is 1u << 20 bytes: 0.5 asks MakeCorpus for 524288 bytes.
    std::vector<uint8_t> bytes = MakeCorpus(corpus, static_cast<size_t>(mb * (1u << 20)));
    std::FILE *out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes before `&& ok` so that the stream is closed even after a short write; it also
    // reports bytes that fail only when flushed.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}

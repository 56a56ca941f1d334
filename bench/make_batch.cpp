// Writes a folder of small documents for timing `macwp convert -j N`:
//
//   macwp_bench_batch CORPUS COUNT DIR
//
// Document i is the first 4 KB + (i mod 8) x 4 KB of the corpus (whole
// paragraphs), so the folder holds COUNT documents of 4 to 32 KB.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corpus.h"

int main(int argc, char **argv) {
    using namespace macwp::bench;
    Corpus corpus{};
    long count = argc == 4 ? std::atol(argv[2]) : 0;
    if (argc != 4 || !FindCorpus(argv[1], &corpus) || count <= 0) {
        std::fprintf(stderr, "usage: macwp_bench_batch CORPUS COUNT DIR\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> sizes;
    for (size_t k = 1; k <= 8; ++k) sizes.push_back(MakeCorpus(corpus, k * 4096));
    for (long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/doc-%05ld.wp", i);
        const std::string path = std::string(argv[3]) + name;
        const std::vector<uint8_t> &bytes = sizes[static_cast<size_t>(i % 8)];
        std::FILE *out = std::fopen(path.c_str(), "wb");
        bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (out != nullptr) ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}

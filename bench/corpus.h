// The generated documents the benchmarks decode.  Each corpus is built with
// the test document builder from a fixed seed, so every run decodes the
// same bytes, and grows in whole paragraphs until it reaches the size asked
// for.
#ifndef MACWP_BENCH_CORPUS_H
#define MACWP_BENCH_CORPUS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace macwp::bench {

enum class Corpus {
    kPlain,       // words, spaces and paragraph breaks
    kAttributes,  // text with dense attribute, font and size changes
    kGroups,      // fixed, length-prefixed, scanned and tab groups
    kRegions,     // headers, footers and notes between paragraphs
    kColumns,     // column definitions and every column step
    kResume,      // short formatted paragraphs, more than 100,000 of them
    kParagraph,   // one paragraph: "a." over and over, then words with attribute changes and tabs
};

struct CorpusName {
    Corpus corpus;
    std::string_view name;
};

inline constexpr CorpusName kCorpusNames[] = {
    {Corpus::kPlain, "plain"},     {Corpus::kAttributes, "attributes"},
    {Corpus::kGroups, "groups"},   {Corpus::kRegions, "regions"},
    {Corpus::kColumns, "columns"}, {Corpus::kResume, "resume"},
    {Corpus::kParagraph, "paragraph"},
};

// The corpus's bytes, at least `bytes` long (a few hundred bytes more, as it
// ends on a whole paragraph).
std::vector<uint8_t> MakeCorpus(Corpus corpus, size_t bytes);

// The corpus of that name; false if there is none.
bool FindCorpus(std::string_view name, Corpus *out);

// Takes the benchmarks' own flag --corpus_mb=N out of the command line
// (leaving Google Benchmark's), setting `bytes`; false, with a message
// naming `program`, when its size is not positive.
bool TakeCorpusSizeFlag(int &argc, char **argv, size_t &bytes, const char *program);

}  // namespace macwp::bench

#endif

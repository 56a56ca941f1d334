// The reference for the macwp command's figures: one document decoded by
// the filter alone, with routines that only count, as the command's own
// process would decode it (the filter loaded at run time from beside the
// program or by --filter, the file read through FileSource, the core's
// session and trampolines), and nothing written.
//
//   macwp_bench_count [--filter PATH] DOC
//
// It prints what it counted, so that a run can be checked against the
// command's.  scripts/bench.sh times it beside `macwp text|html|events|index`
// on the same file.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "hostcore/document_session.h"
#include "hostcore/document_source.h"
#include "hostcore/filter_library.h"

namespace {

using namespace macwp::hostcore;

class CountOnly final : public CallReceiver {
public:
    uint64_t calls = 0, chars = 0, breaks = 0, formatErrors = 0;
    void OnText(std::string_view bytes) override {
        calls += bytes.size();
        chars += bytes.size();
    }
    uint32_t OnCall(const FilterCall &call) override {
        ++calls;
        if (call.routine == KF_RTN_CHAR) ++chars;
        if (call.routine == KF_RTN_BREAK) ++breaks;
        if (call.routine == KF_RTN_FORMAT_ERROR) ++formatErrors;
        return 0;
    }
};

}  // namespace

int main(int argc, char **argv) {
    std::string filterPath, doc;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc) {
            filterPath = argv[++i];
        } else if (doc.empty()) {
            doc = argv[i];
        } else {
            doc.clear();
            break;
        }
    }
    if (doc.empty()) {
        std::fprintf(stderr, "usage: macwp_bench_count [--filter PATH] DOC\n");
        return 2;
    }
    try {
        FilterLibrary filter(filterPath.empty() ? FilterLibrary::Find(FilterLibrary::ProgramDir()) : filterPath);
        FileSource source(doc);
        CountOnly counts;
        DocumentSession session(filter.entries(), source, counts);
        session.Open();
        session.Section();
        while (session.Read() != ReadEnd::kEnd) {
        }
        std::printf("bytes %llu calls %llu chars %llu breaks %llu format_errors %llu\n",
                    static_cast<unsigned long long>(source.size()), static_cast<unsigned long long>(counts.calls),
                    static_cast<unsigned long long>(counts.chars), static_cast<unsigned long long>(counts.breaks),
                    static_cast<unsigned long long>(counts.formatErrors));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "macwp_bench_count: %s\n", e.what());
        return 2;
    }
    return 0;
}

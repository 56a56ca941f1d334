// What a batch's outputs cost without a decode: each document of a folder
// read whole and its bytes written, as the batch writes an output (a new
// file put in place whole), into a fresh output folder, by THREADS threads
// that each take the next document:
//
//   macwp_bench_outputs THREADS DIR OUTDIR
//
// Timed against itself with one thread, it gives what the machine and its
// file system allow `macwp convert -j N` at most for the same outputs.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hostcore/document_source.h"
#include "features/output/output_file.h"

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    const long threads = argc == 4 ? std::atol(argv[1]) : 0;
    if (threads <= 0) {
        std::fprintf(stderr, "usage: macwp_bench_outputs THREADS DIR OUTDIR\n");
        return 2;
    }
    std::vector<std::string> inputs, outputs;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(argv[2], ec)) {
        inputs.push_back(e.path().string());
        outputs.push_back((fs::path(argv[3]) / e.path().filename().replace_extension(".txt")).string());
    }
    if (ec || !fs::create_directories(argv[3], ec)) {
        std::fprintf(stderr, "macwp_bench_outputs: %s or %s: cannot be used\n", argv[2], argv[3]);
        return 1;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        std::vector<uint8_t> bytes;
        for (size_t i; (i = next.fetch_add(1)) < inputs.size();) {
            try {
                macwp::hostcore::FileSource file(inputs[i]);
                bytes.resize(static_cast<size_t>(file.size()));
                const size_t got = file.Peek(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
                macwp::writers::OutputFile out(outputs[i], macwp::writers::Existing::kNew);
                out.Write(std::string_view(reinterpret_cast<const char *>(bytes.data()), got));
                out.Commit();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "macwp_bench_outputs: %s\n", e.what());
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (long t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();
    return failed ? 1 : 0;
}

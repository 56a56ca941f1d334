// Corpus files, the loaded library and the thread's time.
#include "side_by_side.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>

namespace macwp::bench {

namespace {

// Removes its file when the program ends.
struct TemporaryFile {
    // Empty means no file was made, and the destructor then removes nothing.
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

// The reference stays valid as other corpora are added, since a std::map never moves its elements.
// The lookup takes no lock, so calls must not overlap; the same goes for CorpusPath and
// ReferenceFile.
const std::vector<uint8_t> &CorpusBytes(Corpus corpus, size_t bytes) {
    static std::map<std::pair<Corpus, size_t>, std::vector<uint8_t>> cache;
    auto key = std::make_pair(corpus, bytes);
    auto found = cache.find(key);
    if (found == cache.end()) found = cache.emplace(key, MakeCorpus(corpus, bytes)).first;
    return found->second;
}

const std::string &CorpusPath(Corpus corpus, size_t bytes) {
    static std::map<std::pair<Corpus, size_t>, TemporaryFile> files;
    auto key = std::make_pair(corpus, bytes);
    auto found = files.find(key);
    if (found != files.end()) return found->second.path;
    const char *dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/macwp-bench-XXXXXX";
    // mkstemp replaces the six X characters in place, so from here on path is the real name.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("cannot make a file for the corpus in " + path);
    // Built inside the map, not copied in: a copy's destructor would unlink the file while it is
    // still in use.
    TemporaryFile &file = files[key];
    file.path = path;
    const std::vector<uint8_t> &data = CorpusBytes(corpus, bytes);
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write the corpus to " + path);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return file.path;
}

const hostcore::FilterLibrary &LoadedFilter() {
    static const hostcore::FilterLibrary library(hostcore::FilterLibrary::Find(hostcore::FilterLibrary::ProgramDir()));
    return library;
}

const RefFilter &ReferenceFilter() {
    // Runs once, at the first call; a throw leaves the static unset, so the next call tries again.
    static const RefFilter filter = [] {
        RefFilter f{};
        char error[4200];
        if (RefLoadFilter(LoadedFilter().path().c_str(), &f, error, sizeof error) != 0)
            throw std::runtime_error(error);
        // Both hosts call the library's code, not a copy linked into this
        // program.
        Dl_info ref{}, core{};
        // dlopen of a file already loaded returns the same mapping, so both hosts should see one
        // base address and one streamRead.
        if (dladdr(reinterpret_cast<void *>(f.streamRead), &ref) == 0 ||
            dladdr(reinterpret_cast<void *>(LoadedFilter().entries().streamRead), &core) == 0 ||
            ref.dli_fbase != core.dli_fbase || f.streamRead != LoadedFilter().entries().streamRead)
            throw std::runtime_error("the reference and the host core do not call the same library");
        return f;
    }();
    return filter;
}

RefFile &ReferenceFile(const std::string &path) {
    // Callers with the same path share one RefFile and thus one position, which each pass resets.
    static std::map<std::string, std::unique_ptr<RefFile>> files;
    std::unique_ptr<RefFile> &file = files[path];
    if (!file) {
        file = std::make_unique<RefFile>();
        if (RefOpenFile(file.get(), path.c_str()) != 0) throw std::runtime_error("cannot open " + path);
    }
    return *file;
}

// Only differences taken on the same thread mean anything: readings of 2.25 and 2.5 are 0.25 s of
// CPU time.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace macwp::bench

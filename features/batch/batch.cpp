// The batch: a job list made from names, then workers that each take the
// next job and do its looks at the disk, its decode and its output.
//
// The list is whole before anything is written, so that every refusal that
// needs all of it (an output that would be an input, or another input's
// output) is made first.  Making it costs a folder's listing, not a look at
// each file: the listing gives each entry's type (a look is needed only for
// a link, or where the listing gives no type), each output folder is listed
// once to see which outputs are there already, and paths are put together
// as text.  The workers look at the rest: an input as they open it, an
// output that is there already (or that the listing could not tell about),
// and where an output that is a link leads.
#include "features/batch/batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#if !defined(_WIN32)
#include <dirent.h>
#include <sys/stat.h>
#endif

#include "model/decode_document.h"
#include "hostcore/document_source.h"
#include "hostcore/errors.h"
#include "features/identify/identify.h"
#include "features/batch/document_job.h"
#include "features/hashing/sha256.h"
#include "features/manifest/manifest.h"
#include "features/output/output_file.h"
#include "hostcore/paths.h"

namespace macwp::writers {
namespace fs = std::filesystem;
using hostcore::PathFromUtf8;
using hostcore::PathToUtf8;

std::string CountOf(size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

using NativePath = fs::path::string_type;

// The largest document a worker reads whole (into a buffer it keeps).
constexpr uint64_t kReadWhole = 1 << 20;

std::string NativeToUtf8(const NativePath &p) {
#if defined(_WIN32)
    return PathToUtf8(fs::path(p));
#else
    return p;  // a POSIX path's text is its bytes
#endif
}

bool IsSeparator(fs::path::value_type c) { return c == '/' || c == fs::path::preferred_separator; }

// What `folder / NAME` puts before NAME: the folder's text and, where
// needed, a separator.
NativePath PrefixOf(const fs::path &folder) {
    NativePath joined = (folder / "x").native();
    joined.pop_back();
    return joined;
}

struct Job {
    std::string input;
    NativePath output;
    std::string problem;     // set when the job cannot even start
    std::string relative;    // the input below the folder it was found in; a named file's name
    size_t folder = 0;       // its output folder, in BatchPlan::folders
    size_t name = 0;         // where the output's file name starts in `output`
    bool identify = false;   // with `all`: taken only if identify takes it for a document
    bool dropped = false;    // with `all`: identify did not take it (looked at while the list was made)
    // What the listing of its output folder shows at the output's name.
    enum { kUnlisted, kAbsent, kPresent } listed = kUnlisted;  // kPresent: a file, folder or pipe, no link
};

// An output folder, made by the first job that writes into it.
struct OutputFolder {
    fs::path path;
    NativePath resolved;     // with a separator at its end
    std::atomic<bool> made{false};
};

// The job list and what the workers check against, unchanged once the
// workers start.
struct BatchPlan {
    std::vector<Job> jobs;
    std::deque<OutputFolder> folders;
    std::unordered_set<NativePath> inputs;           // every input resolved, refused ones too
    std::unordered_map<NativePath, size_t> outputs;  // each resolved output name, and the job it is for
};

std::string Lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A path made absolute and free of links and "..", as far as it exists.
fs::path Resolved(const fs::path &p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? p.lexically_normal() : r;
}

// The file a link leads to, as OutputFile finds it (whether or not it is
// there), resolved.
fs::path LinkTarget(fs::path p) {
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = (target.is_absolute() ? target : p.parent_path() / target).lexically_normal();
    }
    fs::path name = p.filename();
    return Resolved(p.parent_path()) / name;
}

// Resolved() for many paths in few folders: a path whose last part is no
// link resolves as its folder does, and each folder is resolved once.
class Resolver {
public:
    fs::path operator()(const fs::path &p) {
        std::error_code ec;
        fs::path full = fs::absolute(p, ec);
        if (ec) return Resolved(p);
        fs::path name = full.filename();
        if (name.empty() || name == "." || name == ".." || fs::is_symlink(fs::symlink_status(full, ec)))
            return Resolved(full);
        return Folder(full.parent_path()) / name;
    }
    const fs::path &Folder(const fs::path &folder) {
        auto found = folders_.find(folder.native());
        if (found == folders_.end()) found = folders_.emplace(folder.native(), Resolved(folder)).first;
        return found->second;
    }

private:
    std::unordered_map<NativePath, fs::path> folders_;
};

bool Within(const fs::path &p, const fs::path &folder) {
    auto [a, b] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
    return a == folder.end() || (std::next(a) == folder.end() && a->empty());
}

// Paths below one folder in the order their parts compare ("a/b" before
// "a-b"): as text with the separator before every other character.
bool PathBefore(const NativePath &a, const NativePath &b, size_t from) {
    using Unsigned = std::make_unsigned_t<fs::path::value_type>;
    auto key = [](fs::path::value_type c) { return IsSeparator(c) ? Unsigned(0) : static_cast<Unsigned>(c); };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = from; i < n; ++i) {
        i = static_cast<size_t>(std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(i), a.begin() + static_cast<std::ptrdiff_t>(n),
                                              b.begin() + static_cast<std::ptrdiff_t>(i)).first - a.begin());
        if (i == n) break;
        Unsigned x = key(a[i]), y = key(b[i]);
        if (x != y) return x < y;  // else two spellings of the separator
    }
    return a.size() < b.size();
}

// With `all`, a folder's file is taken when identify takes it for a
// document (or probably one): Mac files often have no extension.  `note`
// says why one is passed over.
bool IsDocument(const hostcore::FilterEntries &filter, const std::string &path, std::string &note) {
    try {
        hostcore::FileSource source(path);
        Identification id = Identify(filter, source);
        if (id.verdict == Verdict::kDocument || id.verdict == Verdict::kProbablyDocument) return true;
        note = "macwp: " + path + ": " + std::string(VerdictName(id.verdict)) + " (" + id.reason + "): passed over";
    } catch (const std::exception &e) {
        note = "macwp: " + path + ": " + e.what() + ": passed over";
    }
    return false;
}

std::string OverwritesAnInput(const Job &j) {
    return "its output " + NativeToUtf8(j.output) +
           " would overwrite an input; choose an output folder (-o) outside the inputs";
}

std::string AlsoTheOutputOf(const Job &j, const std::string &other) {
    return "its output " + NativeToUtf8(j.output) + " is also the output of " + other +
           "; convert the two into different output folders (-o) or rename one";
}

// What a folder's listing says an entry is.
enum class EntryType { kFile, kFolder, kLink, kOther };

// Lists `dir` and, depth first, the folders below it that `visit` takes:
// visit(path, type) for each entry (the path spelt as `prefix`, which is
// PrefixOf(dir), then the names), true for a folder to be listed too.  The
// type comes from the listing; only where it gives none is the entry
// looked at.  A folder below `dir` that cannot be read is passed over with
// a note; false, with `ec`, when `dir` itself cannot be read.
template <typename Visit>
bool Walk(const fs::path &dir, const NativePath &prefix, Visit &&visit, std::vector<std::string> &notes,
          std::error_code &ec) {
#if defined(_WIN32)
    (void)prefix;  // the walk spells the paths so itself
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) {
            notes.push_back("macwp: " + PathToUtf8(dir) + ": cannot be read below: " + ec.message() + ": passed over");
            ec.clear();
            break;
        }
        std::error_code e2;
        EntryType type = it->is_symlink(e2)        ? EntryType::kLink
                         : it->is_directory(e2)    ? EntryType::kFolder
                         : it->is_regular_file(e2) ? EntryType::kFile
                                                   : EntryType::kOther;
        if (!visit(it->path().native(), type) && type == EntryType::kFolder) it.disable_recursion_pending();
    }
    return true;
#else
    std::vector<NativePath> folders{prefix};
    for (bool first = true; !folders.empty(); first = false) {
        NativePath folder = std::move(folders.back());
        folders.pop_back();
        DIR *listing = ::opendir(first ? dir.c_str() : folder.c_str());
        if (listing == nullptr) {
            if (first) {
                ec.assign(errno, std::generic_category());
                return false;
            }
            folder.pop_back();  // the separator
            notes.push_back("macwp: " + folder + ": cannot be read: " + std::strerror(errno) + ": passed over");
            continue;
        }
        const size_t base = folder.size();
        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(listing);
            if (entry == nullptr) break;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            folder.resize(base);
            folder.append(name);
            EntryType type = EntryType::kOther;
            switch (entry->d_type) {
                case DT_REG: type = EntryType::kFile; break;
                case DT_DIR: type = EntryType::kFolder; break;
                case DT_LNK: type = EntryType::kLink; break;
                case DT_UNKNOWN: {
                    struct stat st {};
                    if (::lstat(folder.c_str(), &st) != 0) break;
                    type = S_ISREG(st.st_mode)   ? EntryType::kFile
                           : S_ISDIR(st.st_mode) ? EntryType::kFolder
                           : S_ISLNK(st.st_mode) ? EntryType::kLink
                                                 : EntryType::kOther;
                    break;
                }
                default: break;
            }
            if (visit(folder, type) && type == EntryType::kFolder) folders.push_back(folder + '/');
        }
        if (errno != 0) {
            folder.resize(base - 1);
            notes.push_back("macwp: " + folder + ": cannot be read: " + std::strerror(errno) + ": passed over");
        }
        ::closedir(listing);
    }
    return true;
#endif
}

class Collector {
public:
    Collector(const hostcore::FilterEntries &filter, const BatchOptions &options)
        : filter_(filter),
          options_(options),
          outDir_(Resolved(PathFromUtf8(options.outputDir))),
          outPrefix_(PrefixOf(PathFromUtf8(options.outputDir))) {
        ext_ = PathFromUtf8(options.format->extension);
        for (std::string e : options.extensions) {
            if (!e.empty() && e[0] != '.') e = "." + e;
            wanted_.insert(Lower(e));
        }
        if (wanted_.empty()) wanted_.insert(".wp");
    }

    BatchPlan Collect(const std::vector<std::string> &inputs, std::vector<std::string> &notes) {
        for (const std::string &input : inputs) {
            fs::path p = PathFromUtf8(input);
            std::error_code ec;
            fs::file_status st = fs::status(p, ec);
            if (fs::is_directory(st) && Within(resolve_(p), outDir_)) {
                Refuse(input, "is the output folder or lies in it: nothing is taken from it; "
                              "choose an output folder (-o) outside the inputs");
            } else if (fs::is_directory(st)) {
                Folder(input, p, notes);
            } else if (!fs::exists(st)) {
                Refuse(input, "no such file");
            } else if (!fs::is_regular_file(st)) {
                Refuse(input, "not a regular file (a pipe or a device): passed over");
            } else {
                fs::path resolved = resolve_(p);
                if (Within(resolved, outDir_)) {
                    Refuse(input, "lies in the output folder: passed over");
                } else {
                    fs::path name = p.filename();
                    name.replace_extension(ext_);
                    Add(input, resolved.native(), NativePath(), name.native(), false);
                    plan_.jobs.back().relative = PathToUtf8(p.filename());
                }
            }
        }
        // An output that is an input, or another input's output.  An output
        // that is a link is followed by the worker, which looks at it anyway.
        plan_.outputs.reserve(plan_.jobs.size());
        for (size_t i = 0; i < plan_.jobs.size(); ++i) {
            Job &j = plan_.jobs[i];
            if (!j.problem.empty()) continue;
            NativePath out = plan_.folders[j.folder].resolved;
            out.append(j.output, j.name);
            if (plan_.inputs.count(out) != 0) {
                if (Taken(j, notes)) j.problem = OverwritesAnInput(j);
                continue;
            }
            auto [it, fresh] = plan_.outputs.emplace(std::move(out), i);
            if (fresh) continue;
            // With `all`, only documents take part: the two are identified
            // now, in the order of the list, and the first document keeps
            // the output.
            Job &first = plan_.jobs[it->second];
            if (!Taken(first, notes)) {
                it->second = i;
                if (!Taken(j, notes)) plan_.outputs.erase(it);
                continue;
            }
            if (Taken(j, notes)) j.problem = AlsoTheOutputOf(j, first.input);
        }
        ListOutputFolders();
        return std::move(plan_);
    }

private:
    void Refuse(const std::string &input, std::string problem) {
        plan_.inputs.insert(resolve_(PathFromUtf8(input)).native());
        Job job;
        job.input = input;
        job.relative = PathToUtf8(PathFromUtf8(input).filename());
        job.problem = std::move(problem);
        plan_.jobs.push_back(std::move(job));
    }

    // A job: its input, resolved; the folder below the output folder its
    // output goes to ("" or ending in a separator); the output's name.
    void Add(std::string input, NativePath resolved, const NativePath &below, const NativePath &name, bool identify) {
        plan_.inputs.insert(std::move(resolved));
        if (below != lastBelow_ || plan_.folders.empty()) {
            auto [it, fresh] = folderIndex_.emplace(below, plan_.folders.size());
            if (fresh) {
                OutputFolder &f = plan_.folders.emplace_back();
                f.path = fs::path(outPrefix_ + below).parent_path();
                if (below.empty()) f.path = PathFromUtf8(options_.outputDir);
                f.resolved = PrefixOf(resolve_.Folder(fs::absolute(f.path)));
            }
            lastBelow_ = below;
            lastFolder_ = it->second;
        }
        Job job;
        job.input = std::move(input);
        job.output.reserve(outPrefix_.size() + below.size() + name.size());
        job.output.append(outPrefix_).append(below);
        job.name = job.output.size();
        job.output.append(name);
        job.folder = lastFolder_;
        job.identify = identify;
        plan_.jobs.push_back(std::move(job));
    }

    // Which outputs are there already, from one listing of each output
    // folder; where a folder cannot be listed, the worker looks.
    void ListOutputFolders() {
        std::vector<std::unordered_map<NativePath, bool>> present(plan_.folders.size());  // name: a link?
        std::vector<bool> listed(plan_.folders.size());
        for (size_t f = 0; f < plan_.folders.size(); ++f) {
            std::error_code ec;
            fs::directory_iterator it(plan_.folders[f].path, ec), end;
            if (ec) {
                listed[f] = ec == std::errc::no_such_file_or_directory;
                continue;
            }
            for (; it != end; it.increment(ec)) {
                if (ec) break;
                std::error_code e2;
                present[f].emplace(it->path().filename().native(), it->is_symlink(e2) || e2);
            }
            listed[f] = !ec;
        }
        for (Job &j : plan_.jobs) {
            if (!j.problem.empty() || !listed[j.folder]) continue;
            auto found = present[j.folder].find(j.output.substr(j.name));
            j.listed = found == present[j.folder].end() ? Job::kAbsent : found->second ? Job::kUnlisted : Job::kPresent;
        }
    }

    // Whether a job is still in the list once identified (with `all`).
    bool Taken(Job &j, std::vector<std::string> &notes) {
        if (j.identify) {
            j.identify = false;
            std::string note;
            j.dropped = !IsDocument(filter_, j.input, note);
            if (j.dropped) notes.push_back(note);
        }
        return !j.dropped;
    }

    // A folder's documents, in the order of their paths.  The walk follows
    // no link into a folder, so an entry that is no link resolves as its
    // folder does.
    void Folder(const std::string &input, const fs::path &dir, std::vector<std::string> &notes) {
        std::error_code ec;
        const fs::path resolvedDir = resolve_(dir);
        const NativePath resolvedPrefix = PrefixOf(resolvedDir);
        const NativePath dirPrefix = PrefixOf(dir);
        // Only where the output folder lies below this one can an entry lie in it.
        const bool outBelow = Within(outDir_, resolvedDir);
        struct Found {
            NativePath path;  // as the walk gives it, starting with dirPrefix
            bool link;
        };
        std::vector<Found> found;
        const size_t from = dirPrefix.size();
        auto visit = [&](const NativePath &path, EntryType type) {
            size_t slash = path.size();
            while (slash > from && !IsSeparator(path[slash - 1])) --slash;
            const fs::path::value_type *name = path.c_str() + slash;
            bool inOutput = false;
            if (type == EntryType::kLink)
                inOutput = Within(Resolved(fs::path(path)), outDir_);
            else if (outBelow)
                inOutput = Within(fs::path(resolvedPrefix + path.substr(from)), outDir_);
            if ((name[0] == '.' && name[1] != 0) || inOutput) return false;  // hidden, or the output folder
            if (type == EntryType::kFolder) return true;
            if (!Wanted(path.substr(slash))) return false;
            std::error_code e2;
            if (type == EntryType::kLink ? !fs::is_regular_file(fs::status(fs::path(path), e2)) : type != EntryType::kFile) {
                notes.push_back("macwp: " + NativeToUtf8(path) + ": not a regular file (a pipe or a device): passed over");
                return false;
            }
            found.push_back(Found{path, type == EntryType::kLink});
            return false;
        };
        if (!Walk(dir, dirPrefix, visit, notes, ec)) {
            Refuse(input, "cannot be read: " + ec.message());
            return;
        }
        std::sort(found.begin(), found.end(),
                  [from](const Found &a, const Found &b) { return PathBefore(a.path, b.path, from); });
        plan_.jobs.reserve(plan_.jobs.size() + found.size());
        plan_.inputs.reserve(plan_.inputs.size() + found.size());
        for (const auto &[path, link] : found) {
            size_t slash = path.size();
            while (slash > from && !IsSeparator(path[slash - 1])) --slash;
            NativePath below = path.substr(from, slash - from);
            NativePath name = path.substr(slash);
            // The extension replaced (a hidden name never gets here, so the
            // name's last '.' past its first character starts it).
            size_t dot = name.find_last_of('.');
            if (dot != NativePath::npos && dot != 0) name.resize(dot);
            name.append(ext_.native());
            NativePath resolved;
            if (link) {
                resolved = Resolved(fs::path(path)).native();
            } else {
                resolved.reserve(resolvedPrefix.size() + path.size() - from);
                resolved.append(resolvedPrefix).append(path, from);
            }
            Add(NativeToUtf8(path), std::move(resolved), below, name, options_.all);
            plan_.jobs.back().relative = NativeToUtf8(path.substr(from));
        }
    }

    bool Wanted(const NativePath &name) const {
        if (options_.all) return true;
        size_t dot = name.find_last_of('.');
        if (dot == NativePath::npos || dot == 0) return wanted_.count("") != 0;
        return wanted_.count(Lower(NativeToUtf8(name.substr(dot)))) != 0;
    }

    const hostcore::FilterEntries &filter_;
    const BatchOptions &options_;
    Resolver resolve_;
    fs::path outDir_;
    NativePath outPrefix_;
    fs::path ext_;
    std::set<std::string> wanted_;
    std::unordered_map<NativePath, size_t> folderIndex_;
    NativePath lastBelow_;
    size_t lastFolder_ = 0;
    BatchPlan plan_;
};

}  // namespace

bool VerifyManifest(const std::string &path, std::ostream &err) {
    std::error_code ec;
    if (!fs::is_regular_file(PathFromUtf8(path), ec))
        throw hostcore::EnvironmentError(path + ": no such manifest");
    size_t checked = 0, bad = 0;
    for (const auto &[output, record] : ReadManifestRecords(path)) {
        if (record.outputSha256.empty()) continue;
        ++checked;
        if (!fs::is_regular_file(PathFromUtf8(output), ec)) {
            err << "macwp: " << output << ": missing (the manifest records " << record.outputSha256 << ")\n";
            ++bad;
            continue;
        }
        FileHash now;
        try {
            now = HashFile(output);
        } catch (const std::exception &e) {
            err << "macwp: " << e.what() << "\n";
            ++bad;
            continue;
        }
        if (now.sha256 != record.outputSha256) {
            err << "macwp: " << output << ": differs from its record (" << now.sha256 << ", the manifest records "
                << record.outputSha256 << ")\n";
            ++bad;
        }
    }
    err << "macwp: " << CountOf(checked, "output", "outputs") << " checked, " << bad << " missing or changed\n";
    return bad == 0;
}

BatchSummary ConvertBatch(const hostcore::FilterEntries &filter, const std::vector<std::string> &inputs,
                          const BatchOptions &options, std::ostream &err) {
    std::vector<std::string> notes;
    BatchPlan plan = Collector(filter, options).Collect(inputs, notes);
    for (const std::string &n : notes) err << n << "\n";
    std::vector<Job> &jobs = plan.jobs;

    // The manifest: an earlier one's records first (it may be the same
    // file), then the new one's first line.
    std::map<std::string, DocumentRecord> recorded;
    std::unique_ptr<ManifestFile> manifest;
    if (!options.manifest.empty()) {
        if (options.manifest != "-") recorded = ReadManifestRecords(options.manifest);
        manifest = std::make_unique<ManifestFile>(options.manifest);
        manifest->Line(ManifestHeaderJson(filter, options.commandVersion, options.manifestOptions));
    }

    // Counted without a lock; the lock is taken only to print.
    std::atomic<size_t> next{0}, converted{0}, skipped{0}, damaged{0}, failed{0};
    std::atomic<size_t> total{static_cast<size_t>(
        std::count_if(jobs.begin(), jobs.end(), [](const Job &j) { return !j.dropped; }))};
    std::mutex lock;  // messages and the progress bar
    size_t done = 0;  // under `lock`
    std::chrono::steady_clock::time_point drawn{};
    // Outputs that are links, by the file they lead to: two that lead to
    // one file would write it twice.
    std::mutex linkLock;
    std::unordered_map<NativePath, size_t> linkTargets;

    auto report = [&](const std::string &line, bool last) {
        if (!options.progress) {
            if (!line.empty()) err << line << "\n";
            return;
        }
        // The bar is drawn again at most 20 times a second, and after a message.
        auto now = std::chrono::steady_clock::now();
        if (line.empty() && !last && now - drawn < std::chrono::milliseconds(50)) return;
        drawn = now;
        err << "\r\033[K";
        if (!line.empty()) err << line << "\n";
        const size_t width = 30, all = total.load();
        size_t filled = all == 0 ? width : width * std::min(done, all) / all;
        err << "[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] " << done << "/" << all
            << std::flush;
    };

    // Where an output that is a link leads must be no input and no other
    // job's output.
    auto linkProblem = [&](size_t index) -> std::string {
        const Job &job = jobs[index];
        const NativePath target = LinkTarget(fs::path(job.output)).native();
        if (plan.inputs.count(target) != 0) return OverwritesAnInput(job);
        auto named = plan.outputs.find(target);
        if (named != plan.outputs.end() && named->second != index) return AlsoTheOutputOf(job, jobs[named->second].input);
        std::lock_guard<std::mutex> guard(linkLock);
        auto [linked, fresh] = linkTargets.emplace(target, index);
        if (!fresh && linked->second != index) return AlsoTheOutputOf(job, jobs[linked->second].input);
        return {};
    };

    enum Outcome { kConverted, kSkipped, kDamaged, kFailed, kPassedOver };
    // `bytes`: the worker's buffer for a document read whole.
    auto convert = [&](size_t index, std::vector<std::string> &messages, std::vector<uint8_t> &bytes,
                       DocumentRecord *record) -> Outcome {
        const Job &job = jobs[index];
        if (!job.problem.empty()) {
            messages.push_back("macwp: " + job.input + ": " + job.problem);
            return kFailed;
        }
        if (job.identify) {
            std::string note;
            if (!IsDocument(filter, job.input, note)) {
                messages.push_back(note);
                return kPassedOver;
            }
        }
        std::error_code ec;
        const fs::path output(job.output);
        // Where the listing showed nothing, the output is written as new (and
        // kept, and counted as skipped, if another run puts one there meanwhile).
        Existing existing = Existing::kNew;
        // An output an earlier manifest recorded is kept while its input and
        // itself are the files recorded, and made again otherwise.
        bool remake = false;  // the manifest recorded this output, and it or its input has changed
        if (record != nullptr && !recorded.empty()) {  // an earlier manifest
            auto it = recorded.find(PathToUtf8(output));
            if (it != recorded.end() && !it->second.outputSha256.empty()) {
                FileHash in;
                std::optional<FileHash> out;
                try {
                    in = HashFile(job.input);
                    if (fs::is_regular_file(fs::symlink_status(output, ec))) out = HashFile(PathToUtf8(output));
                } catch (const std::exception &e) {
                    messages.push_back(std::string("macwp: ") + job.input + ": " + e.what());
                    return kFailed;
                }
                if (in.sha256 == it->second.inputSha256 && out && out->sha256 == it->second.outputSha256) {
                    *record = it->second;
                    record->input = job.input;
                    record->relative = job.relative;
                    record->verdict = "kept";
                    record->reason = "the input and the output are the ones the manifest records";
                    return kSkipped;
                }
                remake = true;
            }
        }
        const bool replace = options.force || remake;
        if (job.listed == Job::kPresent) {
            if (!replace) return kSkipped;
            existing = Existing::kReplace;
        } else if (job.listed == Job::kUnlisted) {
            fs::file_status st = fs::symlink_status(output, ec);
            if (fs::is_symlink(st)) {
                std::string problem = linkProblem(index);
                if (!problem.empty()) {
                    messages.push_back("macwp: " + job.input + ": " + problem);
                    return kFailed;
                }
            }
            if (!replace && fs::exists(st)) return kSkipped;
            existing = replace ? Existing::kReplace : Existing::kKeep;
        }
        try {
            hostcore::FileSource file(job.input);
            file.EndAtDataFork();
            // A small document is read in one call and decoded from memory;
            // a larger one (or one that reads short) as the filter asks.
            hostcore::DocumentSource *source = &file;
            std::optional<hostcore::MemorySource> whole;
            // The whole file, whose hash the manifest records; the memory
            // source ends at its data fork as the file does.
            if (file.fileSize() <= kReadWhole) {
                const auto size = static_cast<uint32_t>(file.fileSize());
                if (bytes.size() < size) bytes.resize(size);
                if (file.Peek(0, bytes.data(), size) == size) {
                    whole.emplace(std::span<const uint8_t>(bytes.data(), size), job.input);
                    whole->EndAtDataFork();
                    source = &*whole;
                }
            }
            OutputFolder &folder = plan.folders[job.folder];
            if (!folder.made.load(std::memory_order_acquire)) {
                fs::create_directories(folder.path, ec);
                if (ec)
                    throw hostcore::EnvironmentError("cannot create " + PathToUtf8(folder.path) + ": " + ec.message());
                folder.made.store(true, std::memory_order_release);
            }
            DocumentJob one{.input = job.input,
                            .relative = job.relative,
                            .format = options.format,
                            .output = PathToUtf8(output),
                            .existing = existing,
                            .strict = options.strict,
                            .bodyOnly = options.bodyOnly,
                            .pdfa = options.pdfa};
            const std::span<const uint8_t> held =
                whole ? std::span<const uint8_t>(bytes.data(), static_cast<size_t>(file.fileSize())) : std::span<const uint8_t>();
            switch (ConvertDocumentJob(filter, one, *source, held, messages, record)) {
                case JobVerdict::kConverted: return kConverted;
                case JobVerdict::kKept: return kSkipped;
                case JobVerdict::kDamaged: return kDamaged;
                case JobVerdict::kFailed: return kFailed;
            }
            return kFailed;
        } catch (const std::exception &e) {
            messages.push_back(std::string("macwp: ") + job.input + ": " + e.what());
        }
        return kFailed;
    };

    auto worker = [&] {
        std::vector<std::string> messages;
        std::vector<uint8_t> bytes;
        for (;;) {
            size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= jobs.size()) return;
            if (jobs[i].dropped) continue;
            messages.clear();
            DocumentRecord record;
            const auto started = std::chrono::steady_clock::now();
            const bool recording = manifest || options.onRecord;
            Outcome outcome = convert(i, messages, bytes, recording ? &record : nullptr);
            if (recording && outcome != kPassedOver) {
                const Job &job = jobs[i];
                FinishRecord(record, DocumentJob{.input = job.input, .relative = job.relative, .output = PathToUtf8(fs::path(job.output))},
                             outcome == kConverted ? JobVerdict::kConverted
                             : outcome == kSkipped ? JobVerdict::kKept
                             : outcome == kDamaged ? JobVerdict::kDamaged
                                                   : JobVerdict::kFailed,
                             messages);
                record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                if (manifest) manifest->Line(RecordJson(record));
                if (options.onRecord) {
                    std::lock_guard<std::mutex> guard(lock);
                    options.onRecord(record);
                }
            }
            switch (outcome) {
                case kConverted: converted.fetch_add(1, std::memory_order_relaxed); break;
                case kSkipped: skipped.fetch_add(1, std::memory_order_relaxed); break;
                case kDamaged: damaged.fetch_add(1, std::memory_order_relaxed); break;
                case kFailed: failed.fetch_add(1, std::memory_order_relaxed); break;
                case kPassedOver: total.fetch_sub(1, std::memory_order_relaxed); break;
            }
            if (messages.empty() && !options.progress) continue;
            std::lock_guard<std::mutex> guard(lock);
            if (outcome != kPassedOver) ++done;
            if (messages.empty()) report("", done == total.load());
            for (const std::string &m : messages) report(m, false);
        }
    };

    unsigned threads = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(std::max<size_t>(1, jobs.size()))));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread &t : pool) t.join();
    if (options.progress) err << "\r\033[K";
    if (manifest) manifest->Finish();
    BatchSummary summary;
    summary.converted = converted;
    summary.skipped = skipped;
    summary.damaged = damaged;
    summary.failed = failed;
    err << "macwp: " << summary.converted << " converted, " << summary.skipped << " skipped, " << summary.damaged
        << " damaged, " << summary.failed << " failed, of " << CountOf(total.load(), "file", "files") << "\n";
    return summary;
}

}  // namespace macwp::writers

// The batch: a job list made from names, then workers that each take the
// next job and do its looks at the disk, its decode and its output.
//
// The list is whole before anything is written, so that every refusal that
// needs all of it (an output that would be an input, or another input's
// output) is made first.  Making it costs a folder's listing, not a look at
// each file: the listing gives each entry's type (a look is needed only for
// a link, or where the listing gives no type), each output folder is listed
// once to see which outputs are there already, and paths are put together
// as text.  The workers look at the rest: an input as they open it, and an
// output name that the listing showed taken (or could not tell about).
//
// Inside the output folder nothing is followed: its subfolders are opened
// one by one from it without following a link (made where they are not
// there), and at an output's name only a regular file is replaced (or kept,
// without --force); anything else there is refused by name.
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

// "macwp: PATH: WHAT", where WHAT does not start with the path already
// (the sources' errors name their file).
std::string Message(const std::string &path, const std::string &what) {
    if (what.size() > path.size() + 1 && what.compare(0, path.size(), path) == 0 && what[path.size()] == ':')
        return "macwp: " + what;
    return "macwp: " + path + ": " + what;
}

struct Job {
    std::string input;
    NativePath resolved;     // the input, resolved
    NativePath output;
    std::string problem;     // set when the job cannot even start
    std::string relative;    // the input below the folder it was found in; a named file's name
    size_t folder = 0;       // its output folder, in BatchPlan::folders
    size_t name = 0;         // where the output's file name starts in `output`
    bool identify = false;   // with `all`: taken only if identify takes it for a document
    bool dropped = false;    // not a job: identify did not take it, or it is another job again
    bool counted = false;    // counted in its output folder's `remaining`
    // What the listing of its output folder shows at the output's name.
    bool listed = false;
    Standing standing = Standing::kNothing;
};

// An output folder, opened (and made) by the first job that writes into
// it, and closed once its last job is done.
struct OutputFolder {
    fs::path path;
    NativePath resolved;     // with a separator at its end
    NativePath below;        // its path below the output folder: "" or ending in a separator
    std::mutex lock;
    bool tried = false;      // under `lock`, with `dir` and `problem`
    OutputDirectory dir;
    std::string problem;     // why it cannot be opened
    std::atomic<size_t> remaining{0};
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
// says why one is not taken: passed over (not a document) or, when it
// cannot be read, failed (and `why`).
enum class Identified { kDocument, kPassedOver, kFailed };
Identified IsDocument(const hostcore::FilterEntries &filter, const std::string &path, std::string &note,
                      std::string &why) {
    try {
        hostcore::FileSource source(path);
        Identification id = Identify(filter, source);
        if (id.verdict == Verdict::kDocument || id.verdict == Verdict::kProbablyDocument) return Identified::kDocument;
        note = "macwp: " + path + ": " + std::string(VerdictName(id.verdict)) + " (" + id.reason + "): passed over";
        return Identified::kPassedOver;
    } catch (const std::exception &e) {
        why = e.what();
        note = Message(path, why);
    }
    return Identified::kFailed;
}

std::string OverwritesAnInput(const Job &j) {
    return "its output " + NativeToUtf8(j.output) +
           " would overwrite an input; choose an output folder (-o) outside the inputs";
}

std::string AlsoTheOutputOf(const Job &j, const std::string &other) {
    return "its output " + NativeToUtf8(j.output) + " is also the output of " + other +
           "; convert the two into different output folders (-o) or rename one";
}

// What an entry that is not a regular file is, for a message.
std::string NotAFile(Standing type) {
    return type == Standing::kPipe ? "a pipe" : type == Standing::kDevice ? "a device" : "a socket or another special file";
}

// Lists `dir` and, depth first, the folders below it that `visit` takes:
// visit(path, type) for each entry (the path spelt as `prefix`, which is
// PrefixOf(dir), then the names), true for a folder to be listed too.  The
// type comes from the listing; only where it gives none is the entry
// looked at.  A folder below `dir` that cannot be read is told to
// unread(path, reason); false, with `ec`, when `dir` itself cannot be read.
template <typename Visit, typename Unread>
bool Walk(const fs::path &dir, const NativePath &prefix, Visit &&visit, Unread &&unread, std::error_code &ec) {
    std::vector<NativePath> folders{prefix};
    for (bool first = true; !folders.empty(); first = false) {
        NativePath folder = std::move(folders.back());
        folders.pop_back();
#if defined(_WIN32)
        std::error_code e;
        fs::directory_iterator it(first ? dir : fs::path(folder), e), end;
        if (e) {
            if (first) {
                ec = e;
                return false;
            }
            folder.pop_back();  // the separator
            unread(folder, e.message());
            continue;
        }
        for (; it != end; it.increment(e)) {
            if (e) break;
            std::error_code e2;
            const Standing type = StandingOfStatus(it->symlink_status(e2));
            NativePath path = folder + it->path().filename().native();
            if (visit(path, type) && type == Standing::kFolder) folders.push_back(path + fs::path::preferred_separator);
        }
        if (e) {
            folder.pop_back();
            unread(folder, e.message());
        }
#else
        DIR *listing = ::opendir(first ? dir.c_str() : folder.c_str());
        if (listing == nullptr) {
            if (first) {
                ec.assign(errno, std::generic_category());
                return false;
            }
            folder.pop_back();  // the separator
            unread(folder, std::strerror(errno));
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
            Standing type = Standing::kOther;
            switch (entry->d_type) {
                case DT_REG: type = Standing::kFile; break;
                case DT_DIR: type = Standing::kFolder; break;
                case DT_LNK: type = Standing::kLink; break;
                case DT_FIFO: type = Standing::kPipe; break;
                case DT_CHR:
                case DT_BLK: type = Standing::kDevice; break;
                case DT_UNKNOWN: {
                    struct stat st {};
                    if (::lstat(folder.c_str(), &st) != 0) break;
                    type = S_ISREG(st.st_mode)    ? Standing::kFile
                           : S_ISDIR(st.st_mode)  ? Standing::kFolder
                           : S_ISLNK(st.st_mode)  ? Standing::kLink
                           : S_ISFIFO(st.st_mode) ? Standing::kPipe
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? Standing::kDevice
                                                                        : Standing::kOther;
                    break;
                }
                default: break;
            }
            if (visit(folder, type) && type == Standing::kFolder) folders.push_back(folder + '/');
        }
        if (errno != 0) {
            folder.resize(base - 1);
            unread(folder, std::strerror(errno));
        }
        ::closedir(listing);
#endif
    }
    return true;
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
            if (fs::is_directory(st) && resolve_(p) == outDir_) {
                Refuse(input, "is the output folder: nothing is taken from it; "
                              "choose an output folder (-o) outside the inputs");
            } else if (fs::is_directory(st)) {
                Folder(input, p, notes);
            } else if (!fs::exists(st)) {
                Refuse(input, fs::is_symlink(fs::symlink_status(p, ec)) ? DanglingLink(p) : "no such file");
            } else if (!fs::is_regular_file(st)) {
                Refuse(input, "not a regular file (" + NotAFile(StandingOfStatus(st)) + ")");
            } else {
                // A file named is an input wherever it stands, in the
                // output folder too.
                fs::path resolved = resolve_(p);
                fs::path name = p.filename();
                name.replace_extension(ext_);
                Add(input, resolved.native(), NativePath(), name.native(), false);
                plan_.jobs.back().relative = PathToUtf8(p.filename());
            }
        }
        // An output that is an input, or another input's output.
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
            Job &first = plan_.jobs[it->second];
            // The same file named twice (or named and found in a folder
            // that gives it the same output) is converted once.
            if (first.resolved == j.resolved) {
                j.dropped = true;
                continue;
            }
            // With `all`, only documents take part: the two are identified
            // now, in the order of the list, and the first document keeps
            // the output.
            if (!Taken(first, notes)) {
                it->second = i;
                if (!Taken(j, notes)) plan_.outputs.erase(it);
                continue;
            }
            if (Taken(j, notes)) j.problem = AlsoTheOutputOf(j, first.input);
        }
        ListOutputFolders();
        for (Job &j : plan_.jobs) {
            j.counted = j.problem.empty() && !j.dropped;
            if (j.counted) ++plan_.folders[j.folder].remaining;
        }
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

    // A link that leads to no file.
    static std::string DanglingLink(const fs::path &p) {
        std::error_code ec;
        (void)fs::status(p, ec);
        if (ec == std::errc::too_many_symbolic_link_levels) return "a symbolic link in a loop of links: not converted";
        fs::path target = fs::read_symlink(p, ec);
        return "a symbolic link to " + PathToUtf8(target) + ", which does not exist: not converted";
    }

    // A job: its input, resolved; the folder below the output folder its
    // output goes to ("" or ending in a separator); the output's name.
    void Add(std::string input, NativePath resolved, const NativePath &below, const NativePath &name, bool identify) {
        plan_.inputs.insert(resolved);
        if (below != lastBelow_ || plan_.folders.empty()) {
            auto [it, fresh] = folderIndex_.emplace(below, plan_.folders.size());
            if (fresh) {
                OutputFolder &f = plan_.folders.emplace_back();
                f.path = fs::path(outPrefix_ + below).parent_path();
                if (below.empty()) f.path = PathFromUtf8(options_.outputDir);
                f.resolved = PrefixOf(resolve_.Folder(fs::absolute(f.path)));
                f.below = below;
            }
            lastBelow_ = below;
            lastFolder_ = it->second;
        }
        Job job;
        job.input = std::move(input);
        job.resolved = std::move(resolved);
        job.output.reserve(outPrefix_.size() + below.size() + name.size());
        job.output.append(outPrefix_).append(below);
        job.name = job.output.size();
        job.output.append(name);
        job.folder = lastFolder_;
        job.identify = identify;
        plan_.jobs.push_back(std::move(job));
    }

    // Which output names are taken already, and by what, from one listing
    // of each output folder; where a folder cannot be listed, the worker
    // looks.
    void ListOutputFolders() {
        std::vector<std::unordered_map<NativePath, Standing>> present(plan_.folders.size());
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
                const Standing is = StandingOfStatus(it->symlink_status(e2));
                present[f].emplace(it->path().filename().native(), e2 ? Standing::kOther : is);
            }
            listed[f] = !ec;
        }
        for (Job &j : plan_.jobs) {
            if (!j.problem.empty() || !listed[j.folder]) continue;
            auto found = present[j.folder].find(j.output.substr(j.name));
            j.listed = true;
            j.standing = found == present[j.folder].end() ? Standing::kNothing : found->second;
        }
    }

    // Whether a job is still in the list once identified (with `all`).
    bool Taken(Job &j, std::vector<std::string> &notes) {
        if (j.identify) {
            j.identify = false;
            std::string note, why;
            Identified id = IsDocument(filter_, j.input, note, why);
            if (id == Identified::kPassedOver) {
                j.dropped = true;
                notes.push_back(note);
            } else if (id == Identified::kFailed) {
                j.problem = why;
            }
        }
        return !j.dropped && j.problem.empty();
    }

    // A folder's documents, in the order of their paths.  The walk follows
    // no link into a folder, so an entry that is no link resolves as its
    // folder does.  The output folder is left out of the walk, but every
    // document in it is named and counted as not converted.
    void Folder(const std::string &input, const fs::path &dir, std::vector<std::string> &notes) {
        std::error_code ec;
        const fs::path resolvedDir = resolve_(dir);
        const NativePath resolvedPrefix = PrefixOf(resolvedDir);
        const NativePath dirPrefix = PrefixOf(dir);
        // Only where the output folder lies below this one can an entry lie in it.
        const bool outBelow = Within(outDir_, resolvedDir) && outDir_ != resolvedDir;
        struct Found {
            NativePath path;  // as the walk gives it, starting with dirPrefix
            bool link;
        };
        std::vector<Found> found;
        const size_t from = dirPrefix.size();
        std::vector<std::pair<NativePath, std::string>> refused;  // path, why
        auto visit = [&](const NativePath &path, Standing type) {
            size_t slash = path.size();
            while (slash > from && !IsSeparator(path[slash - 1])) --slash;
            const fs::path::value_type *name = path.c_str() + slash;
            if (name[0] == '.' && name[1] != 0) return false;  // hidden
            if (type == Standing::kFolder) return true;       // the output folder too, to name what it holds
            Standing is = type;  // where a link leads
            if (type == Standing::kLink) {
                std::error_code e2;
                is = StandingOfStatus(fs::status(fs::path(path), e2));
                if (is == Standing::kFolder) {
                    notes.push_back("macwp: " + NativeToUtf8(path) +
                                    ": a symbolic link to a folder: not followed (name the folder itself to convert "
                                    "its documents)");
                    return false;
                }
            }
            if (!Wanted(path.substr(slash))) return false;
            if (is == Standing::kNothing) {
                refused.emplace_back(path, DanglingLink(fs::path(path)));
                return false;
            }
            if (is != Standing::kFile) {
                notes.push_back("macwp: " + NativeToUtf8(path) + ": " +
                                (type == Standing::kLink ? "a symbolic link to " + NotAFile(is)
                                                         : "not a regular file (" + NotAFile(is) + ")") +
                                ": passed over");
                return false;
            }
            const bool inOutput = type == Standing::kLink ? Within(Resolved(fs::path(path)), outDir_)
                                  : outBelow && Within(fs::path(resolvedPrefix + path.substr(from)), outDir_);
            if (inOutput) {
                // With `all`, only its documents count.
                std::string note, why;
                Identified id = options_.all ? IsDocument(filter_, NativeToUtf8(path), note, why) : Identified::kDocument;
                if (id == Identified::kFailed)
                    refused.emplace_back(path, why);
                else if (id == Identified::kDocument)
                    refused.emplace_back(path, "lies in the output folder " + options_.outputDir +
                                                   ", which a folder's walk leaves out: not converted (name it "
                                                   "alone, or choose an output folder outside the inputs)");
                return false;
            }
            found.push_back(Found{path, type == Standing::kLink});
            return false;
        };
        auto unread = [&](const NativePath &path, const std::string &why) {
            refused.emplace_back(path, "cannot be read: " + why + "; the documents in it are not converted");
        };
        if (!Walk(dir, dirPrefix, visit, unread, ec)) {
            Refuse(input, "cannot be read: " + ec.message());
            return;
        }
        std::sort(refused.begin(), refused.end(),
                  [from](const auto &a, const auto &b) { return PathBefore(a.first, b.first, from); });
        for (auto &[path, why] : refused) Refuse(NativeToUtf8(path), std::move(why));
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

nlohmann::ordered_json BatchManifestOptions(const std::string &to, const std::vector<std::string> &inputs,
                                            const BatchOptions &o) {
    return {{"to", to},           {"output", o.outputDir},   {"inputs", inputs},
            {"force", o.force},   {"strict", o.strict},      {"body_only", o.bodyOnly},
            {"pdfa", o.pdfa},     {"all", o.all},            {"ext", o.extensions},
            {"jobs", o.jobs}};
}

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
    // An output an earlier run made with other options that change its
    // bytes (with or without --body-only; a PDF as PDF/A or plain) is not
    // this run's output: what that manifest records is made again, whatever
    // its hashes say.  A first line without one of them is of a run without
    // it (older manifests have no "pdfa": plain PDF).
    bool recordedOtherOptions = false;
    std::unique_ptr<ManifestFile> manifest;
    if (!options.manifest.empty()) {
        if (options.manifest != "-") {
            nlohmann::json earlier;
            recorded = ReadManifestRecords(options.manifest, &earlier);
            if (!recorded.empty()) {
                auto earlierFlag = [&](const char *key) {
                    if (auto o = earlier.find("options"); o != earlier.end() && o->is_object())
                        if (auto p = o->find(key); p != o->end() && p->is_boolean()) return p->get<bool>();
                    return false;
                };
                recordedOtherOptions = earlierFlag("body_only") != options.bodyOnly ||
                                       (options.format->name == "pdf" && earlierFlag("pdfa") != options.pdfa);
            }
        }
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

    // The output folder, opened once (and made) by the first job that
    // writes; each folder below it opened from it part by part, following
    // no link.
    std::mutex topLock;
    bool topTried = false;
    OutputDirectory top;
    std::string topProblem;
    auto openFolder = [&](OutputFolder &folder) -> const OutputDirectory & {
        std::lock_guard<std::mutex> guard(folder.lock);
        if (!folder.tried) {
            folder.tried = true;
            try {
                {
                    std::lock_guard<std::mutex> topGuard(topLock);
                    if (!topTried) {
                        topTried = true;
                        try {
                            top = OutputDirectory::Open(options.outputDir, true);
                        } catch (const std::exception &e) {
                            topProblem = e.what();
                        }
                    }
                }
                if (!topProblem.empty()) throw hostcore::EnvironmentError(topProblem);
                OutputDirectory sub;
                const OutputDirectory *at = &top;
                fs::path shown = PathFromUtf8(options.outputDir);
                for (const fs::path &part : fs::path(folder.below)) {
                    if (part.empty()) continue;
                    shown /= part;
                    sub = at->Sub(PathToUtf8(part), PathToUtf8(shown));
                    at = &sub;
                }
                folder.dir = folder.below.empty() ? OutputDirectory::Open(options.outputDir, false) : std::move(sub);
            } catch (const std::exception &e) {
                folder.problem = e.what();
            }
        }
        if (!folder.problem.empty()) throw hostcore::EnvironmentError(folder.problem);
        return folder.dir;
    };

    enum Outcome { kConverted, kSkipped, kDamaged, kFailed, kPassedOver };
    // `bytes`: the worker's buffer for a document read whole.
    auto convert = [&](size_t index, std::vector<std::string> &messages, std::vector<uint8_t> &bytes,
                       DocumentRecord *record) -> Outcome {
        const Job &job = jobs[index];
        if (!job.problem.empty()) {
            messages.push_back(Message(job.input, job.problem));
            return kFailed;
        }
        if (job.identify) {
            std::string note, why;
            Identified id = IsDocument(filter, job.input, note, why);
            if (id != Identified::kDocument) {
                messages.push_back(note);
                return id == Identified::kPassedOver ? kPassedOver : kFailed;
            }
        }
        try {
            const OutputDirectory &folder = openFolder(plan.folders[job.folder]);
            const std::string name = NativeToUtf8(job.output.substr(job.name));
            const std::string shown = NativeToUtf8(job.output);
            // Where the listing showed nothing, the output is written as
            // new (and kept, and counted as skipped, if another run puts one
            // there meanwhile).  Only a regular file there is an output that
            // is kept or replaced.
            const Standing standing = job.listed ? job.standing : folder.Look(name);
            // An output an earlier manifest recorded is kept while its input
            // and itself are the files recorded, and made again otherwise
            // (always, when that run's options made other bytes).
            bool remake = false;  // the manifest recorded this output, and it or its input has changed
            if (record != nullptr && !recorded.empty()) {  // an earlier manifest
                auto it = recorded.find(shown);
                if (it != recorded.end() && !it->second.outputSha256.empty() && recordedOtherOptions) {
                    remake = true;
                } else if (it != recorded.end() && !it->second.outputSha256.empty()) {
                    const FileHash in = HashFile(job.input);
                    std::optional<FileHash> out;
                    if (standing == Standing::kFile) out = HashFile(shown);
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
            Existing existing = Existing::kNew;
            if (standing == Standing::kFile) {
                if (!replace) return kSkipped;
                existing = Existing::kReplace;
            } else if (standing != Standing::kNothing) {
                messages.push_back(Message(job.input, "its output " + shown + " is " + StandingName(standing) +
                                                          ", which is not " + (replace ? "replaced" : "kept") +
                                                          " (only a regular file is); remove it or choose another "
                                                          "output folder"));
                return kFailed;
            }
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
            DocumentJob one{.input = job.input,
                            .relative = job.relative,
                            .format = options.format,
                            .output = shown,
                            .existing = existing,
                            .strict = options.strict,
                            .bodyOnly = options.bodyOnly,
                            .pdfa = options.pdfa,
                            .folder = &folder,
                            .name = name};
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
            messages.push_back(Message(job.input, e.what()));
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
            if (jobs[i].counted) {
                // The folder is closed after its last job.
                OutputFolder &folder = plan.folders[jobs[i].folder];
                if (folder.remaining.fetch_sub(1) == 1) {
                    std::lock_guard<std::mutex> guard(folder.lock);
                    folder.dir = OutputDirectory();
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

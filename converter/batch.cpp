// The batch: a job list, workers that each decode one document at a time,
// one lock for messages and the progress bar.
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "conversion.h"
#include "document_source.h"
#include "errors.h"
#include "identify.h"
#include "output_file.h"
#include "paths.h"

namespace macwp::converter {
namespace fs = std::filesystem;
using hostcore::PathFromUtf8;
using hostcore::PathToUtf8;

// Gives "1 file" but "0 files" and "2 files".
std::string CountOf(size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

struct Job {
    std::string input;
    fs::path output;
    // Such a job is never opened; the worker reports this text and counts the job as failed.
    std::string problem;  // set when the job cannot even start
};

// True when a part of the path starts with a dot, as in ".git/x" or "a/.b/c"; "." and ".." do not
// count. Folder passes the path relative to the folder given, so a hidden folder above it does not
// hide everything inside.
bool Hidden(const fs::path &p) {
    for (const auto &part : p) {
        std::string s = PathToUtf8(part);
        if (s.size() > 1 && s[0] == '.' && s != "..") return true;
    }
    return false;
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the
    // cast.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A path made absolute and free of links and "..", as far as it exists.
fs::path Resolved(const fs::path &p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    // On an error the path is tidied as text only, with no links followed.
    return ec ? p.lexically_normal() : r;
}

// Resolved() for many paths in few folders: a path whose last part is no
// link resolves as its folder does, and each folder is resolved once, so a
// batch of thousands of files costs a look at each file instead of a walk
// of each path's every part.
class Resolver {
public:
    fs::path operator()(const fs::path &p) {
        std::error_code ec;
        fs::path full = fs::absolute(p, ec);
        if (ec) return Resolved(p);
        fs::path name = full.filename();
        // These need the full walk: an empty or dotted last part names no entry of its own, and a
        // link leads elsewhere. A file that does not exist yet is no link, so planned outputs take
        // the short way too.
        if (name.empty() || name == "." || name == ".." || fs::is_symlink(fs::symlink_status(full, ec)))
            return Resolved(full);
        fs::path parent = full.parent_path();
        auto found = folders_.find(parent);
        if (found == folders_.end()) found = folders_.emplace(parent, Resolved(parent)).first;
        return found->second / name;
    }

private:
    // From a parent folder as written to its resolved form. Nothing is ever dropped, so links
    // changed while one Resolver is in use are not noticed.
    std::map<fs::path, fs::path> folders_;
};

// Compares whole parts, so "/out2" does not lie in "/out", while "/out" itself does. A folder
// written with a final slash ends in an empty part, which the second test allows for. Both paths
// must be resolved first, or links and ".." would mislead it.
bool Within(const fs::path &p, const fs::path &folder) {
    auto [a, b] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
    return a == folder.end() || (std::next(a) == folder.end() && a->empty());
}

// Builds the job list in one pass over the inputs and then checks the outputs against each other.
// It serves for one Collect, which moves jobs_ out, and it holds references, so the filter and the
// options must outlive it.
class Collector {
public:
    Collector(const hostcore::FilterEntries &filter, const BatchOptions &options)
        : filter_(filter), options_(options), outDir_(Resolved(PathFromUtf8(options.outputDir))) {
        ext_ = std::string(FormatExtension(options.format));
        for (std::string e : options.extensions) {
            // "WP" and ".wp" both end up as ".wp". An empty string stays empty and so matches
            // files with no extension.
            if (!e.empty() && e[0] != '.') e = "." + e;
            wanted_.insert(Lower(e));
        }
        if (wanted_.empty()) wanted_.insert(".wp");
    }

    std::vector<Job> Collect(const std::vector<std::string> &inputs, std::vector<std::string> &notes) {
        for (const std::string &input : inputs) {
            fs::path p = PathFromUtf8(input);
            std::error_code ec;
            fs::file_status st = fs::status(p, ec);
            // Tested before the folder is walked, so that earlier results are not taken as new
            // inputs.
            if (fs::is_directory(st) && Within(resolve_(p), outDir_)) {
                jobs_.push_back(Job{input, {}, "is the output folder or lies in it: nothing is taken from it; "
                                               "choose an output folder (-o) outside the inputs"});
            } else if (fs::is_directory(st)) {
                Folder(input, p, notes);
            } else if (!fs::exists(st)) {
                jobs_.push_back(Job{input, {}, "no such file"});
            } else if (!fs::is_regular_file(st)) {
                jobs_.push_back(Job{input, {}, "not a regular file (a pipe or a device): passed over"});
            } else if (Within(resolve_(p), outDir_)) {
                jobs_.push_back(Job{input, {}, "lies in the output folder: passed over"});
            } else {
                // A file named directly goes straight into the output folder under its bare name;
                // files found by Folder keep their path below that folder.
                Add(input, p.filename());
            }
        }
        // An output that is an input, or another input's output.
        std::set<fs::path> inputsSeen;
        // The set must be complete before the first output is checked, since an output may fall on
        // an input that comes later in the list.
        for (const Job &j : jobs_) inputsSeen.insert(resolve_(PathFromUtf8(j.input)));  // refused ones too
        std::map<fs::path, std::string> taken;
        for (Job &j : jobs_) {
            if (!j.problem.empty()) continue;
            // Outputs are compared resolved, so two spellings of one place, or a link to it, still
            // count as a clash.
            fs::path out = resolve_(j.output);
            if (inputsSeen.count(out) != 0) {
                j.problem = "its output " + PathToUtf8(j.output) +
                            " would overwrite an input; choose an output folder (-o) outside the inputs";
                continue;
            }
            // The first job to claim an output keeps it. Given a/x.wp and b/x.wp, the first is
            // converted and the second gets the problem, as does an input that is named twice.
            auto [it, fresh] = taken.emplace(out, j.input);
            if (!fresh)
                j.problem = "its output " + PathToUtf8(j.output) + " is also the output of " + it->second +
                            "; convert the two into different output folders (-o) or rename one";
        }
        return std::move(jobs_);
    }

private:
    void Add(const std::string &input, fs::path relative) {
        // With ".odt" in ext_, "memos/Report.wp" becomes "memos/Report.odt".
        relative.replace_extension(PathFromUtf8(ext_));
        jobs_.push_back(Job{input, PathFromUtf8(options_.outputDir) / relative, {}});
    }

    bool Wanted(const fs::path &p) const {
        return options_.all || wanted_.count(Lower(PathToUtf8(p.extension()))) != 0;
    }

    void Folder(const std::string &input, const fs::path &dir, std::vector<std::string> &notes) {
        std::error_code ec;
        std::vector<fs::path> found;
        fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
        if (ec) {
            jobs_.push_back(Job{input, {}, "cannot be read: " + ec.message()});
            return;
        }
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            fs::path rel = it->path().lexically_relative(dir);
            std::error_code e2;
            // The entry itself, not what a link points to: a link to a folder is therefore not
            // treated as a folder here.
            fs::file_status st = it->symlink_status(e2);
            if (Hidden(rel) || Within(resolve_(it->path()), outDir_)) {
                // Stops the walk from going down into a hidden folder or the output folder; a
                // plain continue would skip just the folder's own entry.
                if (fs::is_directory(st)) it.disable_recursion_pending();
                continue;
            }
            if (fs::is_directory(st)) continue;
            if (!Wanted(it->path())) continue;
            // This status follows links, so a link to a regular file is accepted. The test comes
            // before IsDocument opens the file, because opening a pipe could wait for a writer.
            fs::file_status target = it->status(e2);
            if (!fs::is_regular_file(target)) {
                notes.push_back("macwp: " + PathToUtf8(it->path()) + ": not a regular file (a pipe or a device): passed over");
                continue;
            }
            if (options_.all && !IsDocument(it->path(), notes)) continue;
            found.push_back(it->path());
        }
        // The system lists folders in no fixed order. Sorting makes the job order, and with it
        // which of two clashing outputs wins, the same on each run.
        std::sort(found.begin(), found.end());
        for (const fs::path &p : found) Add(PathToUtf8(p), p.lexically_relative(dir));
    }

    // With `all`, a folder's file is taken when identify takes it for a
    // document (or probably one): Mac files often have no extension.
    bool IsDocument(const fs::path &p, std::vector<std::string> &notes) {
        try {
            hostcore::FileSource source(PathToUtf8(p));
            Identification id = Identify(filter_, source);
            if (id.verdict == Verdict::kDocument || id.verdict == Verdict::kProbablyDocument) return true;
            notes.push_back("macwp: " + PathToUtf8(p) + ": " + std::string(VerdictName(id.verdict)) + " (" + id.reason +
                            "): passed over");
        } catch (const std::exception &e) {
            // A file that cannot be opened or identified becomes a note and is left out; it does
            // not stop the search.
            notes.push_back("macwp: " + PathToUtf8(p) + ": " + e.what() + ": passed over");
        }
        return false;
    }

    const hostcore::FilterEntries &filter_;
    const BatchOptions &options_;
    Resolver resolve_;
    fs::path outDir_;
    std::string ext_;
    std::set<std::string> wanted_;
    std::vector<Job> jobs_;
};

}  // namespace

BatchSummary ConvertBatch(const hostcore::FilterEntries &filter, const std::vector<std::string> &inputs,
                          const BatchOptions &options, std::ostream &err) {
    std::vector<std::string> notes;
    std::vector<Job> jobs = Collector(filter, options).Collect(inputs, notes);
    // No worker runs yet, so err can be written without the lock.
    for (const std::string &n : notes) err << n << "\n";
    BatchSummary summary;
    // Guards err, done and summary once the workers run. The job list is not changed after this
    // point and is read without it.
    std::mutex lock;
    std::atomic<size_t> next{0};
    size_t done = 0;

    // The caller must hold the lock. The sequence goes back to the start of the line and clears
    // it, so a message takes the place of the bar, which is then drawn again below.
    auto report = [&](const std::string &line) {
        if (options.progress) err << "\r\033[K";
        if (!line.empty()) err << line << "\n";
        if (options.progress) {
            const size_t width = 30;
            // Whole-number division rounds down: with 1 of 4 jobs done, 30 * 1 / 4 gives 7 marks.
            size_t filled = jobs.empty() ? width : width * done / jobs.size();
            err << "[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] " << done << "/"
                << jobs.size() << std::flush;
        }
    };

    auto worker = [&] {
        for (;;) {
            // Hands each index to one worker only. At the end each worker draws one index past the
            // list and returns.
            size_t i = next.fetch_add(1);
            if (i >= jobs.size()) return;
            const Job &job = jobs[i];
            std::vector<std::string> messages;
            // Starts as failed, so a job with a problem or one that throws needs no assignment of
            // its own.
            enum { kConverted, kSkipped, kDamaged, kFailed } outcome = kFailed;
            std::error_code ec;
            if (!job.problem.empty()) {
                messages.push_back("macwp: " + job.input + ": " + job.problem);
            } else if (!options.force && fs::exists(fs::symlink_status(job.output, ec))) {
                // The test looks at the link itself, so even a link that leads nowhere counts as
                // an existing output and is left alone.
                outcome = kSkipped;
            } else {
                try {
                    hostcore::FileSource source(job.input);
                    std::unique_ptr<DocumentWriter> writer = MakeWriter(
                        options.format, {.bodyOnly = options.bodyOnly, .title = PathToUtf8(PathFromUtf8(job.input).filename())});
                    fs::create_directories(job.output.parent_path(), ec);
                    if (ec)
                        throw hostcore::EnvironmentError("cannot create " + PathToUtf8(job.output.parent_path()) + ": " +
                                                         ec.message());
                    // The earlier test is not enough without force, since the file may appear
                    // while this one is being decoded; kKeep covers that time, and a false from
                    // Commit is then counted as skipped.
                    OutputFile out(PathToUtf8(job.output), options.force ? Existing::kReplace : Existing::kKeep);
                    DecodeOptions decode;
                    decode.strict = options.strict;
                    DecodeResult r = DecodeDocument(filter, source, writer.get(), decode,
                                                    [&](std::string_view piece) { out.Write(piece); });
                    // Decoding errors do not stop the Commit: the output is kept, the errors are
                    // listed and the job counts as damaged.
                    for (const std::string &e : FormatErrorLines(r.errors, r.errorCount))
                        messages.push_back("macwp: " + job.input + ": " + e);
                    if (!out.Commit())
                        outcome = kSkipped;  // another run wrote it meanwhile
                    else
                        outcome = r.errors.empty() ? kConverted : kDamaged;
                } catch (const std::exception &e) {
                    // An exception that left a thread's function would end the whole program, so
                    // it is turned into a message and the other jobs go on.
                    messages.push_back(std::string("macwp: ") + job.input + ": " + e.what());
                }
            }
            // Taken only after the decoding, so documents are converted side by side and just the
            // counting and printing wait. It is held over all of a job's messages, which keeps
            // them together.
            std::lock_guard<std::mutex> guard(lock);
            ++done;
            switch (outcome) {
                case kConverted: ++summary.converted; break;
                case kSkipped: ++summary.skipped; break;
                case kDamaged: ++summary.damaged; break;
                case kFailed: ++summary.failed; break;
            }
            // With nothing to say, the bar must still be redrawn for the new count.
            if (messages.empty()) report("");
            for (const std::string &m : messages) report(m);
        }
    };

    // At least one, even when options.jobs is 0, and no more than there are jobs: 8 asked for with
    // 3 files gives 3.
    unsigned threads = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(std::max<size_t>(1, jobs.size()))));
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works as well; with one thread the pool stays
    // empty.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    // The workers use this function's locals by reference, so all must have ended before it
    // returns; after this, summary can be read without the lock.
    for (std::thread &t : pool) t.join();
    if (options.progress) err << "\r\033[K";
    // Each job adds to exactly one of the four counts, so they sum to the total. Files passed over
    // with a note inside a folder never became jobs and are not in it.
    err << "macwp: " << summary.converted << " converted, " << summary.skipped << " skipped, " << summary.damaged
        << " damaged, " << summary.failed << " failed, of " << CountOf(jobs.size(), "file", "files") << "\n";
    return summary;
}

}  // namespace macwp::converter

// The batch: a job list, workers that each own an instance, one lock for
// messages and the progress bar.
#include "batch.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "conversion.h"
#include "errors.h"

namespace macwp::converter {
namespace fs = std::filesystem;
namespace {

struct Job {
    std::string input;
    fs::path output;
    std::string problem;  // set when the job cannot even start
};

bool Hidden(const fs::path &p) {
    for (const auto &part : p) {
        std::string s = part.string();
        if (s.size() > 1 && s[0] == '.' && s != "..") return true;
    }
    return false;
}

std::vector<Job> Collect(const std::vector<std::string> &inputs, const BatchOptions &options) {
    const std::string ext(FormatExtension(options.format));
    std::vector<Job> jobs;
    std::map<fs::path, std::string> taken;
    auto add = [&](const std::string &input, fs::path relative) {
        relative.replace_extension(ext);
        fs::path out = fs::path(options.outputDir) / relative;
        Job job{input, out, {}};
        auto [it, fresh] = taken.emplace(out.lexically_normal(), input);
        if (!fresh) job.problem = "its output " + out.string() + " is also the output of " + it->second;
        jobs.push_back(std::move(job));
    };
    for (const std::string &input : inputs) {
        std::error_code ec;
        if (fs::is_directory(input, ec)) {
            std::vector<fs::path> found;
            fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, ec), end;
            if (ec) {
                jobs.push_back(Job{input, {}, "cannot be read: " + ec.message()});
                continue;
            }
            for (; it != end; it.increment(ec)) {
                if (ec) break;
                fs::path rel = it->path().lexically_relative(input);
                if (Hidden(rel)) {
                    if (it->is_directory(ec)) it.disable_recursion_pending();
                    continue;
                }
                if (it->is_regular_file(ec)) found.push_back(it->path());
            }
            std::sort(found.begin(), found.end());
            for (const fs::path &p : found) add(p.string(), p.lexically_relative(input));
        } else if (fs::exists(input, ec)) {
            add(input, fs::path(input).filename());
        } else {
            jobs.push_back(Job{input, {}, "no such file"});
        }
    }
    return jobs;
}

// Writes `data` to `path`; without `force` an existing file stays and the
// call fails.  The parent folders are made as needed.
std::string Write(const fs::path &path, const std::string &data, bool force) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return "cannot create " + path.parent_path().string() + ": " + ec.message();
    std::FILE *fp = std::fopen(path.c_str(), force ? "wb" : "wbx");
    if (fp == nullptr) {
        if (errno == EEXIST) return path.string() + " exists (use --force to overwrite it)";
        return "cannot write " + path.string() + ": " + std::strerror(errno);
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), fp) == data.size();
    ok = (std::fclose(fp) == 0) && ok;
    return ok ? std::string() : "cannot write " + path.string();
}

}  // namespace

BatchSummary ConvertBatch(const hostcore::FilterEntries &filter, const std::vector<std::string> &inputs, const BatchOptions &options,
                          std::ostream &err) {
    std::vector<Job> jobs = Collect(inputs, options);
    BatchSummary summary;
    std::mutex lock;
    std::atomic<size_t> next{0};
    size_t done = 0;

    auto report = [&](const std::string &line) {
        if (options.progress) err << "\r\033[K";
        if (!line.empty()) err << line << "\n";
        if (options.progress) {
            const size_t width = 30;
            size_t filled = jobs.empty() ? width : width * done / jobs.size();
            err << "[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] " << done << "/"
                << jobs.size() << std::flush;
        }
    };

    auto worker = [&] {
        for (;;) {
            size_t i = next.fetch_add(1);
            if (i >= jobs.size()) return;
            const Job &job = jobs[i];
            std::vector<std::string> messages;
            enum { kConverted, kDamaged, kFailed } outcome = kFailed;
            if (!job.problem.empty()) {
                messages.push_back("macwp: " + job.input + ": " + job.problem);
            } else {
                try {
                    hostcore::FileSource source(job.input);
                    std::unique_ptr<DocumentWriter> writer = MakeWriter(
                        options.format, {.bodyOnly = options.bodyOnly, .title = fs::path(job.input).filename().string()});
                    DecodeOptions decode;
                    decode.strict = options.strict;
                    DecodeResult r = DecodeDocument(filter, source, writer.get(), decode);
                    for (const std::string &e : r.errors) messages.push_back("macwp: " + job.input + ": " + e);
                    std::string problem = Write(job.output, writer->out, options.force);
                    if (!problem.empty()) {
                        messages.push_back("macwp: " + job.input + ": " + problem);
                    } else {
                        outcome = r.errors.empty() ? kConverted : kDamaged;
                    }
                } catch (const std::exception &e) {
                    messages.push_back(std::string("macwp: ") + e.what());
                }
            }
            std::lock_guard<std::mutex> guard(lock);
            ++done;
            if (outcome == kConverted) ++summary.converted;
            else if (outcome == kDamaged) ++summary.damaged;
            else ++summary.failed;
            if (messages.empty()) report("");
            for (const std::string &m : messages) report(m);
        }
    };

    unsigned threads = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(std::max<size_t>(1, jobs.size()))));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread &t : pool) t.join();
    if (options.progress) err << "\r\033[K";
    err << "macwp: " << summary.converted << " converted, " << summary.damaged << " damaged, " << summary.failed
        << " failed, of " << jobs.size() << " files\n";
    return summary;
}

}  // namespace macwp::converter

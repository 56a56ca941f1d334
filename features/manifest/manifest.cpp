/*
 * Turns document records into JSON lines and back, and writes the lines to a manifest that takes
 * its final name only when it is ended. RecordErrors and RecordMacBinary fill parts of a record,
 * RecordJson makes it an object and ManifestFile::Line writes it; ReadManifestRecords goes the
 * other way through RecordFromJson. Outside Windows, the descriptor in gSignalManifest decides who
 * ends the file: the constructor publishes it, and the signal handler, Finish or the destructor
 * withdraws it. That state is global, so it covers one manifest at a time. Without Finish, the
 * destructor removes the temporary.
 */
#include "features/manifest/manifest.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>

#include "features/output/output_file.h"
#include "hostcore/errors.h"
#include "hostcore/filter_library.h"
#include "hostcore/macbinary.h"
#include "hostcore/paths.h"

#if defined(_WIN32)
#include <io.h>
#include <fcntl.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace macwp::writers {

using hostcore::EnvironmentError;
using hostcore::PathFromUtf8;
using hostcore::PathToUtf8;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// A record holds an absent value as an empty string and the JSON holds it as null. StringOr turns
// null back into an empty string, so the two forms agree after a round trip.
ordered_json OrNull(const std::string &s) { return s.empty() ? ordered_json(nullptr) : ordered_json(s); }
std::string StringOr(const nlohmann::json &j, const char *key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// The parser stores a whole number without a sign as unsigned, so -1, 1.5 and a quoted number all
// read as 0, as a missing key does.
uint64_t NumberOr(const nlohmann::json &j, const char *key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

std::string UtcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
#if defined(_WIN32)
    gmtime_s(&tm, &now);
#else
    gmtime_r(&now, &tm);
#endif
    // With a four-digit year the text takes 20 characters and its terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

#if !defined(_WIN32)
// The manifest being written, for the signal handler: its descriptor, its
// temporary and final names and the stop lines, all set before the handler
// may run, so that it neither allocates nor takes a lock.
struct SignalManifest {
    // -1 means there is nothing for the handler to finish. The two names count only while this is
    // 0 or more, so it is set after them.
    std::atomic<int> fd{-1};
    char temp[4096]{};
    char final[4096]{};
};
// constinit has it initialised at compile time, so the handler cannot meet it half built.
constinit SignalManifest gSignalManifest;

// Runs inside RemoveTemporariesAndDie, just before the process ends. The line is put together by
// hand because formatted output and std::string are not allowed in a signal handler; write, close
// and rename are.
extern "C" void FinishManifestOnSignal(int sig) {
    // The exchange takes the descriptor away in one step, so a second signal finds -1 and returns
    // without writing another stop line.
    const int fd = gSignalManifest.fd.exchange(-1);
    if (fd < 0) return;
    const char *name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "signal";
    // The opening is 12 characters, the longest name 7 and the ending 3, so at most 22 of the 64
    // bytes are used.
    char line[64] = "{\"stopped\":\"";
    size_t n = std::strlen(line);
    for (const char *p = name; *p != '\0'; ++p) line[n++] = *p;
    line[n++] = '"';
    line[n++] = '}';
    line[n++] = '\n';
    // The rename follows only a stop line written in full. After a short or failed write, whatever
    // stood at the final name is left as it was.
    if (::write(fd, line, n) == static_cast<ssize_t>(n)) {
        ::close(fd);
        ::rename(gSignalManifest.temp, gSignalManifest.final);
    } else {
        ::close(fd);
    }
}
#endif

}  // namespace

// The keys are the same in every record, with null where there is no value, so a reader need not
// test for missing keys.
ordered_json RecordJson(const DocumentRecord &r) {
    ordered_json j;
    j["input"] = r.input;
    j["relative"] = r.relative;
    j["input_size"] = r.inputSize;
    j["input_sha256"] = OrNull(r.inputSha256);
    j["verdict"] = r.verdict;
    j["reason"] = OrNull(r.reason);
    j["output"] = OrNull(r.output);
    // Null tells a document without an output from one whose output is empty, which has size 0.
    j["output_size"] = r.output.empty() ? ordered_json(nullptr) : ordered_json(r.outputSize);
    j["output_sha256"] = OrNull(r.outputSha256);
    j["format_errors"] = r.formatErrors;
    if (r.firstError)
        j["first_error"] = {{"message", r.firstError->message}, {"position", r.firstError->position}};
    else
        j["first_error"] = nullptr;
    if (r.macBinary) {
        j["macbinary"] = {{"name", r.macBinary->name},
                          {"type", r.macBinary->type},
                          {"creator", r.macBinary->creator},
                          {"created", r.macBinary->created},
                          {"modified", r.macBinary->modified}};
    } else {
        j["macbinary"] = nullptr;
    }
    j["seconds"] = r.seconds;
    return j;
}

std::optional<DocumentRecord> RecordFromJson(const nlohmann::json &j) {
    // These two keys are what make a line a record; every other field may be missing and then
    // keeps its empty value. A line that failed to parse is not an object and stops here too.
    if (!j.is_object() || !j.contains("verdict") || !j.contains("input")) return std::nullopt;
    DocumentRecord r;
    r.input = StringOr(j, "input");
    r.relative = StringOr(j, "relative");
    r.inputSize = NumberOr(j, "input_size");
    r.inputSha256 = StringOr(j, "input_sha256");
    r.verdict = StringOr(j, "verdict");
    r.reason = StringOr(j, "reason");
    r.output = StringOr(j, "output");
    r.outputSize = NumberOr(j, "output_size");
    r.outputSha256 = StringOr(j, "output_sha256");
    r.formatErrors = NumberOr(j, "format_errors");
    if (auto e = j.find("first_error"); e != j.end() && e->is_object())
        r.firstError = ManifestError{StringOr(*e, "message"), NumberOr(*e, "position")};
    if (auto m = j.find("macbinary"); m != j.end() && m->is_object())
        r.macBinary = ManifestMacBinary{StringOr(*m, "name"), StringOr(*m, "type"), StringOr(*m, "creator"),
                                        StringOr(*m, "created"), StringOr(*m, "modified")};
    if (auto s = j.find("seconds"); s != j.end() && s->is_number()) r.seconds = s->get<double>();
    return r;
}

ordered_json ManifestHeaderJson(const hostcore::FilterEntries &filter, const std::string &commandVersion,
                                const ordered_json &options) {
    hostcore::FilterInfo info;
    hostcore::ReadFilterInfo(filter, info);
    ordered_json j;
    j["manifest"] = kManifestVersion;
    j["macwp"] = commandVersion;
    j["filter"] = {{"build", info.buildDate + " " + info.buildTime}, {"entry_table", KF_TABLE_VERSION}};
    j["options"] = options;
    // The time is that of this call, so the header has to be made when the batch starts.
    j["started"] = UtcNow();
    return j;
}

void RecordErrors(DocumentRecord &record, const DecodeResult &result) {
    record.formatErrors = result.errorCount;
    // Messages and positions are separate lists. Where a message was kept but no position, the
    // position is given as 0.
    if (!result.errors.empty())
        record.firstError = ManifestError{result.errors.front(), result.errorBytes.empty() ? 0 : result.errorBytes.front()};
}

void RecordMacBinary(DocumentRecord &record, hostcore::DocumentSource &source) {
    uint8_t head[hostcore::kMacBinaryHeaderSize];
    const uint32_t got = source.Peek(0, head, sizeof head);
    // A short file fills only part of head, so the span covers just the bytes read and the
    // uninitialised rest is not looked at.
    hostcore::MacBinaryHeader h = hostcore::ReadMacBinary(std::span<const uint8_t>(head, got), source.fileSize());
    if (h.version == hostcore::MacBinaryVersion::kNone) return;
    record.macBinary = ManifestMacBinary{h.name, h.type, h.creator, hostcore::MacDateIso(h.created),
                                         hostcore::MacDateIso(h.modified)};
}

// Where several lines name the same output, the last one wins. Records with no output are dropped,
// as they have no key.
std::map<std::string, DocumentRecord> ReadManifestRecords(const std::string &path, nlohmann::json *header) {
    std::map<std::string, DocumentRecord> records;
    if (header != nullptr) *header = nullptr;
    std::error_code ec;
    if (!fs::exists(PathFromUtf8(path), ec)) return records;
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) throw EnvironmentError(path + ": " + std::strerror(errno));
    std::string line;
    while (std::getline(in, line)) {
        // The last argument turns exceptions off: a damaged line gives a discarded value, which
        // fails both tests below, and reading goes on with the next line.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (header != nullptr && header->is_null() && j.is_object() && j.contains("manifest")) *header = j;
        if (std::optional<DocumentRecord> r = RecordFromJson(j); r && !r->output.empty())
            records[r->output] = std::move(*r);
    }
    // getline stops at the end of the file and at a read error alike; bad() tells them apart, so a
    // partial read is not taken for a whole manifest.
    if (in.bad()) throw EnvironmentError(path + ": cannot be read to its end");
    return records;
}

// ------------------------------------------------------------------

struct ManifestFile::Impl {
    std::string path;   // as given
    bool toStdout = false;
    std::unique_ptr<OutputFile> file;  // where signals need nothing of it (Windows)
#if !defined(_WIN32)
    int fd = -1;
    std::string temp, final;
#endif
};

ManifestFile::ManifestFile(const std::string &path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    if (path == "-") {
        impl_->toStdout = true;
        return;
    }
    if (path.empty()) throw EnvironmentError("--manifest needs a file name, or - for standard output");
#if defined(_WIN32)
    impl_->file = std::make_unique<OutputFile>(path);
#else
    // A named temporary beside the manifest, so that a signal can still put
    // the lines so far in place by its name; named as every temporary of
    // the command is (NewTemporaryName), so that a later run can tell one
    // whose writer is gone.
    fs::path final = PathFromUtf8(path);
    // Renaming onto a link would replace the link. With the name resolved first, the link stays
    // and the file it leads to is replaced, and the temporary lies in that file's folder, which
    // the rename needs.
    if (fs::is_symlink(final)) final = fs::weakly_canonical(final);
    const fs::path folder = final.has_parent_path() ? final.parent_path() : fs::path(".");
    // Its folder is made as the output folder is (it is usually that one).
    std::error_code made;
    // The result is not tested here: if the folder is missing, the open below fails and reports
    // why.
    fs::create_directories(folder, made);
    // Only a name already taken is worth another try; any other error ends the loop with errno
    // kept for the message.
    for (int attempt = 0; attempt < 100 && impl_->fd < 0; ++attempt) {
        const fs::path temp = folder / NewTemporaryName();
        impl_->fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (impl_->fd >= 0) impl_->temp = temp.native();
        else if (errno != EEXIST) break;
    }
    if (impl_->fd < 0) throw EnvironmentError(path + ": the manifest cannot be written: " + std::strerror(errno));
    impl_->final = final.native();
    // The comparison leaves room for the terminator, so 4095 bytes still fit. With a longer path
    // nothing is published, and a signal leaves the manifest without a stop line.
    if (impl_->temp.size() < sizeof gSignalManifest.temp && impl_->final.size() < sizeof gSignalManifest.final) {
        std::memcpy(gSignalManifest.temp, impl_->temp.c_str(), impl_->temp.size() + 1);
        std::memcpy(gSignalManifest.final, impl_->final.c_str(), impl_->final.size() + 1);
        // Stored after both names are copied, since the handler uses them as soon as it sees a
        // descriptor.
        gSignalManifest.fd.store(impl_->fd);
        SetLastWordsOnSignal(FinishManifestOnSignal);
    }
#endif
}

ManifestFile::~ManifestFile() {
#if !defined(_WIN32)
    // Finish sets the descriptor to -1, so a manifest already put in place is not touched here.
    if (impl_->fd >= 0) {
        // Withdrawn before the close, or a signal in between could write to a closed descriptor or
        // to another file that got its number.
        gSignalManifest.fd.store(-1);
        ::close(impl_->fd);
        ::unlink(impl_->temp.c_str());
    }
#endif
}

void ManifestFile::Line(const ordered_json &line) {
    // An indent of -1 puts everything on one line, and line breaks inside strings are escaped, so
    // one record is one line. Bytes that are not UTF-8 are replaced instead of making dump throw.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    std::lock_guard<std::mutex> guard(lock_);
    if (impl_->toStdout) {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        std::cout.flush();
        if (!std::cout) throw EnvironmentError("the manifest cannot be written to standard output");
        return;
    }
#if defined(_WIN32)
    impl_->file->Write(text);
#else
    // One write a line: a signal finds whole lines in the file.
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(impl_->fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, since going on without progress would loop for ever.
        if (n <= 0) throw EnvironmentError(impl_->path + ": the manifest cannot be written: " + std::strerror(errno));
        rest.remove_prefix(static_cast<size_t>(n));
    }
#endif
}

void ManifestFile::Finish() {
    std::lock_guard<std::mutex> guard(lock_);
    if (impl_->toStdout) return;
#if defined(_WIN32)
    impl_->file->Commit();
#else
    gSignalManifest.fd.store(-1);  // from here on a signal leaves the manifest to this call
    const int fd = impl_->fd;
    // Cleared before anything can throw, so the destructor neither closes the descriptor again nor
    // unlinks the finished file.
    impl_->fd = -1;
    // The data is forced to disk before the rename, so that a crash does not leave the final name
    // on an incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(impl_->temp.c_str());
        throw EnvironmentError(impl_->path + ": the manifest cannot be written: " + std::strerror(error));
    }
    // The rename swaps the names in one step: a reader sees the earlier manifest or the new one,
    // not a mixture.
    if (::rename(impl_->temp.c_str(), impl_->final.c_str()) != 0) {
        const int error = errno;
        ::unlink(impl_->temp.c_str());
        throw EnvironmentError(impl_->path + ": the manifest cannot be put in place: " + std::strerror(error));
    }
#endif
}

}  // namespace macwp::writers

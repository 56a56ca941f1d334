// _macwp: the native part of the Python module.  Every conversion runs the
// converters of the command (the same host core and writers), with the GIL
// released while the filter decodes a path or bytes; a file object is read
// under the GIL through a HostFile of its own.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "model/decode_document.h"
#include "features/info/document_info.h"
#include "hostcore/document_source.h"
#include "features/identify/identify.h"
#include "features/info/metadata_json.h"
#include "hostcore/errors.h"
#include "hostcore/filter_library.h"
#include "writers/format_table.h"
#include "features/batch/batch.h"
#include "features/batch/document_job.h"
#include "features/index/index.h"
#include "features/manifest/manifest.h"
#include "features/output/output_file.h"
#include "hostcore/paths.h"
#include "writers/text/text_writer.h"

namespace py = pybind11;
using namespace macwp;
using writers::DecodeOptions;
using writers::DecodeResult;

namespace {

// ------------------------------------------------------------------
// The filter, loaded once per process from the path the package gives.

std::mutex gFilterLock;
std::unique_ptr<hostcore::FilterLibrary> gFilter;
PyObject *gFilterError = nullptr;
PyObject *gFormatError = nullptr;

struct FilterErrorException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const hostcore::FilterEntries &Filter() {
    std::lock_guard<std::mutex> guard(gFilterLock);
    if (!gFilter) throw FilterErrorException("no filter library loaded");
    return gFilter->entries();
}

void LoadFilter(const std::string &path) {
    std::lock_guard<std::mutex> guard(gFilterLock);
    if (gFilter && gFilter->path() == path) return;
    try {
        gFilter = std::make_unique<hostcore::FilterLibrary>(path);
    } catch (const hostcore::EnvironmentError &e) {
        throw FilterErrorException(e.what());
    }
}

// ------------------------------------------------------------------
// Sources.

// A binary file object, read under the GIL.  A stream that cannot seek is
// read whole first (by the caller).
class PyFileSource final : public hostcore::DocumentSource {
public:
    explicit PyFileSource(py::object file) : DocumentSource("<file object>"), file_(std::move(file)) {
        py::gil_scoped_acquire gil;
        py::object position = file_.attr("tell")();
        start_ = position.cast<uint64_t>();
        file_.attr("seek")(0, 2);
        uint64_t end = file_.attr("tell")().cast<uint64_t>();
        file_.attr("seek")(start_);
        size_ = end > start_ ? end - start_ : 0;
        if (size_ > hostcore::kMaxDocumentSize)
            throw hostcore::DocumentError("the file object holds 4 GiB or more; such documents cannot be read");
    }
    ~PyFileSource() override {
        py::gil_scoped_acquire gil;
        file_ = py::object();
    }
    // The host's own look (the MacBinary header's): the file object is left
    // where the document starts, for a caller that goes on to read it whole.
    uint32_t Peek(uint64_t position, void *buffer, uint32_t count) override {
        uint32_t stored = 0;
        const bool read = ReadAt(position, buffer, count, &stored);
        py::gil_scoped_acquire gil;
        try {
            file_.attr("seek")(start_);
        } catch (py::error_already_set &) {
            return 0;
        }
        return read ? stored : 0;
    }

private:
    bool ReadAt(uint64_t position, void *buffer, uint32_t count, uint32_t *stored) override {
        *stored = 0;
        if (position >= size_) return true;
        py::gil_scoped_acquire gil;
        try {
            file_.attr("seek")(start_ + position);
            py::bytes data = file_.attr("read")(std::min<uint64_t>(count, size_ - position));
            std::string_view view = data;
            std::memcpy(buffer, view.data(), view.size());
            *stored = static_cast<uint32_t>(view.size());
            return true;
        } catch (py::error_already_set &e) {
            problem_ = std::string("the file object cannot be read: ") + e.what();
            return false;
        }
    }
    py::object file_;
    uint64_t start_ = 0;
};

// What a Python source becomes: bytes are viewed (kept alive by `keep`), a
// path opened, a seekable file object read through PyFileSource.
struct Source {
    std::unique_ptr<hostcore::DocumentSource> source;
    py::object keep;
    bool needsGil = false;  // reading calls back into Python
};

Source MakeSource(const py::object &kind, const py::object &value) {
    Source s;
    std::string k = kind.cast<std::string>();
    if (k == "path") {
        s.source = std::make_unique<hostcore::FileSource>(value.cast<std::string>());
    } else if (k == "bytes") {
        s.keep = value;
        std::string_view view = value.cast<py::bytes>();
        s.source = std::make_unique<hostcore::MemorySource>(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(view.data()), view.size()), "<bytes>");
    } else {
        s.source = std::make_unique<PyFileSource>(value);
        s.needsGil = true;
    }
    // Behind a MacBinary header, the document is its data fork.
    s.source->EndAtDataFork();
    return s;
}

// pdfa=True is of PDF alone, as the command refuses `--pdfa` with another
// format.
void CheckPdfa(bool pdfa, const writers::FormatRow &f) {
    if (pdfa && f.name != "pdf")
        throw py::value_error("pdfa=True writes PDF/A, which is PDF: it goes with \"pdf\", not \"" +
                              std::string(f.name) + "\"");
}

// Runs `work` with the GIL released unless the source reads through Python.
template <typename Work>
auto WithoutGil(const Source &s, Work work) {
    if (s.needsGil) return work();
    py::gil_scoped_release release;
    return work();
}

py::tuple Convert(const py::object &kind, const py::object &value, const std::string &format, bool bodyOnly,
                  bool strict, const std::string &title) {
    const writers::FormatRow *f = writers::FindFormat(format);
    if (f == nullptr) throw py::value_error("no such format: " + format);
    Source s = MakeSource(kind, value);
    std::string out;
    DecodeResult r = WithoutGil(s, [&] {
        std::unique_ptr<writers::DocumentWriter> writer = f->make({.bodyOnly = bodyOnly, .title = title});
        // Text is about as long as its document: one allocation, not a
        // string doubling its way up.
        writer->out.reserve(static_cast<size_t>(std::min<uint64_t>(s.source->size() + s.source->size() / 8 + 4096,
                                                                    uint64_t{1} << 31)));
        DecodeOptions o;
        o.strict = strict;
        DecodeResult result = writers::DecodeDocument(Filter(), *s.source, writer.get(), o);
        out = std::move(writer->out);
        return result;
    });
    // Text formats come back as str, made from the UTF-8 at once (one copy,
    // not bytes and then a decode).
    py::object output;
    if (!f->binary) {
        PyObject *text = PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), "strict");
        if (text == nullptr) throw py::error_already_set();
        output = py::reinterpret_steal<py::object>(text);
    } else {
        output = py::bytes(out);
    }
    return py::make_tuple(output, r.errors, r.errorBytes);
}

// Writes the conversion to `dest` whole or not at all (not at all when
// strict and the document is damaged).
py::tuple ConvertTo(const py::object &kind, const py::object &value, const std::string &format,
                    const std::string &dest, bool bodyOnly, bool pdfa, bool strict, const std::string &title) {
    const writers::FormatRow *f = writers::FindFormat(format);
    if (f == nullptr) throw py::value_error("no such format: " + format);
    CheckPdfa(pdfa, *f);
    Source s = MakeSource(kind, value);
    DecodeResult r = WithoutGil(s, [&] {
        // Without the fonts or the colour profile, PDF/A is an environment
        // error (OSError) naming the package, before any output is begun.
        std::unique_ptr<writers::DocumentWriter> writer =
            f->make({.bodyOnly = bodyOnly, .pdfa = pdfa, .title = title});
        writers::OutputFile file(dest);
        DecodeOptions o;
        o.strict = strict;
        DecodeResult result = writers::DecodeDocument(Filter(), *s.source, writer.get(), o,
                                                        [&](std::string_view piece) { file.Write(piece); });
        // With strict, a damaged document leaves no output behind.
        if (!strict || result.errors.empty()) file.Commit();
        return result;
    });
    return py::make_tuple(r.errors, r.errorBytes);
}

// A batch, as `macwp convert` runs it; returns the records (JSON text, one
// per document, as the manifest's lines) and the summary's counts.
py::tuple ConvertMany(const std::vector<std::string> &inputs, const std::string &format, const std::string &dest,
                      unsigned jobs, bool force, bool strict, bool bodyOnly, bool pdfa,
                      const std::string &manifest) {
    const writers::FormatRow *f = writers::FindFormat(format);
    if (f == nullptr || !f->batch) throw py::value_error("no such format for a batch: " + format);
    CheckPdfa(pdfa, *f);
    if (dest.empty()) throw py::value_error("convert_many needs an output folder");
    std::vector<std::string> records;
    std::ostringstream messages;
    writers::BatchSummary summary;
    {
        py::gil_scoped_release release;
        writers::BatchOptions o;
        o.format = f;
        o.jobs = std::max(1u, jobs);
        o.outputDir = dest;
        o.force = force;
        o.strict = strict;
        o.bodyOnly = bodyOnly;
        o.pdfa = pdfa;
        o.manifest = manifest;
        o.commandVersion = MACWP_MODULE_VERSION;
        o.manifestOptions = writers::BatchManifestOptions(format, inputs, o);
        o.onRecord = [&](const writers::DocumentRecord &r) { records.push_back(writers::RecordJson(r).dump()); };
        summary = writers::ConvertBatch(Filter(), inputs, o, messages);
    }
    return py::make_tuple(records, summary.converted, summary.skipped, summary.damaged, summary.failed,
                          messages.str());
}

// One document of a batch, for a task on a cluster: the source (a path, or
// bytes with the input's name), the output below `dest` where the batch
// would put it (`relative` with the format's extension), and the record the
// batch's manifest would hold for it.  The output is replaced, so that a
// task run again gives the same.
std::string ConvertTask(const py::object &kind, const py::object &value, const std::string &input,
                        const std::string &relative, const std::string &format, const std::string &dest,
                        bool strict, bool bodyOnly, bool pdfa) {
    const writers::FormatRow *f = writers::FindFormat(format);
    if (f == nullptr || !f->batch) throw py::value_error("no such format for a batch: " + format);
    CheckPdfa(pdfa, *f);
    std::filesystem::path rel = hostcore::PathFromUtf8(relative);
    if (rel.empty() || rel.is_absolute() || rel.filename().empty())
        throw py::value_error("relative must be a file's path below its input folder: " + relative);
    for (const auto &part : rel)
        if (part == "..") throw py::value_error("relative must stay below its folder: " + relative);
    // The extension replaced, as the batch does (a name's last '.' past its
    // first character starts it).
    std::string name = hostcore::PathToUtf8(rel.filename());
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    name += f->extension;
    const std::string below = hostcore::PathToUtf8(rel.parent_path());
    std::string out = dest;
    if (!out.empty() && out.back() != '/') out += '/';
    if (!below.empty()) out += below + "/";
    out += name;

    if (kind.cast<std::string>() == "file") throw py::value_error("a task takes a path or bytes, not a file object");
    writers::DocumentRecord record;
    writers::DocumentJob job{.input = input,
                             .relative = relative,
                             .format = f,
                             .output = out,
                             .existing = writers::Existing::kReplace,
                             .strict = strict,
                             .bodyOnly = bodyOnly,
                             .pdfa = pdfa};
    std::vector<std::string> messages;
    writers::JobVerdict verdict = writers::JobVerdict::kFailed;
    const auto started = std::chrono::steady_clock::now();
    Source s;
    try {
        s = MakeSource(kind, value);
    } catch (const std::exception &e) {  // as a batch records an input it cannot open
        messages.push_back("macwp: " + input + ": " + e.what());
        writers::FinishRecord(record, job, verdict, messages);
        return writers::RecordJson(record).dump();
    }
    WithoutGil(s, [&] {
        try {
            std::error_code ec;
            std::filesystem::create_directories(hostcore::PathFromUtf8(out).parent_path(), ec);
            std::span<const uint8_t> whole;
            if (auto *memory = dynamic_cast<hostcore::MemorySource *>(s.source.get())) whole = memory->bytes();
            verdict = writers::ConvertDocumentJob(Filter(), job, *s.source, whole, messages, &record);
        } catch (const std::exception &e) {
            messages.push_back("macwp: " + input + ": " + e.what());
            verdict = writers::JobVerdict::kFailed;
        }
        return 0;
    });
    writers::FinishRecord(record, job, verdict, messages);
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return writers::RecordJson(record).dump();
}

// What `macwp identify --json` and `macwp info --json FILE` give, as JSON
// text.
std::string IdentifyJson(const py::object &kind, const py::object &value) {
    Source s = MakeSource(kind, value);
    return WithoutGil(s, [&] {
        return writers::IdentificationJson(writers::Identify(Filter(), *s.source)).dump();
    });
}

std::string InfoJson(const py::object &kind, const py::object &value) {
    Source s = MakeSource(kind, value);
    return WithoutGil(s, [&] {
        return writers::DocumentInfoJson(writers::DescribeDocument(Filter(), *s.source)).dump();
    });
}

// ------------------------------------------------------------------
// Events, streamed in chunks: the filter decodes straight through on a
// thread of its own and hands over a chunk at a time through a short
// queue, so the calls are exactly those of `macwp events` and memory
// stays flat.

struct EventRecord {
    uint32_t routine;
    uint32_t argCount;
    std::array<uint32_t, 4> args;
};

class EventStream {
public:
    EventStream(const py::object &kind, const py::object &value, bool strict) : strict_(strict) {
        source_ = MakeSource(kind, value);
        if (source_.needsGil) {
            // Reading a file object needs the GIL, which the consumer holds
            // while it waits; such a source is read whole first.
            py::bytes data = value.attr("read")();
            source_ = MakeSource(py::str("bytes"), data);
        }
        worker_ = std::thread([this] { Run(); });
    }
    ~EventStream() { Stop(); }

    // The next chunk of (routine, args) tuples, or None at the end.
    py::object Next() {
        std::vector<EventRecord> chunk;
        {
            py::gil_scoped_release release;
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty() || done_; });
            if (!queue_.empty()) {
                chunk = std::move(queue_.front());
                queue_.pop_front();
                changed_.notify_all();
            }
        }
        if (chunk.empty()) {
            if (!error_.empty()) {
                std::string e = error_;
                error_.clear();
                if (formatError_) {
                    PyErr_SetObject(gFormatError, py::make_tuple(e, errorByte_).ptr());
                    throw py::error_already_set();
                }
                throw std::runtime_error(e);
            }
            return py::none();
        }
        py::list out;
        for (const EventRecord &e : chunk) {
            py::list args;
            for (uint32_t i = 0; i < e.argCount; ++i) args.append(e.args[i]);
            out.append(py::make_tuple(e.routine, args));
        }
        return out;
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
            changed_.notify_all();
        }
        if (worker_.joinable()) {
            py::gil_scoped_release release;
            worker_.join();
        }
    }

private:
    static constexpr size_t kChunk = 8192;
    static constexpr size_t kQueued = 4;

    struct Cancelled {};

    class Collector final : public writers::DocumentWriter {
    public:
        explicit Collector(EventStream &s) : s_(s) {}
        void Text(std::string_view bytes) override {
            for (unsigned char b : bytes) Add({KF_RTN_CHAR, 1, {b, 0, 0, 0}});
        }
        void Call(const hostcore::FilterCall &c) override { Add({c.routine, c.argCount, c.args}); }
        void Finish() override { s_.Hand(std::move(chunk_)); }

    private:
        void Add(const EventRecord &e) {
            chunk_.push_back(e);
            if (chunk_.size() >= kChunk) {
                s_.Hand(std::move(chunk_));
                chunk_.clear();
            }
        }
        EventStream &s_;
        std::vector<EventRecord> chunk_;
    };

    void Hand(std::vector<EventRecord> chunk) {
        if (chunk.empty()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return queue_.size() < kQueued || cancelled_; });
        if (cancelled_) throw Cancelled{};
        queue_.push_back(std::move(chunk));
        changed_.notify_all();
    }

    void Run() {
        std::string error;
        bool formatError = false;
        uint32_t errorByte = 0;
        try {
            Collector collector(*this);
            DecodeOptions o;
            o.strict = strict_;
            DecodeResult r = writers::DecodeDocument(Filter(), *source_.source, &collector, o);
            if (strict_ && !r.errors.empty()) {
                error = r.errors.front();
                errorByte = r.errorBytes.front();
                formatError = true;
            }
        } catch (const Cancelled &) {
        } catch (const std::exception &e) {
            error = e.what();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = error;
        formatError_ = formatError;
        errorByte_ = errorByte;
        done_ = true;
        changed_.notify_all();
    }

    bool strict_;
    Source source_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<EventRecord>> queue_;
    bool done_ = false, cancelled_ = false;
    std::string error_;
    bool formatError_ = false;
    uint32_t errorByte_ = 0;
};

// ------------------------------------------------------------------
// A document with random access through its paragraph index.

class Document {
public:
    // With `indexPath`, the index that file holds (read a line at a time as
    // slices need it); without, one built here and held in memory.
    Document(const std::string &path, const std::optional<std::string> &indexPath) : source_(path) {
        source_.EndAtDataFork();
        if (indexPath) {
            indexPath_ = *indexPath;
            index_ = std::make_unique<writers::IndexFile>(*indexPath, source_);
        } else {
            py::gil_scoped_release release;
            writers::BuildIndex(Filter(), source_, 16, [&](std::string_view piece) { built_.append(piece); });
            index_ = std::make_unique<writers::IndexFile>(std::make_unique<std::istringstream>(built_), source_);
        }
    }
    uint32_t Paragraphs() const { return index_->paragraphs(); }
    py::bytes IndexText() const {
        if (indexPath_.empty()) return py::bytes(built_);
        std::ifstream in(hostcore::PathFromUtf8(indexPath_), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) throw hostcore::EnvironmentError(indexPath_ + ": cannot be read");
        return py::bytes(text.str());
    }

    // The text of paragraphs first to last (from 1, inclusive), as
    // `macwp text --paragraphs first-last --index` gives it.
    py::bytes Text(uint32_t first, uint32_t last) {
        std::string out;
        {
            py::gil_scoped_release release;
            writers::TextOptions t;
            t.firstParagraph = first;
            t.lastParagraph = last;
            DecodeOptions o;
            o.lastParagraph = last;
            std::optional<writers::IndexEntry> entry = index_->Before(first);
            if (entry) {
                o.start = &entry->checkpoint;
                o.paragraphsBefore = t.paragraphsBefore = entry->paragraphs;
                o.notesBefore = t.notesBefore = entry->notes;
            }
            writers::TextWriter writer(t);
            writers::DecodeChecked(Filter(), source_, *index_, &writer, o);
            out = std::move(writer.out);
        }
        return py::bytes(out);
    }

private:
    hostcore::FileSource source_;
    std::string indexPath_;
    std::string built_;
    std::unique_ptr<writers::IndexFile> index_;
};

}  // namespace

PYBIND11_MODULE(_macwp, m) {
    m.doc() = "The native part of macwp; use the macwp package.";
    gFilterError = py::register_exception<FilterErrorException>(m, "FilterError", PyExc_RuntimeError).ptr();
    static py::object formatError =
        py::reinterpret_borrow<py::object>(PyErr_NewException("_macwp.NativeFormatError", PyExc_ValueError, nullptr));
    gFormatError = formatError.ptr();
    m.attr("NativeFormatError") = formatError;
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const hostcore::DocumentError &e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const hostcore::EnvironmentError &e) {
            PyErr_SetString(PyExc_OSError, e.what());
        }
    });

    m.def(
        "formats",
        [] {
            py::list rows;
            for (const writers::FormatRow &row : writers::Formats()) {
                py::dict d;
                d["name"] = std::string(row.name);
                d["extension"] = std::string(row.extension);
                d["binary"] = row.binary;
                d["batch"] = row.batch;
                d["media_type"] = std::string(row.mediaType);
                d["summary"] = std::string(row.summary);
                d["leaves_out"] = std::string(row.leavesOut);
                rows.append(d);
            }
            return rows;
        },
        "The formats this build writes, one dict each, from the command's own table.");
    m.def("convert_many", &ConvertMany, py::arg("inputs"), py::arg("format"), py::arg("dest"), py::arg("jobs"),
          py::arg("force"), py::arg("strict"), py::arg("body_only"), py::arg("pdfa"), py::arg("manifest"),
          "Runs a batch; returns (records as JSON text, converted, skipped, damaged, failed, messages).");
    m.def("convert_task", &ConvertTask, py::arg("kind"), py::arg("value"), py::arg("input"), py::arg("relative"),
          py::arg("format"), py::arg("dest"), py::arg("strict"), py::arg("body_only"), py::arg("pdfa"),
          "Converts one document of a batch; returns its record as JSON text.");
    m.def("load_filter", &LoadFilter, py::arg("path"), "Loads and checks the filter library at path.");
    m.def("convert", &Convert, py::arg("kind"), py::arg("value"), py::arg("format"), py::arg("body_only"),
          py::arg("strict"), py::arg("title"),
          "Converts a source; returns (output: str for text formats, else bytes; error messages, error byte "
          "positions).");
    m.def("convert_to", &ConvertTo, py::arg("kind"), py::arg("value"), py::arg("format"), py::arg("dest"),
          py::arg("body_only"), py::arg("pdfa"), py::arg("strict"), py::arg("title"),
          "Converts a source into the file dest; returns (error messages, error byte positions).");
    m.def("identify", &IdentifyJson, py::arg("kind"), py::arg("value"),
          "What macwp identify --json says of a source, as JSON text.");
    m.def("info", &InfoJson, py::arg("kind"), py::arg("value"),
          "What macwp info --json says of a document, as JSON text.");
    py::class_<EventStream>(m, "EventStream")
        .def(py::init<py::object, py::object, bool>())
        .def("next", &EventStream::Next)
        .def("stop", &EventStream::Stop);
    py::class_<Document>(m, "Document")
        .def(py::init<std::string, std::optional<std::string>>())
        .def("paragraphs", &Document::Paragraphs)
        .def("index_text", &Document::IndexText)
        .def("text", &Document::Text);
}

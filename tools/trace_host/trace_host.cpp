// trace_host: a host that loads the filter by file name at run time
// through the host core (FilterLibrary: KfGetRtns alone, everything else
// through the entry-point table, as a real host does) and decodes through
// the core's DocumentSession.  It decodes each document named on the
// command line and prints the trace of output calls in the core's text
// form (call_text.h), one call a line and one EmitChar line per character,
// so that the traces of the native and the Windows builds can be compared
// byte for byte.
//
//   trace_host [--resume-at-breaks] [--stop-at N] [--save-record FILE]
//              [--load-record FILE] LIBRARY DOCUMENT...
//
// Each document's trace is preceded by the line "# document NAME".  Lines
// that start with '#' are the host's own notes; no call line does.
//
// A decode from the start opens the document (KfStreamOpen), announces the
// section (KfStreamSection) and reads until the end of the data.  The host
// answers 1 to EmitBreak(1) when it is asked to stop at breaks; where the
// filter honours it the read ends, and the host notes "# stop N at P" with
// the stream position P that KfStreamTell wrote into the record.
//   --resume-at-breaks  after every stop, copy the record out (KfStreamTell,
//                       KfGetData), drop the instance and go on in a fresh
//                       one: KfStreamOpen, KfSetData, KfStreamSeek.
//   --stop-at N         end the decode at the Nth stop; it fails when the
//                       document stops fewer times.
//   --save-record FILE  write the 200-byte state record, taken when the
//                       decode ends (at the stop of --stop-at, or at the end
//                       of the data), to FILE.
//   --load-record FILE  start from a record instead of the document's
//                       start: KfStreamOpen, KfSetData with the record,
//                       KfStreamSeek, then read on.  No section is announced.
// The record options take a single document.
//
// Exit status: 0 when every document decoded, 1 on a failure (the library,
// a file, a record, the filter's answers), 2 on a usage error.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "hostcore/call_text.h"
#include "hostcore/document_session.h"
#include "hostcore/document_source.h"
#include "hostcore/filter_library.h"
#include "macwp/macwp.h"
#include "hostcore/state_record.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using macwp::hostcore::CallReceiver;
using macwp::hostcore::DocumentSession;
using macwp::hostcore::FileSource;
using macwp::hostcore::FilterCall;
using macwp::hostcore::FilterLibrary;
using macwp::hostcore::StateRecord;

// Reads that make no progress cannot keep a decode going for ever: a
// document is read in far fewer calls than this.
constexpr int kMaxReads = 1 << 22;

// The trace goes to standard output in pieces of about this size.
constexpr size_t kOutputChunk = 64 * 1024;

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ------------------------------------------------------------------
// The trace, written as the calls arrive.

void WriteOut(std::string &out) {
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
        throw Failure("cannot write the trace");
    }
    out.clear();
}

class TraceWriter final : public CallReceiver {
public:
    explicit TraceWriter(bool answerStops) : answerStops_(answerStops) { out_.reserve(2 * kOutputChunk); }

    void OnText(std::string_view bytes) override {
        for (unsigned char byte : bytes) {
            macwp::hostcore::AppendCall(out_, macwp::hostcore::MakeCall(KF_RTN_CHAR, {byte}));
            out_ += '\n';
            if (out_.size() >= kOutputChunk) WriteOut(out_);
        }
        stopAsked_ = false;
    }
    uint32_t OnCall(const FilterCall &call) override {
        macwp::hostcore::AppendCall(out_, call);
        out_ += '\n';
        if (out_.size() >= kOutputChunk) WriteOut(out_);
        const bool stop = answerStops_ && call.routine == KF_RTN_BREAK && call.args[0] == 1;
        stopAsked_ = stop;
        return stop ? 1u : 0u;
    }

    // A note of the host's own, "# ..." and its line end.
    void Note(const std::string &line) { out_ += "# " + line + "\n"; }
    // What is left of the trace, to standard output.
    void Flush() { WriteOut(out_); }

    // The last call was EmitBreak(1), answered 1.
    bool stopAsked() const { return stopAsked_; }
    void ClearStop() { stopAsked_ = false; }

private:
    std::string out_;
    bool answerStops_;
    bool stopAsked_ = false;
};

// ------------------------------------------------------------------
// Files.

// A record file: exactly the 200 bytes of a state record.
StateRecord ReadRecord(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw Failure("cannot open " + name);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Failure("cannot read " + name);
    if (bytes.size() != KF_STATE_SIZE) {
        throw Failure(name + " holds " + std::to_string(bytes.size()) + " bytes, not a " +
                      std::to_string(KF_STATE_SIZE) + "-byte state record");
    }
    StateRecord record;
    std::memcpy(record.data(), bytes.data(), KF_STATE_SIZE);
    return record;
}

void WriteRecord(const std::string &name, const StateRecord &record) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(record.data()), static_cast<std::streamsize>(KF_STATE_SIZE));
    out.close();
    if (!out) throw Failure("cannot write " + name);
}

// ------------------------------------------------------------------
// One document.

struct Options {
    std::string library;
    std::vector<std::string> documents;
    bool resumeAtBreaks = false;
    unsigned stopAt = 0;
    std::string saveRecord;
    std::string loadRecord;
};

// KfStreamTell, then KfGetData: the record with the stream position.
StateRecord Take(DocumentSession &session) {
    session.Tell();
    return session.GetRecord();
}

// KfSetData, then KfStreamSeek to the record's position.
void PutBack(DocumentSession &session, const StateRecord &record) {
    session.SetRecord(record);
    if (!session.Seek()) throw Failure("KfStreamSeek failed");
}

// Decodes one document and writes its trace.
void Decode(const FilterLibrary &library, const Options &options, const std::string &name, TraceWriter &writer) {
    std::unique_ptr<FileSource> source;
    try {
        source = std::make_unique<FileSource>(name);
    } catch (const std::runtime_error &e) {
        throw Failure(std::string("cannot open ") + e.what());
    }
    writer.Note("document " + name);

    auto session = std::make_unique<DocumentSession>(library.entries(), *source, writer);
    session->Open();
    if (options.loadRecord.empty()) {
        session->Section();
    } else {
        PutBack(*session, ReadRecord(options.loadRecord));
    }

    unsigned stops = 0;
    bool ended = false;  // by --stop-at
    for (int reads = 0;; ++reads) {
        if (reads == kMaxReads) throw Failure(name + ": the filter never reached the end");
        writer.ClearStop();
        session->Read();
        const uint32_t result = session->lastResult() & 0xFFFF;
        if (!source->problem().empty()) throw Failure(source->problem());
        if (result == KF_READ_END) break;
        if (result != KF_READ_STOPPED) {
            throw Failure(name + ": KfStreamRead gave " + std::to_string(result));
        }
        // Stopped after a format error: the next read goes on.
        if (!writer.stopAsked()) continue;

        ++stops;
        StateRecord record = Take(*session);
        writer.Note("stop " + std::to_string(stops) + " at " +
                    std::to_string(record.Get<uint32_t>(KF_RECORD_RESUME_POS)));
        if (stops == options.stopAt) {
            ended = true;
            break;
        }
        if (options.resumeAtBreaks) {
            session.reset();
            session = std::make_unique<DocumentSession>(library.entries(), *source, writer);
            session->Open();
            PutBack(*session, record);
        }
    }
    if (options.stopAt > 0 && !ended) {
        throw Failure(name + " stops " + std::to_string(stops) + " times, not " +
                      std::to_string(options.stopAt));
    }
    if (!options.saveRecord.empty()) WriteRecord(options.saveRecord, Take(*session));
}

int Run(const Options &options) {
    std::unique_ptr<FilterLibrary> library;
    try {
        library = std::make_unique<FilterLibrary>(options.library);
    } catch (const std::runtime_error &e) {
        throw Failure(std::string("cannot load ") + e.what());
    }
    TraceWriter writer(options.resumeAtBreaks || options.stopAt > 0);
    for (const std::string &name : options.documents) {
        try {
            Decode(*library, options, name, writer);
        } catch (const std::exception &) {
            // The trace up to the failure, for the one who reads the error.
            writer.Flush();
            throw;
        }
    }
    writer.Flush();
    if (std::fflush(stdout) != 0) throw Failure("cannot write the trace");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
    // The trace's lines end in "\n" on every build.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Options options;
    CLI::App app{"Loads the macwp filter and prints the output calls it makes for each document."};
    app.add_flag("--resume-at-breaks", options.resumeAtBreaks,
                 "Stop at every break and go on in a fresh instance from the copied record");
    app.add_option("--stop-at", options.stopAt, "End the decode at the Nth stop at a break")
        ->check(CLI::PositiveNumber);
    app.add_option("--save-record", options.saveRecord,
                   "Write the state record, taken where the decode ends, to FILE");
    app.add_option("--load-record", options.loadRecord,
                   "Resume from the state record in FILE instead of the document's start")
        ->check(CLI::ExistingFile);
    app.add_option("library", options.library, "The filter library (libmacwp.so, macwp.dll)")
        ->required();
    app.add_option("documents", options.documents, "The documents to decode")->required();
    try {
        app.parse(argc, argv);
        if ((!options.saveRecord.empty() || !options.loadRecord.empty()) &&
            options.documents.size() != 1) {
            throw CLI::ValidationError("--save-record and --load-record take one document");
        }
    } catch (const CLI::ParseError &e) {
        int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    try {
        return Run(options);
    } catch (const std::exception &e) {
        std::fflush(stdout);
        std::fprintf(stderr, "trace_host: %s\n", e.what());
        return 1;
    }
}

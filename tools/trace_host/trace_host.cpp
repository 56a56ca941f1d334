// trace_host: a host that loads the filter by file name at run time
// (dlopen on Linux, LoadLibrary on Windows), looks up KfGetRtns alone and
// calls everything else through the entry-point table, as a real host does.
// It decodes each document named on the command line and prints the trace
// of output calls in the text form of tests/support/trace.h, one call a
// line, so that the traces of the native and the Windows builds can be
// compared byte for byte.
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
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "macwp/macwp.h"
#include "support/trace.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using macwp::test::Call;
using macwp::test::FormatCall;
using Record = std::array<uint8_t, KF_STATE_SIZE>;

// The user words every output call must end with.
constexpr uint32_t kUser1 = 0x11111111u;
constexpr uint32_t kUser2 = 0x22222222u;

// Reads that make no progress cannot keep a decode going for ever: a
// document is read in far fewer calls than this.
constexpr int kMaxReads = 1 << 22;

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ------------------------------------------------------------------
// The library, loaded by file name.

// A bare file name is the file in the current directory, never a name for
// the system's library search.
std::string AsPath(std::string name) {
#if defined(_WIN32)
    for (char &c : name) {
        if (c == '/') c = '\\';
    }
    if (name.find_first_of("\\:") == std::string::npos) name = ".\\" + name;
#else
    if (name.find('/') == std::string::npos) name = "./" + name;
#endif
    return name;
}

class Library {
public:
    explicit Library(const std::string &name) {
        std::string path = AsPath(name);
#if defined(_WIN32)
        module_ = LoadLibraryA(path.c_str());
        if (module_ == nullptr) {
            throw Failure("cannot load " + name + ": error " + std::to_string(GetLastError()));
        }
        FARPROC symbol = GetProcAddress(module_, "KfGetRtns");
        if (symbol == nullptr) {
            FreeLibrary(module_);
            throw Failure(name + " has no KfGetRtns");
        }
        getRtns_ = reinterpret_cast<KfGetRtnsFn>(reinterpret_cast<void (*)(void)>(symbol));
#else
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw Failure("cannot load " + name + ": " + dlerror());
        void *symbol = dlsym(handle_, "KfGetRtns");
        if (symbol == nullptr) {
            dlclose(handle_);
            throw Failure(name + " has no KfGetRtns");
        }
        getRtns_ = reinterpret_cast<KfGetRtnsFn>(symbol);
#endif
    }
    ~Library() {
#if defined(_WIN32)
        FreeLibrary(module_);
#else
        dlclose(handle_);
#endif
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    KfGetRtnsFn getRtns() const { return getRtns_; }

private:
#if defined(_WIN32)
    HMODULE module_ = nullptr;
#else
    void *handle_ = nullptr;
#endif
    KfGetRtnsFn getRtns_ = nullptr;
};

// The entry points, as KfGetRtns hands them out.
class Filter {
public:
    explicit Filter(const Library &library) {
        table_.fill(nullptr);
        library.getRtns()(table_.data(), KF_TABLE_VERSION);
        for (int slot : {KF_SLOT_STREAM_OPEN, KF_SLOT_STREAM_SECTION, KF_SLOT_STREAM_READ,
                         KF_SLOT_STREAM_TELL, KF_SLOT_STREAM_SEEK, KF_SLOT_GET_INFO,
                         KF_SLOT_GET_DATA, KF_SLOT_SET_DATA, KF_SLOT_LOCAL_UP, KF_SLOT_LOCAL_DOWN,
                         KF_SLOT_ALLOC_PROC, KF_SLOT_FREE_PROC, KF_SLOT_SET_USER,
                         KF_SLOT_SET_SO_RTN}) {
            if (table_[static_cast<size_t>(slot)] == nullptr) {
                throw Failure("the entry-point table has no entry in slot " + std::to_string(slot));
            }
        }
        uint32_t marker = 0;
        if (Slot<KfGetInfoFn>(KF_SLOT_GET_INFO)(&marker, KF_INFO_MARKER) != 1 ||
            marker != KF_FILTER_MARKER) {
            throw Failure("the library is not the macwp filter (no filter marker)");
        }
        uint16_t size = 0;
        if (Slot<KfGetInfoFn>(KF_SLOT_GET_INFO)(&size, KF_INFO_STATE_SIZE) != 1 ||
            size != KF_STATE_SIZE) {
            throw Failure("the filter's state record is not " + std::to_string(KF_STATE_SIZE) +
                          " bytes");
        }
    }

    template <typename Fn>
    Fn Slot(int slot) const {
        return reinterpret_cast<Fn>(
            reinterpret_cast<void (*)(void)>(table_[static_cast<size_t>(slot)]));
    }

private:
    std::array<KfEntry, KF_TABLE_SLOTS> table_{};
};

// ------------------------------------------------------------------
// The host's file object: the document's bytes in memory.

struct DocumentFile {
    HostFile host;  // first, so the filter's HostFile* is this object
    const std::vector<uint8_t> *data;
    uint32_t position;
};

DocumentFile *Self(HostFile *file) { return reinterpret_cast<DocumentFile *>(file); }

uint32_t KF_CALL FileRead(HostFile *file, void *buffer, uint32_t count, uint32_t *stored) {
    DocumentFile *self = Self(file);
    size_t size = self->data->size();
    size_t available = self->position < size ? size - self->position : 0;
    uint32_t n = count < available ? count : static_cast<uint32_t>(available);
    if (n > 0) std::memcpy(buffer, self->data->data() + self->position, n);
    self->position += n;
    *stored = n;
    return 0;
}

// A position past the end is allowed, as for a file; reads there store 0.
uint32_t KF_CALL FileSeek(HostFile *file, uint32_t origin, uint32_t position) {
    if (origin != 0) return 1;
    Self(file)->position = position;
    return 0;
}

uint32_t KF_CALL FileTell(HostFile *file, uint32_t *position) {
    *position = Self(file)->position;
    return 0;
}

// ------------------------------------------------------------------
// The output routines.  They take no host pointer, so the trace being
// written is the one current decode's.

struct Recorder {
    std::string *out = nullptr;
    bool answerStops = false;   // answer 1 to EmitBreak(1)
    bool stopAsked = false;     // the last call was EmitBreak(1) answered 1
    uint64_t badUserWords = 0;  // calls whose last two words were wrong
};
Recorder g_recorder;

uint32_t Emit(uint32_t number, std::vector<uint32_t> args, uint32_t user1, uint32_t user2) {
    Call call;
    call.number = number;
    call.args = std::move(args);
    if (user1 != kUser1 || user2 != kUser2) ++g_recorder.badUserWords;
    *g_recorder.out += FormatCall(call);
    *g_recorder.out += '\n';
    bool stop = g_recorder.answerStops && number == KF_RTN_BREAK && call.args[0] == 1;
    g_recorder.stopAsked = stop;
    return stop ? 1u : 0u;
}

uint32_t KF_CALL OnChar(uint32_t code, uint32_t u1, uint32_t u2) {
    return Emit(KF_RTN_CHAR, {code}, u1, u2);
}
uint32_t KF_CALL OnSpecial(uint32_t code, uint32_t u1, uint32_t u2) {
    return Emit(KF_RTN_SPECIAL, {code}, u1, u2);
}
uint32_t KF_CALL OnFontSize(uint32_t size, uint32_t u1, uint32_t u2) {
    return Emit(KF_RTN_FONT_SIZE, {size}, u1, u2);
}
uint32_t KF_CALL OnTabStop(const TabStopRecord *r, uint32_t u1, uint32_t u2) {
    return Emit(KF_RTN_TAB_STOP, {r->stopKind, r->alignChar, r->leaderChar, r->position}, u1, u2);
}
uint32_t KF_CALL OnBreak(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2) {
    return Emit(KF_RTN_BREAK, {kind, zero}, u1, u2);
}
uint32_t KF_CALL OnSectionKind(uint32_t a, uint32_t b, uint32_t c, uint32_t u1, uint32_t u2) {
    return Emit(KF_RTN_SECTION_KIND, {a, b, c}, u1, u2);
}
uint32_t KF_CALL OnFormatError(uint32_t one, uint32_t u1, uint32_t u2) {
    return Emit(KF_RTN_FORMAT_ERROR, {one}, u1, u2);
}
uint32_t KF_CALL OnFontId(uint32_t font, uint32_t u1, uint32_t u2) {
    return Emit(KF_RTN_FONT_ID, {font}, u1, u2);
}
uint32_t KF_CALL OnLineSpacing(uint32_t kind, uint32_t height, uint32_t z1, uint32_t z2,
                               uint32_t u1, uint32_t u2) {
    return Emit(KF_RTN_LINE_SPACING, {kind, height, z1, z2}, u1, u2);
}
uint32_t KF_CALL OnRegionStart(uint32_t tag, uint32_t position, uint32_t zero, uint32_t u1,
                               uint32_t u2) {
    return Emit(KF_RTN_REGION_START, {tag, position, zero}, u1, u2);
}
uint32_t KF_CALL OnRegionEnd(uint32_t tag, uint32_t minusOne, uint32_t u1, uint32_t u2) {
    return Emit(KF_RTN_REGION_END, {tag, minusOne}, u1, u2);
}
uint32_t KF_CALL OnProperty(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t u1,
                            uint32_t u2) {
    return Emit(KF_RTN_PROPERTY, {kind, v1, v2, v3}, u1, u2);
}

// ------------------------------------------------------------------
// One filter instance with its stream over one document.

class Instance {
public:
    Instance(const Filter &filter, DocumentFile &file) : filter_(filter) {
        proc_ = filter_.Slot<KfAllocProcFn>(KF_SLOT_ALLOC_PROC)();
        if (proc_ == nullptr) throw Failure("KfAllocProc gave no instance");
        filter_.Slot<KfSetUserFn>(KF_SLOT_SET_USER)(kUser1, kUser2, proc_);
        filter_.Slot<KfLocalUpFn>(KF_SLOT_LOCAL_UP)(&file.host, &stream_, proc_);
        if (stream_ == nullptr) {
            filter_.Slot<KfFreeProcFn>(KF_SLOT_FREE_PROC)(proc_);
            throw Failure("KfLocalUp gave no stream");
        }
        Register(KF_RTN_CHAR, &OnChar);
        Register(KF_RTN_SPECIAL, &OnSpecial);
        Register(KF_RTN_FONT_SIZE, &OnFontSize);
        Register(KF_RTN_TAB_STOP, &OnTabStop);
        Register(KF_RTN_BREAK, &OnBreak);
        Register(KF_RTN_SECTION_KIND, &OnSectionKind);
        Register(KF_RTN_FORMAT_ERROR, &OnFormatError);
        Register(KF_RTN_FONT_ID, &OnFontId);
        Register(KF_RTN_LINE_SPACING, &OnLineSpacing);
        Register(KF_RTN_REGION_START, &OnRegionStart);
        Register(KF_RTN_REGION_END, &OnRegionEnd);
        Register(KF_RTN_PROPERTY, &OnProperty);
    }
    ~Instance() {
        HostFile *back = nullptr;
        filter_.Slot<KfLocalDownFn>(KF_SLOT_LOCAL_DOWN)(stream_, &back);
        filter_.Slot<KfFreeProcFn>(KF_SLOT_FREE_PROC)(proc_);
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    void Open() {
        FileDescription desc{};
        filter_.Slot<KfStreamOpenFn>(KF_SLOT_STREAM_OPEN)(stream_, 0, 0, &desc, proc_);
    }
    void Section() { filter_.Slot<KfStreamSectionFn>(KF_SLOT_STREAM_SECTION)(stream_, proc_); }
    uint32_t Read() { return filter_.Slot<KfStreamReadFn>(KF_SLOT_STREAM_READ)(stream_, proc_); }

    // KfStreamTell, then KfGetData: the record with the stream position.
    Record Take() {
        filter_.Slot<KfStreamTellFn>(KF_SLOT_STREAM_TELL)(stream_, proc_);
        Record record{};
        filter_.Slot<KfGetDataFn>(KF_SLOT_GET_DATA)(record.data(), proc_);
        return record;
    }
    // KfSetData, then KfStreamSeek to the record's position.
    void PutBack(const Record &record) {
        Record copy = record;
        filter_.Slot<KfSetDataFn>(KF_SLOT_SET_DATA)(copy.data(), proc_);
        uint32_t result = filter_.Slot<KfStreamSeekFn>(KF_SLOT_STREAM_SEEK)(stream_, proc_);
        if ((result & 0xFFFF) != KF_SEEK_OK) throw Failure("KfStreamSeek failed");
    }

private:
    template <typename Fn>
    void Register(uint32_t number, Fn fn) {
        filter_.Slot<KfSetSoRtnFn>(KF_SLOT_SET_SO_RTN)(number, KF_ROUTINE(fn), proc_);
    }

    const Filter &filter_;
    Proc *proc_ = nullptr;
    Stream *stream_ = nullptr;
};

uint32_t ResumePos(const Record &record) {
    return static_cast<uint32_t>(record[0]) | static_cast<uint32_t>(record[1]) << 8 |
           static_cast<uint32_t>(record[2]) << 16 | static_cast<uint32_t>(record[3]) << 24;
}

// ------------------------------------------------------------------
// Files.

std::vector<uint8_t> ReadDocumentBytes(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw Failure("cannot open " + name);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Failure("cannot read " + name);
    if (bytes.size() > 0xFFFFFFFFu) throw Failure(name + " is larger than 4 GiB");
    return bytes;
}

Record ReadRecord(const std::string &name) {
    std::vector<uint8_t> bytes = ReadDocumentBytes(name);
    if (bytes.size() != KF_STATE_SIZE) {
        throw Failure(name + " holds " + std::to_string(bytes.size()) + " bytes, not a " +
                      std::to_string(KF_STATE_SIZE) + "-byte state record");
    }
    Record record{};
    std::memcpy(record.data(), bytes.data(), record.size());
    return record;
}

void WriteRecord(const std::string &name, const Record &record) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(record.data()),
              static_cast<std::streamsize>(record.size()));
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

// Decodes one document and appends its trace to `out`.
void Decode(const Filter &filter, const Options &options, const std::string &name,
            std::string &out) {
    std::vector<uint8_t> bytes = ReadDocumentBytes(name);
    DocumentFile file{{nullptr, &FileRead, nullptr, &FileSeek, &FileTell}, &bytes, 0};

    out += "# document " + name + "\n";
    g_recorder = Recorder{};
    g_recorder.out = &out;
    g_recorder.answerStops = options.resumeAtBreaks || options.stopAt > 0;

    auto instance = std::make_unique<Instance>(filter, file);
    instance->Open();
    if (options.loadRecord.empty()) {
        instance->Section();
    } else {
        instance->PutBack(ReadRecord(options.loadRecord));
    }

    unsigned stops = 0;
    bool ended = false;  // by --stop-at
    for (int reads = 0;; ++reads) {
        if (reads == kMaxReads) throw Failure(name + ": the filter never reached the end");
        g_recorder.stopAsked = false;
        uint32_t result = instance->Read() & 0xFFFF;
        if (result == KF_READ_END) break;
        if (result != KF_READ_STOPPED) {
            throw Failure(name + ": KfStreamRead gave " + std::to_string(result));
        }
        // Stopped after a format error: the next read goes on.
        if (!g_recorder.stopAsked) continue;

        ++stops;
        Record record = instance->Take();
        out += "# stop " + std::to_string(stops) + " at " + std::to_string(ResumePos(record)) + "\n";
        if (stops == options.stopAt) {
            ended = true;
            break;
        }
        if (options.resumeAtBreaks) {
            instance.reset();
            instance = std::make_unique<Instance>(filter, file);
            instance->Open();
            instance->PutBack(record);
        }
    }
    if (options.stopAt > 0 && !ended) {
        throw Failure(name + " stops " + std::to_string(stops) + " times, not " +
                      std::to_string(options.stopAt));
    }
    if (!options.saveRecord.empty()) WriteRecord(options.saveRecord, instance->Take());
    if (g_recorder.badUserWords > 0) {
        throw Failure(name + ": " + std::to_string(g_recorder.badUserWords) +
                      " output calls did not end with the user words");
    }
}

int Run(const Options &options) {
    Library library(options.library);
    Filter filter(library);
    for (const std::string &name : options.documents) {
        std::string out;
        try {
            Decode(filter, options, name, out);
        } catch (const Failure &) {
            // The trace up to the failure, for the one who reads the error.
            std::fwrite(out.data(), 1, out.size(), stdout);
            throw;
        }
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
            throw Failure("cannot write the trace");
        }
    }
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

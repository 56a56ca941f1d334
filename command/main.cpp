// macwp: Mac WordPerfect 1.0 documents to text, HTML, DOCX, ODT, Markdown
// and event traces.
//
//   macwp text DOC [-o FILE] [--body-only] [--strict] [--paragraphs A-B [--index FILE]]
//   macwp html DOC [-o FILE] [--body-only] [--strict]
//   macwp docx|odt|md DOC [-o FILE] [--body-only] [--strict]
//   macwp events DOC [-o FILE] [--strict]
//   macwp info [FILE [--json]]
//   macwp identify FILE... [--json]
//   macwp index DOC -o FILE [--every K]
//   macwp convert --to text|html|docx|odt|md [-j N] -o OUTDIR [--force] INPUT...
//
// DOC may be "-" for standard input.  Exit status: 0 ok, 1 a document
// problem (format errors, a failed file of a batch), 2 usage or environment
// (bad arguments, a missing file, a filter that will not load, an index
// that does not fit).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cwchar>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "features/batch/batch.h"
#include "model/decode_document.h"
#include "features/info/document_info.h"
#include "hostcore/document_source.h"
#include "hostcore/errors.h"
#include "hostcore/filter_library.h"
#include "writers/format_table.h"
#include "features/identify/identify.h"
#include "features/info/metadata_json.h"
#include "features/index/index.h"
#include "common/spill_file.h"
#include "features/output/output_file.h"
#include "hostcore/paths.h"

#ifndef MACWP_VERSION
// Used when the build defines no version: --version then prints "macwp unknown".
#define MACWP_VERSION "unknown"
#endif

namespace {

using namespace macwp::writers;
using macwp::hostcore::DocumentError;
using macwp::hostcore::DocumentSource;
using macwp::hostcore::EnvironmentError;
using macwp::hostcore::FilterLibrary;

// "a" or "an" before a format's name, as it is read letter by letter
// ("an odt file", "a docx file", "a pdf file").
std::string_view ArticleFor(std::string_view name) {
    return !name.empty() && std::string_view("aefhilmnorsx").find(name[0]) != std::string_view::npos ? "an" : "a";
}

constexpr int kOk = 0, kDocument = 1, kUsage = 2;

// Both ends are inclusive, and the defaults take the whole document. UINT32_MAX as `last` means no
// upper end, so ParseParagraphs does not accept it as a typed number.
struct Paragraphs {
    uint32_t first = 1, last = UINT32_MAX;
};

// "A-B", "A-" or "A", paragraphs counted from 1.
std::string ParseParagraphs(const std::string &text, Paragraphs &out) {
    const std::string allowed = "; give A-B, A- or A, with 1 <= A <= B <= 4294967294";
    // At most ten digits reach stoull, so it can neither overflow nor throw. 4294967295 also has
    // ten digits and is refused by the upper test. Signs and spaces fail the digit test.
    auto number = [](const std::string &s, uint32_t &value) {
        if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        unsigned long long v = std::stoull(s);
        if (v < 1 || v >= UINT32_MAX) return false;
        value = static_cast<uint32_t>(v);
        return true;
    };
    if (text.empty()) return "--paragraphs needs a range" + allowed;
    size_t dash = text.find('-');
    // With no dash, substr takes the whole text: "7" gives 7 to 7. "3-9" gives 3 to 9 and "3-"
    // gives 3 to UINT32_MAX, while "-9" fails on its empty first number and "1-2-3" on the dash
    // left in "2-3".
    std::string a = text.substr(0, dash);
    if (!number(a, out.first)) return "no such paragraph range: " + text + allowed;
    if (dash == std::string::npos) {
        out.last = out.first;
    } else if (dash + 1 == text.size()) {
        out.last = UINT32_MAX;
    } else if (!number(text.substr(dash + 1), out.last) || out.last < out.first) {
        return "no such paragraph range: " + text + allowed;
    }
    // An empty string means success; Main prints any other and stops. After a failure `out` may
    // already hold a new first paragraph, so it is to be used only on success.
    return {};
}

// The closest subcommand name to a misspelt one, or "".
std::string Closest(const std::string &word, const std::vector<std::string> &names) {
    // Edit distance kept in a single row: after round i, row[j] is the cost of turning the first i
    // characters of a into the first j of b. `diagonal` holds the previous round's row[j - 1],
    // which has been overwritten by the time it is needed. "htlm" against "html" costs two
    // substitutions.
    auto distance = [](const std::string &a, const std::string &b) {
        std::vector<size_t> row(b.size() + 1);
        for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
        for (size_t i = 1; i <= a.size(); ++i) {
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= b.size(); ++j) {
                size_t up = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
                diagonal = up;
            }
        }
        return row[b.size()];
    };
    std::string best;
    size_t bestDistance = 3;  // more than two edits is no suggestion
    // On a tie the earlier name stays. Words of one or two letters are always within two edits of
    // "md", so they get some suggestion.
    for (const std::string &n : names) {
        size_t d = distance(word, n);
        if (d < bestDistance || (d == bestDistance && best.empty() && d <= 2)) {
            best = n;
            bestDistance = d;
        }
    }
    return bestDistance <= 2 ? best : std::string();
}

// A path given with --filter is used as it stands, with no search. Main calls this inside its try
// block, so an exception from loading becomes a message and an exit status.
std::unique_ptr<FilterLibrary> LoadFilter(const std::string &option) {
    if (!option.empty()) return std::make_unique<FilterLibrary>(option);
    return std::make_unique<FilterLibrary>(FilterLibrary::Find(FilterLibrary::ProgramDir()));
}

// Eight upper-case digits, padded with zeros: 255 gives 0x000000FF. With the terminator that is 11
// of the 16 bytes.
std::string Hex32(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

int Info(const FilterLibrary &filter) {
    std::ostringstream o;
    const macwp::hostcore::FilterInfo &info = filter.info();
    o << "filter: " << filter.path() << "\n";
    o << "build: " << info.buildDate << " " << info.buildTime << "\n";
    o << "information items:\n";
    for (uint32_t item = 1; item <= 13; ++item) {
        uint8_t buffer[64] = {};
        if (filter.entries().getInfo(buffer, item) != 1) {
            o << "  " << item << ": (unknown)\n";
            continue;
        }
        o << "  " << item << ": ";
        if (item == KF_INFO_BUILD_DATE || item == KF_INFO_BUILD_TIME) {
            o << '"' << reinterpret_cast<const char *>(buffer) << '"';
        } else if (item == KF_INFO_MARKER || item == KF_INFO_13) {
            uint32_t v = uint32_t{buffer[0]} | uint32_t{buffer[1]} << 8 | uint32_t{buffer[2]} << 16 |
                         uint32_t{buffer[3]} << 24;
            o << Hex32(v);
        } else if (item == KF_INFO_FILE_TYPES) {
            for (size_t i = 0; i < info.fileTypes.size(); ++i) o << (i ? " " : "") << info.fileTypes[i];
        } else {
            o << (buffer[0] | buffer[1] << 8);
        }
        if (item == KF_INFO_STATE_SIZE) o << " (state record bytes)";
        if (item == KF_INFO_FILE_TYPE_COUNT) o << " (file types)";
        if (item == KF_INFO_FILE_TYPES) o << " (file-type codes)";
        if (item == KF_INFO_MARKER) o << (info.marker == KF_FILTER_MARKER ? " (the macwp marker)" : "");
        if (item == KF_INFO_2 || item == KF_INFO_3 || item == KF_INFO_4 || item == KF_INFO_5 || item == KF_INFO_10 ||
            item == KF_INFO_11 || item == KF_INFO_13)
            o << " (a fixed information value of the filter)";
        o << "\n";
    }
    o << "entry-point table (version " << KF_TABLE_VERSION << "):\n";
    for (size_t slot = 0; slot < KF_TABLE_SLOTS; ++slot) {
        KfEntry entry = filter.table()[slot];
        o << "  " << slot << ": ";
        if (entry == nullptr) {
            o << "null";
        } else {
            const char *name = macwp::hostcore::kEntryNames[slot];
            bool matches = name != nullptr && filter.Exported(name) == entry;
            o << (matches ? name : "(an address the filter exports under no expected name)");
        }
        o << "\n";
    }
    WriteOutput("", o.str());
    return kOk;
}

// What is in one document: one straight decode.  Exit 1 when it has
// format errors or is cut short, as text and html.
int DocumentInfoCommand(const FilterLibrary &filter, const std::string &path, bool json) {
    std::unique_ptr<DocumentSource> source = macwp::hostcore::OpenDocument(path);
    DocumentInfo info = DescribeDocument(filter.entries(), *source);
    WriteOutput("", json ? DocumentInfoJson(info).dump() + "\n" : DocumentInfoText(info));
    for (const std::string &c : info.cut) std::cerr << "macwp: " << source->name() << ": " << c << "\n";
    return info.formatErrors == 0 && info.cut.empty() ? kOk : kDocument;
}

// A verdict for each file; a file that cannot be read is told on standard
// error (and as an object with "error" in JSON) and the others go on.
int IdentifyCommand(const FilterLibrary &filter, const std::vector<std::string> &paths, bool json) {
    int status = kOk;
    for (const std::string &path : paths) {
        std::string out;
        try {
            Identification id;
            if (path == "-") {
                // Standard input is read only as far as it is examined: the
                // header and the bounded decode, and one byte more to tell
                // whether it goes on (then its size is not known).
                IdentifyOptions o;
                const size_t wanted = size_t{macwp::hostcore::kMacBinaryHeaderSize} + o.bound + 1;
                std::vector<uint8_t> first(wanted);
                size_t size = 0;
                for (size_t n; size < wanted && (n = std::fread(first.data() + size, 1, wanted - size, stdin)) > 0;)
                    size += n;
                if (std::ferror(stdin)) throw EnvironmentError("standard input: read error");
                first.resize(size);
                o.fileSize = size;
                o.sizeKnown = size < wanted;
                macwp::hostcore::MemorySource source(std::move(first), "<stdin>");
                id = macwp::writers::Identify(filter.entries(), source, o);
            } else {
                macwp::hostcore::FileSource source(path);
                id = macwp::writers::Identify(filter.entries(), source);
            }
            out = json ? IdentificationJson(id).dump() + "\n" : IdentificationText(id);
            if (id.verdict != Verdict::kDocument && status == kOk) status = kDocument;
        } catch (const std::exception &e) {
            std::cerr << "macwp: " << e.what() << "\n";
            if (json) out = nlohmann::ordered_json{{"file", path}, {"error", e.what()}}.dump() + "\n";
            status = kUsage;
        }
        std::cout << out << std::flush;
    }
    return status;
}

}  // namespace

// The command, its arguments as UTF-8 text on every platform.
int Main(int argc, char **argv) {
    std::string formatNames;
    for (const FormatRow &row : Formats())
        formatNames += (formatNames.empty() ? "" : &row == &Formats().back() ? " and " : ", ") + std::string(row.name);
    CLI::App app{"macwp: Mac WordPerfect 1.0 documents to " + formatNames, "macwp"};
    app.set_version_flag("--version", std::string("macwp ") + MACWP_VERSION);
    app.require_subcommand(1);
    // Options of the whole command (--filter) are taken after the
    // subcommand's words too.
    app.fallthrough();
    std::string filterPath;
    app.add_option("--filter", filterPath, "the filter library to load (default: beside macwp, in ../lib, or where the package installs it)")
        ->type_name("FILE");

    std::string doc, output, indexPath, paragraphs;
    bool bodyOnly = false, strict = false, force = false, pdfa = false;
    uint32_t every = 16;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string to;
    std::vector<std::string> inputs, extensions;
    bool all = false;

    // A subcommand for every format of the table, in its order.
    std::vector<std::pair<CLI::App *, const FormatRow *>> formatCommands;
    for (const FormatRow &row : Formats())
        formatCommands.emplace_back(app.add_subcommand(std::string(row.name), std::string(row.summary)), &row);
    CLI::App *text = app.get_subcommand("text");  // the default command, with --paragraphs
    auto *info = app.add_subcommand(
        "info", "what a document holds; without FILE, the filter's information items and entry-point table");
    auto *identify = app.add_subcommand("identify", "tell for each file whether it is a document, and why");
    auto *index = app.add_subcommand("index", "write a paragraph index for --paragraphs");
    auto *convert = app.add_subcommand("convert", "convert files and folders into an output folder");
    std::vector<CLI::App *> documentCommands;
    for (const auto &[sub, row] : formatCommands) documentCommands.push_back(sub);
    documentCommands.push_back(index);
    for (CLI::App *sub : documentCommands) {
        sub->add_option("DOC", doc, "the document, or - for standard input")->type_name("")->required();
        sub->add_option("-o,--output", output,
                        sub == index ? "the index file to write" : "write to FILE (default: standard output)")
            ->type_name("FILE")
            ->required(sub == index);
        if (sub != index) sub->add_flag("--strict", strict, "stop at the first format error");
    }
    std::vector<std::string> batchFormats;
    for (const auto &[sub, row] : formatCommands) {
        if (!row->batch) continue;  // the events are every call, regions and all
        sub->add_flag("--body-only", bodyOnly, "leave out headers, footers and notes");
        batchFormats.emplace_back(row->name);
    }
    for (const auto &[sub, row] : formatCommands)
        if (row->name == "pdf")
            sub->add_flag("--pdfa", pdfa, "PDF/A-1b for archives: the fonts of fonts-urw-base35 embedded");
    text->add_option("--paragraphs", paragraphs, "only paragraphs A to B (A-B, A- or A; from 1)")->type_name("A-B");
    text->add_option("--index", indexPath,
                     "an index from `macwp index` to start near paragraph A (the document as a file)")
        ->type_name("FILE")
        ->needs(text->get_option("--paragraphs"));
    index->add_option("--every", every, "a checkpoint every K paragraphs, 1 to 1000000")
        ->type_name("K")
        ->capture_default_str()
        ->check(CLI::Range(1u, 1000000u).description(""));
    std::string manifestPath;
    bool verify = false;
    convert->add_option("--to", to, BatchFormatList())
        ->type_name("FORMAT")
        ->check(CLI::IsMember(batchFormats).description(""));
    convert->add_option("-j,--jobs", jobs, "worker threads, 1 to 256 (default: one per processor)")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(1u, 256u).description(""));
    convert->add_option("-o,--output", output, "the output folder")->type_name("DIR");
    convert->add_flag("--force", force, "overwrite existing outputs");
    convert->add_flag("--strict", strict, "stop each document at its first format error");
    convert->add_flag("--body-only", bodyOnly, "leave out headers, footers and notes");
    convert->add_flag("--pdfa", pdfa, "with --to pdf: PDF/A-1b");
    convert->add_option("--ext", extensions, "what a folder contributes: files with these extensions (default wp)")
        ->type_name("EXT,...")
        ->delimiter(',');
    convert->add_flag("--all", all, "every file of a folder that identify takes for a document")->excludes("--ext");
    convert->add_option("INPUT", inputs, "files and folders")->type_name("");
    convert->add_option("--manifest", manifestPath,
                        "write a record of every document (JSON Lines) to FILE, - for standard output; an "
                        "earlier manifest there keeps the outputs it records while they and their inputs are unchanged")
        ->type_name("FILE");
    convert->add_flag("--verify", verify,
                      "convert nothing: check that every output the --manifest records is there, unchanged")
        ->needs("--manifest");
    bool json = false;
    std::vector<std::string> files;
    info->add_option("FILE", doc, "a document (or - for standard input)")->type_name("");
    info->add_flag("--json", json, "one JSON object");
    identify->add_option("FILE", files, "the files; - for standard input")->type_name("")->required();
    identify->add_flag("--json", json, "one JSON object per file, a line each");

    // `macwp FILE` is `macwp text FILE`, as with simple filters of the command line; a
    // word that is neither a subcommand nor a file is a misspelt command.
    std::vector<std::string> names;
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; })) names.push_back(sub->get_name());
    std::vector<std::string> words(argv, argv + argc);
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string &w = words[i];
        if (w == "--filter") {
            ++i;
            continue;
        }
        if (w.rfind("--filter=", 0) == 0) continue;
        if (w.size() > 1 && w[0] == '-') break;  // --help, --version, an unknown option: CLI11's
        if (std::find(names.begin(), names.end(), w) != names.end()) break;
        std::error_code ec;
        if (w == "-" || std::filesystem::exists(macwp::hostcore::PathFromUtf8(w), ec)) {
            words.insert(words.begin() + static_cast<std::ptrdiff_t>(i), "text");
            break;
        }
        std::string guess = Closest(w, names);
        std::cerr << "macwp: unknown command '" << w << "'"
                  << (guess.empty() ? std::string() : "; did you mean '" + guess + "'?") << "\n"
                  << "Run with --help for more information.\n";
        return kUsage;
    }
    std::vector<char *> args;
    for (std::string &w : words) args.push_back(w.data());

    try {
        app.parse(static_cast<int>(args.size()), args.data());
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        app.exit(e);
        return kUsage;
    }

    // An empty name is neither a file nor the current folder.
    for (CLI::App *sub : app.get_subcommands()) {
        CLI::Option *o = sub->get_option_no_throw("--output");
        if (o != nullptr && o->count() > 0 && output.empty()) {
            std::cerr << "macwp: -o needs a name: give "
                      << (sub == convert ? "a folder (. for the current one)" : "a file (- for standard output)")
                      << "\n";
            return kUsage;
        }
    }
    RemoveTemporariesOnSignals();
    // Set once bytes went to standard output, a pipe or a device, which
    // keep them whatever happens next: a failure then says the output there
    // is incomplete.
    std::string writtenInPlace;
    auto incomplete = [&] {
        return writtenInPlace.empty() ? std::string() : "; what was written to " + writtenInPlace + " is incomplete";
    };
    auto written = [&](const OutputFile &out) {
        if (writtenInPlace.empty() && out.inPlace())
            writtenInPlace = output.empty() || output == "-" ? "standard output" : output;
    };
    try {
        Paragraphs range;
        if (text->get_option("--paragraphs")->count() > 0) {
            std::string problem = ParseParagraphs(paragraphs, range);
            if (!problem.empty()) {
                std::cerr << "macwp: " << problem << "\n";
                return kUsage;
            }
        }
        std::unique_ptr<FilterLibrary> filter = LoadFilter(filterPath);
        if (*info && doc.empty()) {
            if (json) {
                std::cerr << "macwp: info --json describes a document: give its FILE\n";
                return kUsage;
            }
            return Info(*filter);
        }
        if (*info) return DocumentInfoCommand(*filter, doc, json);
        if (*identify) return IdentifyCommand(*filter, files, json);

        if (*convert && verify) {
            if (!inputs.empty() || !to.empty()) {
                std::cerr << "macwp: convert --verify checks a manifest and takes no --to and no inputs\n";
                return kUsage;
            }
            return VerifyManifest(manifestPath, std::cerr) ? kOk : kDocument;
        }
        if (*convert) {
            for (const auto &[what, missing] : {std::pair<const char *, bool>{"--to", to.empty()},
                                                {"-o DIR", output.empty()}, {"an INPUT", inputs.empty()}}) {
                if (!missing) continue;
                std::cerr << "macwp: convert needs " << what << "\nRun with --help for more information.\n";
                return kUsage;
            }
            // As `macwp html --pdfa` is refused: the flag is of PDF alone.
            if (pdfa && to != "pdf") {
                std::cerr << "macwp: --pdfa writes PDF/A, which is PDF: it goes with --to pdf, not --to " << to
                          << "\n";
                return kUsage;
            }
#if defined(__GLIBC__)
            // Every document takes and frees much the same memory (a zip
            // writer's buffers): the heap keeps what is freed for the next
            // one instead of giving it back and faulting it in again.
            mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
            BatchOptions o;
            o.format = FindFormat(to);
            o.jobs = jobs;
            o.outputDir = output;
            o.force = force;
            o.strict = strict;
            o.bodyOnly = bodyOnly;
            o.pdfa = pdfa;
            o.progress = isatty(2) != 0;
            o.extensions = extensions;
            o.all = all;
            o.manifest = manifestPath;
            o.commandVersion = MACWP_VERSION;
            o.manifestOptions = BatchManifestOptions(to, inputs, o);
            BatchSummary s = ConvertBatch(filter->entries(), inputs, o, std::cerr);
            return s.ok() ? kOk : kDocument;
        }

        if (!output.empty() && output != "-" && (doc == "-" ? IsStandardInput(output) : SameFile(doc, output))) {
            std::cerr << "macwp: -o " << output << " is the document itself"
                      << (doc == "-" ? " (standard input reads it)" : "") << "; give another output\n";
            return kUsage;
        }
        std::unique_ptr<DocumentSource> source = macwp::hostcore::OpenDocument(doc);
        std::vector<std::string> errors;

        if (*index) {
            OutputFile out(output);
            SpillFolderScope spillFolder(out.folder());
            BuildResult r = BuildIndex(filter->entries(), *source, every, [&](std::string_view piece) {
                out.Write(piece);
                written(out);
            });
            errors = FormatErrorLines(r.errors, r.errorCount);
            out.Commit();
        } else {
            DecodeOptions decode;
            decode.strict = strict;
            std::unique_ptr<IndexFile> idx;
            std::optional<IndexEntry> entry;
            const FormatRow *format = nullptr;
            for (const auto &[sub, row] : formatCommands)
                if (sub->parsed()) format = row;
            WriterOptions w;
            w.bodyOnly = bodyOnly;
            w.pdfa = pdfa;
            w.title = doc == "-" ? "stdin" : macwp::hostcore::PathToUtf8(macwp::hostcore::PathFromUtf8(doc).filename());
            if (*text) {
                w.firstParagraph = range.first;
                w.lastParagraph = range.last;
                decode.lastParagraph = range.last;
                if (!indexPath.empty()) {
                    if (doc == "-") {
                        std::cerr << "macwp: --index starts the decode at a checkpoint, which needs the document "
                                     "as a file, not standard input\n";
                        return kUsage;
                    }
                    idx = std::make_unique<IndexFile>(indexPath, *source);
                    entry = idx->Before(range.first);
                    if (entry) {
                        decode.start = &entry->checkpoint;
                        decode.paragraphsBefore = w.paragraphsBefore = entry->paragraphs;
                        decode.notesBefore = w.notesBefore = entry->notes;
                    }
                }
            }
            if (format->binary && (output.empty() || output == "-") && isatty(1) != 0) {
                std::cerr << "macwp: " << ArticleFor(format->name) << " " << format->name
                          << " file is not written to a terminal: use -o FILE or redirect standard output\n";
                return kUsage;
            }
            std::unique_ptr<DocumentWriter> writer = format->make(w);
            OutputFile out(output);
            // What the writer holds back goes to the output's folder (or
            // $TMPDIR), where the output must fit anyway.
            SpillFolderScope spillFolder(out.folder());
            auto sink = [&](std::string_view piece) {
                out.Write(piece);
                written(out);
            };
            DecodeResult r = idx ? DecodeChecked(filter->entries(), *source, *idx, writer.get(), decode, sink)
                                 : DecodeDocument(filter->entries(), *source, writer.get(), decode, sink);
            errors = FormatErrorLines(r.errors, r.errorCount);
            out.Commit();
            if (*text && text->get_option("--paragraphs")->count() > 0 && range.first > r.Paragraphs()) {
                for (const std::string &e : errors) std::cerr << "macwp: " << source->name() << ": " << e << "\n";
                std::cerr << "macwp: " << source->name() << " has " << CountOf(r.Paragraphs(), "paragraph", "paragraphs")
                          << "; --paragraphs " << paragraphs << " starts past its end\n";
                return kDocument;
            }
        }
        for (const std::string &e : errors) std::cerr << "macwp: " << source->name() << ": " << e << "\n";
        return errors.empty() ? kOk : kDocument;
    } catch (const IndexError &e) {
        std::cerr << "macwp: " << indexPath << ": " << e.what() << "\n";
        return kUsage;
    } catch (const EnvironmentError &e) {
        std::cerr << "macwp: " << e.what() << incomplete() << "\n";
        return kUsage;
    } catch (const DocumentError &e) {
        std::cerr << "macwp: " << e.what() << incomplete() << "\n";
        return kDocument;
    } catch (const std::exception &e) {
        std::cerr << "macwp: " << e.what() << incomplete() << "\n";
        return kUsage;
    }
}

#if defined(_WIN32)
// Windows gives the arguments as wide characters; they are taken as UTF-8
// (paths are opened through hostcore::PathFromUtf8), never through the
// narrow code page, which cannot hold every name.
int wmain(int argc, wchar_t **wargv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        const int wide = static_cast<int>(std::wcslen(wargv[i]));
        const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], wide, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<size_t>(n), '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wargv[i], wide, word.data(), n, nullptr, nullptr);
        words.push_back(std::move(word));
    }
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // A console shows the UTF-8 text and messages as such.
    SetConsoleOutputCP(CP_UTF8);
    // Documents come in and outputs go out as bytes, as on every other
    // system: no CR LF line ends, no end at a Ctrl-Z.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    return Main(argc, argv.data());
}
#else
int main(int argc, char **argv) { return Main(argc, argv); }
#endif

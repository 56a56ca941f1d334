// What every writer is: it takes the document as the host core hands it on
// (runs of Mac Roman text and the other output calls, in order) and appends
// its output to `out`, which its driver drains whenever it likes.  A writer
// never talks to the filter, so it can be fed any sequence, made by a
// filter or by hand (tests, fuzzers).
#ifndef MACWP_WRITERS_DOCUMENT_WRITER_H
#define MACWP_WRITERS_DOCUMENT_WRITER_H

#include <functional>
#include <string>
#include <string_view>

#include "hostcore/filter_call.h"

namespace macwp::writers {

using hostcore::FilterCall;
class ModelState;

// A paragraph's text is held back (an HTML paragraph's opening tag depends
// on its end), and so are region blocks; past this many bytes a writer
// spills it to a temporary file, so that memory stays flat whatever the
// input.
// The fuzzing build sets a smaller one (MACWP_PARAGRAPH_BOUND), so that an
// input passes it at little cost.
#if defined(MACWP_PARAGRAPH_BOUND)
inline constexpr size_t kParagraphBound = MACWP_PARAGRAPH_BOUND;
#else
inline constexpr size_t kParagraphBound = 1 << 20;
#endif

// What the host knows of the document's file besides the calls: the
// MacBinary header's name and dates, when the file has such a header.
struct DocumentFile {
    std::string macName;                 // UTF-8; "" without a header
    bool dated = false;                  // the header gave the two dates
    uint32_t created = 0, modified = 0;  // seconds since 1904-01-01 00:00, no zone
};

class DocumentWriter {
public:
    virtual ~DocumentWriter() = default;
    // Before the first call, from the driver that opened the file; a writer
    // fed by hand may never get it.
    virtual void Begin(const DocumentFile &file) { (void)file; }
    // Characters, as the filter passed them (Mac Roman bytes).
    virtual void Text(std::string_view bytes) = 0;
    virtual void Call(const FilterCall &call) = 0;
    // The end of the document: whatever is still open is written.
    virtual void Finish() = 0;
    // Whether the writer reads the calls of `routine`.  A driver may leave
    // out those it does not (DocumentSession::CanLeaveOut): they would
    // change nothing in the output.
    virtual bool Wants(uint32_t /*routine*/) const { return true; }
    // The document model the writer reads, if it reads one: the driver
    // takes the paragraph count from it.
    virtual const ModelState *Model() const { return nullptr; }

    // Output so far; the driver takes it away piece by piece.
    std::string out;
    // Set by a driver that streams: called with `out` whenever a writer
    // has added a large piece, so that no piece piles up in memory.
    std::function<void(std::string &)> drain;

protected:
    void Emit(std::string_view bytes) {
        out.append(bytes);
        if (drain && out.size() >= kDrainAt) drain(out);
    }
    static constexpr size_t kDrainAt = 256 * 1024;
};

}  // namespace macwp::writers

#endif

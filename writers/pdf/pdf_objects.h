// The PDF object writer: numbered objects written in the order they are
// made, content streams deflated by zlib at one fixed level, and at the end
// the cross-reference table and the trailer.  Only the objects' byte
// offsets are kept, eight bytes each, so memory grows with the number of
// objects and not with their size.
//
// With a worker (the default where the build has threads), the objects are
// made on a thread of their own while the caller lays out the next pages:
// the caller's Object and Stream copy (or take) the bytes into a batch and
// return, a batch of kBatchBytes goes to the worker's queue, and the worker
// deflates, formats each object in the order it was made, takes its offset
// where its bytes fall in the file and keeps the checksums.  The finished
// bytes come back to the caller's thread, which hands them to `out` in that
// order when it queues its next batch, and at Finish: `out` is only ever
// called on the caller's thread, so what it calls (a driver's sink, which
// may not outlive a failed conversion; a file; Python) and what it throws
// stay there.  The queue holds at most kQueueBound bytes, those not yet
// made and those made and not yet handed on; the caller waits for room, so
// memory stays flat.  A failure on the worker (zlib, memory) is kept and
// thrown on the caller's thread at its next call, once the bytes made
// before it were handed on.  The destructor stops and joins the worker.
// In place (the browser build, which has no threads; a caller that asks,
// as the fuzz target does; a file smaller than one batch) the same code
// runs in the caller's calls.  The bytes are the same either way.
//
// The bytes are the same on every run and every build: no time is read,
// numbers are integers written by fixed rules, and the file's ID is made
// from its own bytes (zlib's CRC-32 and Adler-32 of everything before the
// trailer, and the length).
#ifndef MACWP_WRITERS_PDF_PDF_OBJECTS_H
#define MACWP_WRITERS_PDF_PDF_OBJECTS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace macwp::writers::pdf {

// zlib's level for every stream: the bytes depend on it.
inline constexpr int kDeflateLevel = 1;

// How the objects are made: on a worker thread beside the caller's, or in
// the caller's own calls.
enum class Making { kWorker, kInPlace };

class PdfObjects {
public:
    // The queued bytes (copied in, and made but not yet handed to `out`) at
    // which the caller waits for the worker: some hundred pages of text.
    static constexpr size_t kQueueBound = 512 * 1024;
    // The bytes of the jobs handed to the worker together (ten to twenty
    // pages of text): a wake-up per page would cost more than the overlap
    // gains.
    static constexpr size_t kBatchBytes = 64 * 1024;

    explicit PdfObjects(std::function<void(std::string_view)> out, Making making = Making::kWorker);
    ~PdfObjects();
    PdfObjects(const PdfObjects &) = delete;
    PdfObjects &operator=(const PdfObjects &) = delete;

    // The header line and the binary comment; the first bytes written.
    void Header(std::string_view version = "1.4");
    // A number for an object written later (forward references).
    uint32_t Reserve();
    // "N 0 obj\n" body "\nendobj\n"; n from Reserve, written once.
    void Object(uint32_t n, std::string_view body);
    // A stream object: the dictionary's entries besides /Length (and
    // /Filter when deflated), then the data; the second form takes the
    // data's string instead of a copy.
    void Stream(uint32_t n, std::string_view entries, std::string_view data, bool packed = true);
    void Stream(uint32_t n, std::string_view entries, std::string &&data, bool packed = true);
    // A stream object whose data is already deflated (Deflated below): the
    // same bytes as Stream would write for the data before deflating.
    void DeflatedStream(uint32_t n, std::string_view entries, std::string_view deflated);
    // The cross-reference table and the trailer, which names the root and
    // the information dictionary (0: none).  Every reserved object must
    // have been written.  The worker, if any, has ended when it returns.
    void Finish(uint32_t root, uint32_t info);

    // The objects reserved so far.
    uint32_t count() const { return reserved_; }
    // Whether a worker thread makes the objects (it starts when the first
    // kBatchBytes are queued; a file smaller than that is made in place at
    // Finish).
    bool threaded() const { return worker_ != nullptr; }

private:
    enum class Kind : uint8_t { kBytes, kObject, kStream, kStoredStream, kDeflatedStream };
    struct Job {
        Kind kind;
        uint32_t n;
        std::string head;  // the bytes, the object's body or the stream's entries
        std::string data;  // a stream's data
    };
    struct Worker;

    // The caller's side.
    void Claim(uint32_t n);
    // A job: made at once in place, else queued (Take copies the views).
    void Add(Kind kind, uint32_t n, std::string head, std::string data);
    void Take(Kind kind, uint32_t n, std::string_view head, std::string_view data);
    void Submit();
    void MakeBatchInPlace();
    void Drain();
    void Hand(std::string &bytes);
    void CheckWorker();
    void Run();
    // The making, on the worker (or in place): the bytes of one object
    // appended to `made`, its offset and the checksums taken.
    void Make(Kind kind, uint32_t n, std::string_view head, std::string_view data, std::string &made);
    void Put(std::string_view bytes, std::string &made);

    std::function<void(std::string_view)> out_;
    Making making_;
    // The caller's: the numbers given out and which are written (a bit
    // each), the jobs not yet handed to the worker, their bytes.
    uint32_t reserved_ = 0;
    std::vector<bool> claimed_;
    std::vector<Job> batch_;
    size_t batchBytes_ = 0;
    std::string handing_;  // made bytes on their way to `out`
    std::unique_ptr<Worker> worker_;
    // The maker's (the worker's while there is one, read by the caller
    // only once it has ended): offsets by object number - 1, kUnwritten
    // until written, the bytes so far and their checksums, zlib's stream.
    std::vector<uint64_t> offsets_;
    uint64_t written_ = 0;
    uint32_t crc_ = 0, adler_ = 1;
    z_stream z_{};
    bool zInit_ = false;
    std::unique_ptr<unsigned char[]> deflated_;
    size_t deflatedCapacity_ = 0;
};

// `data` deflated as a stream object's data is (kDeflateLevel, zlib's
// format).
std::string Deflated(std::string_view data);

// Decimal forms without the locale and without floating point.
// `value` / 10^decimals, trailing zeros dropped: Fixed(-12345, 3) "-12.345".
void AppendFixed(std::string &out, int64_t value, unsigned decimals);
// A PDF string literal of bytes: "(" ... ")" with \, ( and ) escaped and
// the bytes below 0x20 and above 0x7E as octal escapes.
void AppendLiteral(std::string &out, std::string_view bytes);
// A PDF text string (document information): UTF-16BE with its byte order
// mark, as a hex string, for any text beyond printable ASCII; a literal
// otherwise.
void AppendTextString(std::string &out, std::string_view utf8);

}  // namespace macwp::writers::pdf

#endif

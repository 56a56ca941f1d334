// The PDF object writer.
#include "writers/pdf/pdf_objects.h"

#include <algorithm>
#include <stdexcept>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#endif

#include <zlib.h>

namespace macwp::writers::pdf {

namespace {

// Turns numbered objects and streams into the bytes of a PDF, noting where they fall, and closes
// the file with the cross-reference table and trailer. The public calls claim a number and go
// through Take or Add, which either run Make at once or batch jobs for a worker thread in Run.
// Submit and Drain bring made bytes back to Hand, which passes them to `out_`. Make's offsets,
// byte count, checksums and zlib stream belong to the thread that is making, so Finish joins the
// worker before reading them. Finish comes last, after the reserved objects are written.
constexpr uint64_t kUnwritten = UINT64_MAX;

// Fills with zeros on the left and leaves a longer value at its full length: 15 at width 10
// becomes 0000000015.
void AppendPadded(std::string &out, uint64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

void AppendHexByte(std::string &out, uint32_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kHex[(byte >> 4) & 15];
    out += kHex[byte & 15];
}

}  // namespace

// The browser build has no threads: it makes every object in place.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define MACWP_PDF_WORKER 0
#else
#define MACWP_PDF_WORKER 1
#endif

// What the caller and the worker share, under `m`.
struct PdfObjects::Worker {
#if MACWP_PDF_WORKER
    std::mutex m;
    std::condition_variable work;  // the worker waits for a job or the stop
    std::condition_variable room;  // the caller waits for made bytes, room or the end
    std::deque<Job> jobs;
    std::string made;        // made and not yet taken by the caller
    // Submit adds a batch's input size, Run replaces a job's input size with its made size, and
    // the caller subtracts what it swaps out of `made`. The three must stay in step, as the queue
    // bound is tested against this number.
    size_t held = 0;         // the bytes of the jobs not yet made, and of `made`
    size_t pending = 0;      // jobs queued or being made
    bool callerWaiting = false;
    bool stop = false;
    std::exception_ptr error;  // the worker's failure; it made nothing after it
    std::atomic<bool> failed{false};
    std::thread thread;
#endif
};

// A build without threads is forced in place here, so Add does not reach the empty Submit further
// down.
PdfObjects::PdfObjects(std::function<void(std::string_view)> out, Making making)
    : out_(std::move(out)), making_(MACWP_PDF_WORKER ? making : Making::kInPlace) {}

// Jobs still queued are dropped, since Run returns on `stop` before it looks at the queue. The
// join must come before deflateEnd and before the members are destroyed, because Make on the
// worker uses them.
PdfObjects::~PdfObjects() {
#if MACWP_PDF_WORKER
    if (worker_ != nullptr) {
        {
            std::lock_guard<std::mutex> lock(worker_->m);
            worker_->stop = true;
        }
        worker_->work.notify_all();
        if (worker_->thread.joinable()) worker_->thread.join();
    }
#endif
    if (zInit_) deflateEnd(&z_);
}

// The caller's side.

void PdfObjects::Header(std::string_view version) {
    CheckWorker();
    std::string h = "%PDF-";
    h += version;
    // A comment of bytes above 0x7F marks the file as binary.
    h += "\n%\xE2\xE3\xCF\xD3\n";
    Add(Kind::kBytes, 0, std::move(h), {});
}

// Numbers start at 1, with the flag for number n at claimed_[n - 1]. Number 0 is the free entry
// that heads the cross-reference table.
uint32_t PdfObjects::Reserve() {
    CheckWorker();
    claimed_.push_back(false);
    return ++reserved_;
}

// Checked on the caller's thread before a job is queued, so a bad number throws from the call that
// used it and not later from the worker.
void PdfObjects::Claim(uint32_t n) {
    CheckWorker();
    if (n == 0 || n > reserved_ || claimed_[n - 1])
        throw std::logic_error("PDF object " + std::to_string(n) + " not reserved or written twice");
    claimed_[n - 1] = true;
}

void PdfObjects::Object(uint32_t n, std::string_view body) {
    Claim(n);
    Take(Kind::kObject, n, body, {});
}

void PdfObjects::Stream(uint32_t n, std::string_view entries, std::string_view data, bool packed) {
    Claim(n);
    Take(packed ? Kind::kStream : Kind::kStoredStream, n, entries, data);
}

void PdfObjects::Stream(uint32_t n, std::string_view entries, std::string &&data, bool packed) {
    Claim(n);
    Add(packed ? Kind::kStream : Kind::kStoredStream, n, std::string(entries), std::move(data));
}

void PdfObjects::DeflatedStream(uint32_t n, std::string_view entries, std::string_view deflated) {
    Claim(n);
    Take(Kind::kDeflatedStream, n, entries, deflated);
}

void PdfObjects::Take(Kind kind, uint32_t n, std::string_view head, std::string_view data) {
    if (making_ == Making::kInPlace) {
        // Made from the caller's bytes, without a copy.
        Make(kind, n, head, data, handing_);
        Hand(handing_);
        return;
    }
    Add(kind, n, std::string(head), std::string(data));
}

void PdfObjects::Add(Kind kind, uint32_t n, std::string head, std::string data) {
    if (making_ == Making::kInPlace) {
        Make(kind, n, head, data, handing_);
        Hand(handing_);
        return;
    }
    // The job that reaches the limit is still part of the batch, so a batch can be larger: 60 KiB
    // waiting and a 30 KiB stream make one of 90 KiB.
    batchBytes_ += head.size() + data.size();
    batch_.push_back(Job{kind, n, std::move(head), std::move(data)});
    if (batchBytes_ >= kBatchBytes) Submit();
}

// The guard empties the buffer even when `out_` throws, so a later call does not hand the same
// bytes on again.
void PdfObjects::Hand(std::string &bytes) {
    if (bytes.empty()) return;
    struct Clear {
        std::string &b;
        ~Clear() { b.clear(); }
    } clear{bytes};
    out_(bytes);
}

void PdfObjects::MakeBatchInPlace() {
    for (Job &job : batch_) {
        Make(job.kind, job.n, job.head, job.data, handing_);
        Hand(handing_);
    }
    batch_.clear();
    batchBytes_ = 0;
}

#if MACWP_PDF_WORKER

void PdfObjects::CheckWorker() {
    if (worker_ != nullptr && worker_->failed.load(std::memory_order_acquire)) Drain();
}

void PdfObjects::Submit() {
    if (batch_.empty()) return;
    if (worker_ == nullptr) {
        // Set before the thread starts, because Run dereferences `worker_` at once.
        worker_ = std::make_unique<Worker>();
        try {
            worker_->thread = std::thread([this] { Run(); });
        } catch (const std::system_error &) {
            // No thread to be had: the same bytes, made in place.
            worker_.reset();
            making_ = Making::kInPlace;
            MakeBatchInPlace();
            return;
        }
    }
    Worker &w = *worker_;
    // Each pass first takes what is made, which lowers `held`, then queues the batch if it fits.
    // With 480 KiB still held, a 64 KiB batch would reach 544 KiB, over the bound of 512, so the
    // caller hands on what it took, or waits if it took nothing, and tries again.
    for (;;) {
        std::unique_lock<std::mutex> lock(w.m);
        if (w.error != nullptr) {
            lock.unlock();
            Drain();  // hands on what was made and throws the failure
            return;
        }
        handing_.swap(w.made);
        w.held -= handing_.size();
        // A batch larger than the bound goes alone.
        if (w.held == 0 || w.held + batchBytes_ <= kQueueBound) {
            for (Job &job : batch_) w.jobs.push_back(std::move(job));
            w.held += batchBytes_;
            w.pending += batch_.size();
            lock.unlock();
            w.work.notify_one();
            // The batch is emptied before Hand, because `out_` may throw and these jobs are
            // already in the queue.
            batch_.clear();
            batchBytes_ = 0;
            Hand(handing_);
            return;
        }
        if (handing_.empty()) {
            w.callerWaiting = true;
            // No predicate is needed: a wake-up without cause goes round the loop and tests the
            // state again.
            w.room.wait(lock);
            w.callerWaiting = false;
            continue;
        }
        lock.unlock();
        Hand(handing_);
    }
}

// Waits until the worker has made what was queued and hands it on. After a failure `pending` stays
// above zero, so an error also counts as done; the bytes made before it go out first, then it is
// rethrown here.
void PdfObjects::Drain() {
    Worker &w = *worker_;
    for (;;) {
        std::unique_lock<std::mutex> lock(w.m);
        handing_.swap(w.made);
        w.held -= handing_.size();
        const bool done = w.pending == 0 || w.error != nullptr;
        const std::exception_ptr error = w.error;
        if (handing_.empty() && !done) {
            w.callerWaiting = true;
            w.room.wait(lock);
            w.callerWaiting = false;
            continue;
        }
        lock.unlock();
        Hand(handing_);
        if (error != nullptr) std::rethrow_exception(error);
        if (done) return;
    }
}

void PdfObjects::Run() {
    Worker &w = *worker_;
    std::string made;
    std::unique_lock<std::mutex> lock(w.m);
    for (;;) {
        w.work.wait(lock, [&] { return w.stop || !w.jobs.empty(); });
        if (w.stop) return;
        // The job leaves the queue under the lock but is made without it, so the caller can queue
        // more meanwhile. It stays counted in `pending` until its bytes are in `w.made`; otherwise
        // Drain could return too early.
        Job job = std::move(w.jobs.front());
        w.jobs.pop_front();
        lock.unlock();
        const size_t size = job.head.size() + job.data.size();
        made.clear();
        try {
            Make(job.kind, job.n, job.head, job.data, made);
        } catch (...) {
            lock.lock();
            w.error = std::current_exception();
            w.failed.store(true, std::memory_order_release);
            if (w.callerWaiting) w.room.notify_one();
            return;
        }
        job = Job{};
        const size_t madeSize = made.size();
        lock.lock();
        // Swapping saves a copy when the caller has taken everything; otherwise the bytes are
        // appended, which keeps them in file order.
        if (w.made.empty())
            w.made.swap(made);
        else
            w.made += made;
        w.held = w.held - size + madeSize;
        --w.pending;
        if (w.callerWaiting) w.room.notify_one();
    }
}

#else

void PdfObjects::CheckWorker() {}
void PdfObjects::Submit() {}
void PdfObjects::Drain() {}
void PdfObjects::Run() {}

#endif

std::string Deflated(std::string_view data) {
    z_stream z{};
    // deflateBound gives room enough for a single Z_FINISH call. The result is tested after
    // deflateEnd, so a failure releases zlib's state too.
    if (deflateInit(&z, kDeflateLevel) != Z_OK) throw std::runtime_error("zlib: deflateInit failed");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib: deflate failed");
    return out;
}

void PdfObjects::Finish(uint32_t root, uint32_t info) {
    CheckWorker();
    for (size_t i = 0; i < claimed_.size(); ++i)
        if (!claimed_[i])
            throw std::logic_error("PDF object " + std::to_string(i + 1) + " reserved and never written");
    if (making_ != Making::kInPlace && worker_ == nullptr) {
        // A file whose objects all fit in one batch needs no thread.
        MakeBatchInPlace();
    } else if (making_ != Making::kInPlace) {
        // Sends the last, partly filled batch, then waits for it; a failure on the worker is
        // thrown from Drain.
        Submit();
        Drain();
#if MACWP_PDF_WORKER
        // The worker's state is the caller's once it has ended.
        {
            // Set under the lock so that the worker cannot miss the wake-up between testing its
            // condition and going to sleep.
            std::lock_guard<std::mutex> lock(worker_->m);
            worker_->stop = true;
        }
        worker_->work.notify_all();
        worker_->thread.join();
        worker_.reset();
#endif
    }
    const uint64_t xref = written_;
    // The ID from the bytes so far: the same document gives the same file.
    std::string id;
    // Four words of eight hex digits make an ID of 16 bytes.
    for (uint32_t word : {crc_, adler_, static_cast<uint32_t>(xref >> 32), static_cast<uint32_t>(xref)})
        for (int shift = 24; shift >= 0; shift -= 8) AppendHexByte(id, word >> shift & 0xFF);
    std::string x = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    // An entry is 20 bytes, as the format requires: ten digits, a space, five digits, a space, the
    // letter, a space and the newline. The table bypasses Make, so `written_` and the checksums
    // stay as they were at `xref`.
    for (uint64_t offset : offsets_) {
        AppendPadded(x, offset, 10);
        x += " 00000 n \n";
        if (x.size() >= 64 * 1024) Hand(x);
    }
    x += "trailer\n<</Size " + std::to_string(offsets_.size() + 1) + "/Root " + std::to_string(root) + " 0 R";
    if (info != 0) x += "/Info " + std::to_string(info) + " 0 R";
    x += "/ID[<" + id + "><" + id + ">]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Hand(x);
}

// The making.

void PdfObjects::Put(std::string_view bytes, std::string &made) {
    written_ += bytes.size();
    made.append(bytes);
}

void PdfObjects::Make(Kind kind, uint32_t n, std::string_view head, std::string_view data, std::string &made) {
    const size_t start = made.size();
    if (kind == Kind::kBytes) {
        Put(head, made);
    } else if (kind == Kind::kObject) {
        // Objects may be written out of number order: if 7 comes first, the table grows to seven
        // entries and the unwritten ones hold kUnwritten. Finish refuses a file in which such a
        // gap remains.
        if (n > offsets_.size()) offsets_.resize(n, kUnwritten);
        offsets_[n - 1] = written_;
        Put(std::to_string(n) + " 0 obj\n", made);
        Put(head, made);
        Put("\nendobj\n", made);
    } else {
        // Data that arrives deflated gets the /Filter entry too but skips the deflating below.
        const bool packed = kind != Kind::kStoredStream;
        std::string_view bytes = data;
        if (kind == Kind::kStream) {
            // One deflate stream for the file, reset for each stream object.
            if (!zInit_) {
                if (deflateInit(&z_, kDeflateLevel) != Z_OK) throw std::runtime_error("zlib: deflateInit failed");
                zInit_ = true;
            } else {
                // Starting afresh makes a stream's bytes depend on its own data and not on the
                // streams before it.
                deflateReset(&z_);
            }
            const size_t bound = deflateBound(&z_, static_cast<uLong>(data.size()));
            if (deflatedCapacity_ < bound) {
                deflated_ = std::make_unique<unsigned char[]>(bound);
                deflatedCapacity_ = bound;
            }
            z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
            z_.avail_in = static_cast<uInt>(data.size());
            z_.next_out = deflated_.get();
            z_.avail_out = static_cast<uInt>(bound);
            if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib: deflate failed");
            bytes = std::string_view(reinterpret_cast<const char *>(deflated_.get()), z_.total_out);
        }
        if (n > offsets_.size()) offsets_.resize(n, kUnwritten);
        offsets_[n - 1] = written_;
        std::string h = std::to_string(n) + " 0 obj\n<<";
        h += head;
        // Counts the data alone, not the newline put before endstream.
        h += "/Length " + std::to_string(bytes.size());
        if (packed) h += "/Filter/FlateDecode";
        h += ">>\nstream\n";
        Put(h, made);
        Put(bytes, made);
        Put("\nendstream\nendobj\n", made);
        // Gives back the buffer of an unusually large stream. This has to follow Put, since
        // `bytes` may point into it.
        if (deflatedCapacity_ > (1u << 20)) {
            deflated_.reset();
            deflatedCapacity_ = 0;
        }
    }
    // zlib's checksums take at most 4 GiB at a time.
    for (size_t at = start; at < made.size(); at += 1u << 30) {
        const size_t size = std::min<size_t>(made.size() - at, 1u << 30);
        const auto *p = reinterpret_cast<const Bytef *>(made.data() + at);
        crc_ = static_cast<uint32_t>(crc32(crc_, p, static_cast<uInt>(size)));
        adler_ = static_cast<uint32_t>(adler32(adler_, p, static_cast<uInt>(size)));
    }
}

void AppendFixed(std::string &out, int64_t value, unsigned decimals) {
    // Written backwards into a buffer and appended once: the fraction's
    // digits without its trailing zeros, the point, the whole digits, the
    // sign.
    char buffer[48];  // a sign, 20 digits, a point and at most 19 decimals (10^19 fits 64 bits)
    if (decimals > 19) decimals = 19;
    char *const end = buffer + sizeof buffer;
    char *p = end;
    const bool negative = value < 0;
    // Negated as unsigned, because the magnitude of the smallest int64_t does not fit a signed
    // value.
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    bool shown = false;  // a fraction digit other than a trailing zero was written
    // For 1500 with 3 decimals the two zeros are dropped and the 5 kept, giving 1.5; for 2000 no
    // fraction digit is shown, so the point goes as well and 2 remains.
    for (unsigned i = 0; i < decimals; ++i) {
        const char digit = static_cast<char>('0' + v % 10);
        v /= 10;
        if (digit != '0' || shown) {
            *--p = digit;
            shown = true;
        }
    }
    if (shown) *--p = '.';
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative && value != 0) *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}

void AppendLiteral(std::string &out, std::string_view bytes) {
    out += '(';
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7E) {
            // Three octal digits are written even for small values, so a digit that follows in the
            // text is not read as part of the escape. 0xE9 becomes \351.
            out += '\\';
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + (c >> 3 & 7));
            out += static_cast<char>('0' + (c & 7));
        } else {
            out += static_cast<char>(c);
        }
    }
    out += ')';
}

void AppendTextString(std::string &out, std::string_view utf8) {
    bool plain = true;
    for (unsigned char c : utf8) plain = plain && c >= 0x20 && c <= 0x7E;
    if (plain) {
        AppendLiteral(out, utf8);
        return;
    }
    out += "<FEFF";
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // A byte that starts no sequence, or a sequence cut off by the end of the text, becomes
        // U+FFFD and moves on by one byte.
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
            cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
            cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
            cp = (c & 0x07u) << 18 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12 |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
            n = 4;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // A surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00.
            const uint32_t hi = 0xD800 + (cp >> 10), lo = 0xDC00 + (cp & 0x3FF);
            AppendHexByte(out, hi >> 8);
            AppendHexByte(out, hi & 0xFF);
            AppendHexByte(out, lo >> 8);
            AppendHexByte(out, lo & 0xFF);
        } else {
            AppendHexByte(out, cp >> 8);
            AppendHexByte(out, cp & 0xFF);
        }
    }
    out += '>';
}

}  // namespace macwp::writers::pdf

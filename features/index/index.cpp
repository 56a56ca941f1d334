// Building, writing, reading and checking the paragraph index.
#include "features/index/index.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/decimal.h"
#include "hostcore/paths.h"
#include "common/spill_buffer.h"
#include "features/hashing/xxh128.h"

namespace macwp::writers {
namespace {

using Json = nlohmann::ordered_json;

// The longest header line read: the hashes of a 4 GiB document in 1 MiB
// blocks take about 280 KB.
constexpr size_t kMaxHeaderLine = 16u << 20;
// Block sizes an index may declare; the check holds one block in memory.
constexpr uint32_t kMinBlockSize = 4096, kMaxBlockSize = 64u << 20;
// A checkpoint waiting in the spill buffer: paragraphs, notes, position,
// the record.
constexpr size_t kSpilledEntry = 12 + KF_STATE_SIZE;
// The hash of the blocks, the header and the lines, named in the header.
constexpr const char *kIndexHash = "xxh3-128";

// The text must hold exactly two digits for each byte of the record, and uppercase digits are
// refused, as AppendLowerHex writes lowercase. "1f" gives 1 * 16 + 15 = 31. On failure the record
// may already be partly filled, so a caller must drop it, as ReadLine does by throwing.
bool Unhex(const std::string &text, hostcore::StateRecord &record) {
    if (text.size() != 2 * record.bytes.size()) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < record.bytes.size(); ++i) {
        int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        record.bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

// Hashes are compared as text, so a hash in uppercase could not match one from Xxh128Hex; it is
// refused here as malformed instead of being reported later as a mismatch.
bool IsHash(const Json &j) {
    if (!j.is_string()) return false;
    const std::string &s = j.get_ref<const std::string &>();
    return s.size() == kXxh128Digits && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// An unsigned JSON number up to `limit` into `value`; false when the
// field is missing, of another type or too large.
template <typename T>
bool Unsigned(const Json &object, const char *key, T &value, uint64_t limit = UINT32_MAX) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    // The parser keeps negative numbers and fractions as other number types, so is_number_unsigned
    // refuses both. `value` is written only on success. With the default limit 4294967295 passes
    // and 4294967296 is refused, so the cast to a 32-bit field loses nothing.
    if (it == object.end() || !it->is_number_unsigned()) return false;
    uint64_t v = it->get<uint64_t>();
    if (v > limit) return false;
    value = static_cast<T>(v);
    return true;
}

// Appends a checkpoint line up to its checksum field: what the checksum
// covers (after the header's checksum), and what the line begins with.
void AppendLineBody(std::string &out, const IndexEntry &e) {
    // The order of the fields and the lack of spaces are part of the format: ReadLine rebuilds
    // this text from the parsed values and hashes it, so a change here makes the lines already
    // written fail their checksums. The object is left open for the checksum field.
    out += "{\"paragraphs\":";
    AppendDecimal(out, e.paragraphs);
    out += ",\"notes\":";
    AppendDecimal(out, e.notes);
    out += ",\"position\":";
    AppendDecimal(out, e.checkpoint.position);
    out += ",\"state\":\"";
    AppendLowerHex(out, e.checkpoint.record.data(), KF_STATE_SIZE);
    out += '"';
}

// The header's checksum and the body of `e`'s line into `covered`, what
// the line's checksum covers.
void LineCovers(std::string &covered, const std::string &headerChecksum, const IndexEntry &e) {
    // Beginning with the header's checksum ties a line to its own index: a line copied from an
    // index with another header fails its check even when it is whole.
    covered.assign(headerChecksum);
    AppendLineBody(covered, e);
}

// Hashes the document block by block as the filter reads it; bytes the
// filter passes over (a group skipped by a seek) are peeked, before
// standard input forgets them, so that every byte is hashed once, in order.
class BlockHasher final : public hostcore::ReadObserver {
public:
    explicit BlockHasher(uint32_t blockSize) : blockSize_(blockSize) {}

    bool OnRead(DocumentSource &source, uint64_t position, const uint8_t *bytes, uint32_t count,
                std::string &problem) override {
        // A failure is stored, not thrown on, and stays: from then on nothing more is hashed and
        // each OnRead refuses with the same problem.
        try {
            // First the gap, then the new bytes. With 1000 bytes hashed, a read at 5000 first
            // peeks bytes 1000 to 4999. A read of 300 bytes at 900 overlaps instead: its first 100
            // bytes are skipped and 200 are taken. A read that ends at or before `hashed_` adds
            // nothing.
            if (position > hashed_) CatchUp(source, position);
            if (problem_.empty() && position + count > hashed_)
                Take(bytes + (hashed_ - position), position + count - hashed_);
        } catch (const std::exception &e) {
            problem_ = e.what();
        }
        if (problem_.empty()) return true;
        problem = problem_;
        return false;
    }

    void OnForget(DocumentSource &source, uint64_t end) override {
        try {
            CatchUp(source, end);
        } catch (const std::exception &e) {
            // There is no result to report through here, so the problem waits for the next OnRead
            // or for Finish.
            problem_ = e.what();
        }
    }

    // The hashes of all the blocks, once the source has been read to its
    // end.  Throws EnvironmentError.
    std::vector<std::string> Finish(DocumentSource &source) {
        // The bytes the filter did not read are hashed first, since the last block is complete
        // only then. 10000 bytes in blocks of 4096 give hashes of 4096, 4096 and 1808 bytes. A
        // document that ends on a block border gets no hash of an empty block, and an empty
        // document gets no hashes, which is the count ReadHeader expects. The list is moved out,
        // so this is called once.
        CatchUp(source, source.size());
        if (!problem_.empty()) throw hostcore::EnvironmentError(problem_);
        if (inBlock_ > 0) blocks_.push_back(hash_.FinishHex());
        inBlock_ = 0;
        return std::move(blocks_);
    }

private:
    void CatchUp(DocumentSource &source, uint64_t end) {
        while (problem_.empty() && hashed_ < end) {
            chunk_.resize(64 * 1024);
            uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(chunk_.size(), end - hashed_));
            uint32_t n = source.Peek(hashed_, chunk_.data(), want);
            // `end` lies inside what the source should hold, so a Peek of nothing is a failure;
            // without this return the loop would not advance.
            if (n == 0) {
                problem_ = source.name() + ": byte " + std::to_string(hashed_) + " cannot be read for the index";
                return;
            }
            Take(chunk_.data(), n);
        }
    }

    void Take(const uint8_t *bytes, uint64_t count) {
        while (count > 0) {
            // A piece is cut at the block border. With blocks of 4096 and 4000 bytes already in
            // the block, 300 new bytes become 96 that complete it and 204 that begin the next.
            // FinishHex starts the new hash by itself.
            uint64_t n = std::min<uint64_t>(count, blockSize_ - inBlock_);
            hash_.Update(bytes, static_cast<size_t>(n));
            bytes += n;
            count -= n;
            hashed_ += n;
            inBlock_ += static_cast<uint32_t>(n);
            if (inBlock_ == blockSize_) {
                blocks_.push_back(hash_.FinishHex());
                inBlock_ = 0;
            }
        }
    }

    uint32_t blockSize_;
    uint64_t hashed_ = 0;    // bytes hashed, from the start
    uint32_t inBlock_ = 0;   // of them in the block being hashed
    Xxh128 hash_;
    std::vector<std::string> blocks_;
    std::vector<uint8_t> chunk_;
    std::string problem_;
};

// Checks each block the filter reads, once, against the index's hash of it.
class BlockCheck final : public hostcore::ReadObserver {
public:
    // One flag for each block hash of the index: a block is hashed on the first read that touches
    // it, and later reads of it cost only the lookup.
    explicit BlockCheck(const IndexFile &index) : index_(index), checked_(index.blockHashes().size(), false) {}

    bool OnRead(DocumentSource &source, uint64_t position, const uint8_t *, uint32_t count,
                std::string &problem) override {
        const uint64_t size = index_.blockSize();
        // The last byte read is position + count - 1, so a read that ends on a border does not
        // touch the next block. With blocks of 4096, 4096 bytes at 0 touch block 0 alone, and 200
        // bytes at 4000 touch blocks 0 and 1.
        for (uint64_t b = position / size; b <= (position + count - 1) / size; ++b) {
            if (b < checked_.size() && checked_[b]) continue;
            if (b >= checked_.size() || !Matches(source, b)) {
                uint64_t first = b * size, last = std::min<uint64_t>(first + size, index_.documentSize()) - 1;
                // The refusal is kept as well as handed back: the decode reports it as a failed
                // read, and DecodeChecked looks here to turn that into an IndexError.
                refusal_ = "the index is of another document: bytes " + std::to_string(first) + " to " +
                           std::to_string(std::max(first, last)) + " of " + source.name() +
                           " are not the ones indexed";
                problem = refusal_;
                return false;
            }
            checked_[b] = true;
        }
        return true;
    }

    const std::string &refusal() const { return refusal_; }

private:
    // Hashed in pieces, so that no block is held whole.
    bool Matches(DocumentSource &source, uint64_t block) {
        const uint64_t first = block * index_.blockSize();
        if (first >= index_.documentSize()) return false;
        const uint64_t end = std::min<uint64_t>(first + index_.blockSize(), index_.documentSize());
        try {
            buffer_.resize(64 * 1024);
            for (uint64_t at = first; at < end;) {
                uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(buffer_.size(), end - at));
                // A short read counts as a mismatch: the block's hash can be compared only when it
                // covers the whole block.
                if (source.Peek(at, buffer_.data(), want) != want) return false;
                hash_.Update(buffer_.data(), want);
                at += want;
            }
            return hash_.FinishHex() == index_.blockHashes()[block];
        } catch (const std::exception &) {
            return false;
        }
    }

    const IndexFile &index_;
    std::vector<bool> checked_;
    std::vector<uint8_t> buffer_;
    Xxh128 hash_;
    std::string refusal_;
};

// Shows a source's reads to an observer for the life of this object.
class Observing {
public:
    // The observer must outlive this object, so it is declared first where both are locals. The
    // destructor sets no observer, not the one before, so two of these must not be nested on one
    // source.
    Observing(DocumentSource &source, hostcore::ReadObserver &observer) : source_(source) {
        source_.SetReadObserver(&observer);
    }
    ~Observing() { source_.SetReadObserver(nullptr); }
    Observing(const Observing &) = delete;
    Observing &operator=(const Observing &) = delete;

private:
    DocumentSource &source_;
};

// Does not return. A document over the size limit is the document's fault and becomes a
// DocumentError; other problems of the source are the environment's.
void ThrowSourceProblem(const DocumentSource &source) {
    if (source.tooLarge()) throw hostcore::DocumentError(source.problem());
    throw hostcore::EnvironmentError(source.problem());
}

}  // namespace

// One decode makes the whole index. The header comes first in the output but names totals and
// block hashes known only at the end, so the checkpoints wait in the spill buffer; then the header
// goes to the sink, and the lines, whose checksums need the header's, follow it.
BuildResult BuildIndex(const FilterEntries &filter, DocumentSource &source, uint32_t interval,
                       const std::function<void(std::string_view)> &sink, uint32_t blockSize) {
    BuildResult result;
    // An interval of 0 would divide by zero below. The block size is brought into the range
    // ReadHeader accepts, so that an index made here can be read again.
    interval = std::max(interval, 1u);
    blockSize = std::clamp(blockSize, kMinBlockSize, kMaxBlockSize);
    BlockHasher hasher(blockSize);
    SpillBuffer spilled;
    std::vector<std::string> blocks;
    {
        Observing observing(source, hasher);
        DecodeOptions options;
        options.onParagraphEnd = [&](uint32_t paragraphs, uint32_t notes, DocumentSession &session) {
            if (paragraphs % interval != 0) return;
            Checkpoint c = session.TakeCheckpoint();
            // The counts are copied in the machine's own byte order, which is enough because this
            // same call reads them back. The offsets 0, 4, 8 and 12 must agree with the copies in
            // `line` below.
            char entry[kSpilledEntry];
            std::memcpy(entry, &paragraphs, 4);
            std::memcpy(entry + 4, &notes, 4);
            std::memcpy(entry + 8, &c.position, 4);
            std::memcpy(entry + 12, c.record.data(), KF_STATE_SIZE);
            spilled.Append(std::string_view(entry, sizeof entry));
            ++result.checkpoints;
        };
        DecodeResult r = DecodeDocument(filter, source, nullptr, options);
        result.errors = std::move(r.errors);
        result.errorCount = r.errorCount;
        // The decode counts paragraph ends, and the text after the last end is a paragraph too.
        // 250 ends make 251 paragraphs; at an interval of 100 there are 2 checkpoints, and
        // ReadHeader checks that (251 - 1) / 100 is 2.
        result.paragraphs = r.paragraphs + 1;
        result.notes = r.notes;
        // The size and the hashes are of the whole source, and the decode may stop before its end.
        // This must come before Finish, which hashes up to source.size().
        if (!source.ReadToEnd()) ThrowSourceProblem(source);
        blocks = hasher.Finish(source);
    }

    Json header;
    header["format"] = "macwp-index";
    header["version"] = kIndexVersion;
    header["document"] = {
        {"size", source.size()}, {"blockSize", blockSize}, {"hash", kIndexHash}, {"blocks", blocks}};
    header["filter"] = {{"stateSize", KF_STATE_SIZE}, {"marker", KF_FILTER_MARKER}};
    header["interval"] = interval;
    header["paragraphs"] = result.paragraphs;
    header["notes"] = result.notes;
    header["checkpoints"] = result.checkpoints;
    header["lineWidth"] = kIndexLineWidth;
    // Taken while the header has no checksum field. The reader removes the field and dumps the
    // header again, which gives the same text because ordered_json keeps the fields in the order
    // they were added.
    const std::string checksum = Xxh128Hex(header.dump());
    header["checksum"] = checksum;
    sink(header.dump() + "\n");

    // The checkpoint lines, a few hundred at a time.
    std::string lines, carry, covered;
    auto line = [&](const char *entry) {
        IndexEntry e;
        std::memcpy(&e.paragraphs, entry, 4);
        std::memcpy(&e.notes, entry + 4, 4);
        std::memcpy(&e.checkpoint.position, entry + 8, 4);
        std::memcpy(e.checkpoint.record.data(), entry + 12, KF_STATE_SIZE);
        LineCovers(covered, checksum, e);
        size_t start = lines.size();
        // `covered` holds the header's checksum and then the line's body; the line itself begins
        // after the checksum, which is hashed with it but not written in it.
        lines.append(covered, checksum.size());
        lines += ",\"checksum\":\"";
        AppendXxh128Hex(lines, covered);
        lines += "\"}";
        // Padding to one width lets ReadLine seek straight to a line by its number. resize would
        // also cut a longer line, so kIndexLineWidth must hold the longest one with its line end.
        lines.resize(start + kIndexLineWidth - 1, ' ');
        lines += '\n';
        if (lines.size() >= 256 * 1024) {
            sink(lines);
            lines.clear();
        }
    };
    spilled.ForEach([&](std::string_view piece) {
        // The buffer's pieces need not end where an entry ends. The start of a split entry waits
        // in `carry` and is filled up from the next piece, or from several when they are short;
        // whole entries are then used in place and the rest is carried on.
        if (!carry.empty()) {
            size_t take = std::min(kSpilledEntry - carry.size(), piece.size());
            carry.append(piece.substr(0, take));
            piece.remove_prefix(take);
            if (carry.size() < kSpilledEntry) return;
            line(carry.data());
            carry.clear();
        }
        for (; piece.size() >= kSpilledEntry; piece.remove_prefix(kSpilledEntry)) line(piece.data());
        carry.assign(piece);
    });
    if (!lines.empty()) sink(lines);
    return result;
}

// ------------------------------------------------------------------
// Reading.

namespace {

[[noreturn]] void Damaged(const std::string &what) { throw IndexError("the index is damaged: " + what); }

// An index of the first version was one indented JSON object: its version
// is named on its first lines.
void RefuseFirstVersion(std::istream &file) {
    // Returns when the file does not look like that version, and the caller then reports damage.
    // The state is cleared first because reading the header may have met the end of the file, and
    // a failed stream would not seek or read.
    file.clear();
    file.seekg(0);
    char start[256] = {};
    file.read(start, sizeof start - 1);
    std::string head(start, static_cast<size_t>(file.gcount()));
    size_t at = head.find("\"version\": ");
    if (head.find("\"format\": \"macwp-index\"") == std::string::npos || at == std::string::npos) return;
    // 11 is the length of the search text, so the digits begin at at + 11: "version": 1, gives
    // "1". If the digits run to the end of `head`, the length is too large and substr stops at the
    // end.
    std::string version = head.substr(at + 11, head.find_first_not_of("0123456789", at + 11) - (at + 11));
    if (version.empty()) return;
    throw IndexError("the index has another version (" + version + "; this macwp reads version " +
                     std::to_string(kIndexVersion) + "): make it again with macwp index");
}

}  // namespace

IndexFile::IndexFile(const std::string &path, const DocumentSource &document) {
    std::error_code ec;
    std::filesystem::path p = hostcore::PathFromUtf8(path);
    // Asked before opening, because on some platforms a stream opens a directory and fails only
    // when it is read. When the question whether the file exists itself fails, the opening below
    // decides.
    if (std::filesystem::is_directory(p, ec)) throw hostcore::EnvironmentError(path + ": is a directory");
    if (!std::filesystem::exists(p, ec) && !ec) throw hostcore::EnvironmentError(path + ": no such file");
    auto file = std::make_unique<std::ifstream>(p, std::ios::binary);
    if (!*file) throw hostcore::EnvironmentError(path + ": cannot be opened");
    file_ = std::move(file);
    ReadHeader(document);
}

// The stream must be able to seek: the length check goes to its end, and ReadLine goes to single
// lines.
IndexFile::IndexFile(std::unique_ptr<std::istream> index, const DocumentSource &document) : file_(std::move(index)) {
    ReadHeader(document);
}

// The checks go from the general to the particular: format and version come before the checksum,
// so that another version is named as such and not called damaged, and the fields are used only
// once the checksum has matched.
void IndexFile::ReadHeader(const DocumentSource &document) {
    std::istream &file = *file_;
    std::string line;
    // Reading past the line's end does no harm, since later reads seek from headerLength_. The
    // length limit is tested after each chunk without a line end, so a large file of another kind
    // is not taken into memory whole.
    for (char chunk[16 * 1024];;) {
        file.read(chunk, sizeof chunk);
        const size_t n = static_cast<size_t>(file.gcount());
        if (n == 0) Damaged("it has no header line");
        if (const char *end = static_cast<const char *>(std::memchr(chunk, '\n', n))) {
            line.append(chunk, static_cast<size_t>(end - chunk));
            break;
        }
        line.append(chunk, n);
        if (line.size() > kMaxHeaderLine) Damaged("its header line is too long");
    }
    headerLength_ = line.size() + 1;

    Json header = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (header.is_discarded() || !header.is_object()) {
        RefuseFirstVersion(file);
        Damaged("its header is not a JSON object");
    }
    auto format = header.find("format");
    if (format == header.end() || !format->is_string() || *format != "macwp-index")
        throw IndexError("not a macwp index");
    auto version = header.find("version");
    if (version == header.end() || !version->is_number_integer() || *version != kIndexVersion)
        throw IndexError("the index has another version (" +
                         (version != header.end() && version->is_number_integer() ? version->dump() + "; " : "") +
                         "this macwp reads version " + std::to_string(kIndexVersion) +
                         "): make it again with macwp index");
    auto sum = header.find("checksum");
    if (sum == header.end() || !IsHash(*sum)) Damaged("its header has no checksum");
    checksum_ = sum->get<std::string>();
    header.erase("checksum");
    if (Xxh128Hex(header.dump()) != checksum_) Damaged("its header's checksum does not match");

    static const Json kNone;
    const Json &filter = header.contains("filter") ? header["filter"] : kNone;
    uint32_t stateSize = 0, marker = 0;
    // A checkpoint's record is raw bytes of KF_STATE_SIZE, so an index with another state size or
    // marker is refused before its records are used.
    if (!Unsigned(filter, "stateSize", stateSize) || !Unsigned(filter, "marker", marker) ||
        stateSize != KF_STATE_SIZE || marker != KF_FILTER_MARKER)
        throw IndexError("the index was made by another filter");

    const Json &doc = header.contains("document") ? header["document"] : kNone;
    // The order matters: `interval_` and `paragraphs_` are tested for 0 before the division and
    // the subtraction that use them, and Unsigned has shown that `doc` is an object before its
    // other fields are looked up. Lines wider than this build writes are accepted up to 4096
    // bytes, which bounds ReadLine's buffer.
    if (!Unsigned(doc, "size", documentSize_, hostcore::kMaxDocumentSize) ||
        !Unsigned(doc, "blockSize", blockSize_, kMaxBlockSize) || blockSize_ < kMinBlockSize ||
        !Unsigned(header, "interval", interval_) || interval_ == 0 || !Unsigned(header, "paragraphs", paragraphs_) ||
        paragraphs_ == 0 || !Unsigned(header, "notes", notes_) || !Unsigned(header, "checkpoints", checkpoints_) ||
        checkpoints_ != (paragraphs_ - 1) / interval_ || !Unsigned(header, "lineWidth", lineWidth_, 4096) ||
        lineWidth_ < kIndexLineWidth || !doc.contains("hash") || doc["hash"] != kIndexHash ||
        !doc.contains("blocks") || !doc["blocks"].is_array())
        Damaged("a field of its header is missing or out of range");
    const Json &blocks = doc["blocks"];
    // The division rounds up for a short last block: 10000 bytes in blocks of 4096 give 14095 /
    // 4096 = 3 hashes.
    if (blocks.size() != (documentSize_ + blockSize_ - 1) / blockSize_) Damaged("its block hashes are not all there");
    for (const Json &h : blocks) {
        if (!IsHash(h)) Damaged("a block hash is not an XXH3-128");
        blocks_.push_back(h.get<std::string>());
    }

    file.clear();
    file.seekg(0, std::ios::end);
    // An exact length shows a cut or lengthened file at once, without reading the lines. The
    // product is taken in 64 bits so that it cannot overflow.
    const uint64_t expected = headerLength_ + uint64_t{checkpoints_} * lineWidth_;
    if (!file || static_cast<uint64_t>(file.tellg()) != expected)
        Damaged("it is not " + std::to_string(expected) + " bytes long, as its header says");

    // Only the sizes are compared here; DecodeChecked compares the contents, block by block, as
    // they are read.
    if (documentSize_ != document.size())
        throw IndexError("the index is of another document: it was made for " + std::to_string(documentSize_) +
                         " bytes, and " + document.name() + " has " + std::to_string(document.size()));
}

std::optional<IndexEntry> IndexFile::Before(uint32_t first) {
    // Line i holds the checkpoint after paragraph (i + 1) K: those below
    // `first` are the lines before (first - 1) / K.
    uint32_t lines = std::min(first == 0 ? 0 : (first - 1) / interval_, checkpoints_);
    if (lines == 0) return std::nullopt;
    return ReadLine(lines - 1);
}

// `line` counts from 0 and must be below checkpoints(); the messages count from 1.
IndexEntry IndexFile::ReadLine(uint32_t line) {
    const std::string where = "checkpoint line " + std::to_string(line + 1);
    std::string text(lineWidth_, '\0');
    file_->clear();
    file_->seekg(static_cast<std::streamoff>(headerLength_ + uint64_t{line} * lineWidth_));
    if (!file_->read(text.data(), lineWidth_) || text.back() != '\n') Damaged(where + " is not where it should be");
    text.pop_back();
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) Damaged(where + " is not a JSON object");

    IndexEntry e;
    auto state = j.find("state");
    auto sum = j.find("checksum");
    if (!Unsigned(j, "paragraphs", e.paragraphs) || !Unsigned(j, "notes", e.notes) ||
        !Unsigned(j, "position", e.checkpoint.position) || state == j.end() || !state->is_string() ||
        !Unhex(state->get<std::string>(), e.checkpoint.record) || sum == j.end() || !IsHash(*sum))
        Damaged("a field of " + where + " is missing or of the wrong type");
    std::string covered;
    // The checksum is taken over the line written anew from the parsed values, so it covers the
    // values and not the padding.
    LineCovers(covered, checksum_, e);
    if (Xxh128Hex(covered) != sum->get<std::string>()) Damaged(where + "'s checksum does not match");
    if (e.paragraphs != uint64_t{line + 1} * interval_ || e.checkpoint.position > documentSize_ ||
        e.checkpoint.record.Get<uint32_t>(KF_RECORD_RESUME_POS) != e.checkpoint.position)
        Damaged(where + " is out of order or out of range");
    return e;
}

namespace {

// A writer's stand-in that takes the calls up to a paragraph and drops the
// rest: the decode goes on past the range only to check the index.
class UpToParagraph final : public DocumentWriter {
public:
    // `paragraphsBefore` makes the count absolute, so that it can be compared with `last` when the
    // decode starts at a checkpoint. The writer must outlive this object, whose destructor takes
    // back the drain that points to it.
    UpToParagraph(DocumentWriter &writer, uint32_t paragraphsBefore, uint32_t last)
        : writer_(writer), paragraphs_(paragraphsBefore), last_(last) {
        // The writer's output goes where the driver drains this one's.
        writer_.drain = [this](std::string &piece) {
            if (drain) drain(piece);
        };
    }
    ~UpToParagraph() override { writer_.drain = nullptr; }
    UpToParagraph(const UpToParagraph &) = delete;
    UpToParagraph &operator=(const UpToParagraph &) = delete;
    bool Wants(uint32_t routine) const override { return writer_.Wants(routine); }
    const ModelState *Model() const override { return writer_.Model(); }
    void Text(std::string_view bytes) override {
        if (paragraphs_ < last_) writer_.Text(bytes);
    }
    void Call(const FilterCall &c) override {
        if (paragraphs_ >= last_) return;
        writer_.Call(c);
        // Counted after the call is passed on, so the writer still gets the break that ends its
        // last paragraph and nothing behind it. Breaks outside the main text end no paragraph of
        // the count.
        if (c.routine == KF_RTN_BREAK && c.mainText) ++paragraphs_;
    }
    void Finish() override {
        writer_.Finish();
        out += writer_.out;
        writer_.out.clear();
    }

private:
    DocumentWriter &writer_;
    uint32_t paragraphs_;
    const uint32_t last_;
};

std::string CountOf(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

[[noreturn]] void DoesNotFit(const std::string &what) {
    throw IndexError("the index does not fit the document: " + what + "; make it again with macwp index");
}

}  // namespace

// Three checks run during one decode: each block read is compared with its hash, each checkpoint
// passed is compared with where the decode stands, and at the end of the data the totals are
// compared. The decode may go past the requested range to reach a checkpoint or the end.
DecodeResult DecodeChecked(const FilterEntries &filter, DocumentSource &source, IndexFile &index,
                           DocumentWriter *writer, const DecodeOptions &options,
                           const std::function<void(std::string_view)> &sink) {
    BlockCheck check(index);
    Observing observing(source, check);
    const uint32_t k = index.interval();
    const uint32_t before = options.start != nullptr ? options.paragraphsBefore : 0;
    // The checkpoint after the one the decode starts from, when there is
    // one; else the decode checks the end of the data.
    const uint64_t next = (uint64_t{before} / k + 1) * k;
    // Resumed from a checkpoint, the decode is not known to stand where the
    // index says until it meets the next checkpoint (or the end of the
    // data) with the counts the index records: what the writer gives until
    // then waits, so that an index that does not fit writes nothing.
    bool verified = options.start == nullptr || !sink;
    SpillBuffer held;
    auto release = [&] {
        // Set before the held pieces go out; from here on heldSink passes new output straight to
        // the sink, behind them.
        verified = true;
        held.ForEach([&](std::string_view piece) { sink(piece); });
        held.Clear();
    };
    std::function<void(std::string_view)> heldSink;
    if (sink) {
        heldSink = [&](std::string_view piece) {
            if (verified) {
                sink(piece);
            } else {
                held.Append(piece);
            }
        };
    }
    DecodeOptions o = options;
    // With an interval of 100 and 2 checkpoints, a range up to 180 started at 100 has `next` = 200
    // and is decoded to 200. Started at 200, `next` is 300, which has no line, so the decode runs
    // to the end of the data and the totals are checked instead.
    o.lastParagraph = next <= uint64_t{index.checkpoints()} * k
                          ? std::max<uint32_t>(options.lastParagraph, static_cast<uint32_t>(next))
                          : UINT32_MAX;
    o.onParagraphEnd = [&](uint32_t paragraphs, uint32_t notes, DocumentSession &session) {
        // The caller's own callback must not see the paragraphs decoded only for the check.
        if (options.onParagraphEnd && paragraphs <= options.lastParagraph)
            options.onParagraphEnd(paragraphs, notes, session);
        if (paragraphs % k != 0 || paragraphs / k > index.checkpoints()) return;
        const IndexEntry e = index.ReadLine(paragraphs / k - 1);
        const uint32_t position = session.Tell();
        if (e.checkpoint.position != position || e.notes != notes)
            DoesNotFit("paragraph " + std::to_string(paragraphs) + " ends at byte " + std::to_string(position) +
                       " with " + CountOf(notes, "note", "notes") + " before it, its checkpoint says byte " +
                       std::to_string(e.checkpoint.position) + " and " + CountOf(e.notes, "note", "notes"));
        if (!verified && paragraphs >= next) release();
    };
    std::optional<UpToParagraph> upTo;
    // The filtering writer is needed only when the decode runs past the range; otherwise the
    // caller's writer is used directly.
    if (writer != nullptr && o.lastParagraph != options.lastParagraph) upTo.emplace(*writer, before, options.lastParagraph);
    DecodeResult r;
    try {
        r = DecodeDocument(filter, source, upTo ? &*upTo : writer, o, heldSink);
    } catch (const hostcore::EnvironmentError &) {
        // A block that does not match reaches this point as a failed read; a kept refusal shows
        // that the index, not the source, is at fault.
        if (!check.refusal().empty()) throw IndexError(check.refusal());
        throw;
    }
    // Without a sink the output stays in the writer's `out`, as always.
    if (upTo) writer->out = std::move(upTo->out);
    // The index counts the paragraph after the last end too, as BuildIndex does, hence the 1 added
    // here.
    if (r.reachedEnd && (r.paragraphs + uint64_t{1} != index.paragraphs() || r.notes != index.notes()))
        DoesNotFit("the document has " + CountOf(r.paragraphs + 1, "paragraph", "paragraphs") + " and " +
                   CountOf(r.notes, "note", "notes") + ", the index says " +
                   CountOf(index.paragraphs(), "paragraph", "paragraphs") + " and " +
                   CountOf(index.notes(), "note", "notes"));
    // Reached when the decode ended before it met checkpoint `next`; if it came to the end of the
    // data, the totals have just agreed.
    if (!verified) release();
    // What the range asked for, as a decode that stopped there counts it.
    r.paragraphs = std::min(r.paragraphs, options.lastParagraph);
    return r;
}

}  // namespace macwp::writers

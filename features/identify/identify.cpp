// The identifier: the header, the bounded decode, the host's reading of the
// grammar, and the verdict.
#include "features/identify/identify.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <vector>

#include "model/decode_document.h"
#include "writers/document_writer.h"
#include "hostcore/errors.h"

namespace macwp::writers {

namespace {

using hostcore::DocumentSource;
using hostcore::MemorySource;

// ------------------------------------------------------------------
// The grammar as the host reads it: how long each function group is and
// how its end is found.  Bytes below 0xC0, 0xCD, 0xD4 and 0xFF are tokens
// of one byte.

enum class GroupShape : uint8_t { kByte, kFixed, kLengthPrefixed, kScanned, kTabs, kHeaderFooter, kNote };

struct GroupForm {
    GroupShape form;
    uint8_t length;  // kFixed: the whole group
};

constexpr std::array<GroupForm, 63> MakeGroupForms() {
    std::array<GroupForm, 63> t{};
    constexpr uint8_t fixed[63] = {
        // 0xC0 ... 0xCF
        10, 4, 4, 7, 7, 10, 4, 6, 8, 0, 4, 6, 6, 0, 6, 3,
        // 0xD0 ... 0xDF
        6, 0, 2, 4, 0, 4, 6, 2, 4, 4, 4, 4, 2, 24, 6, 0,
        // 0xE0 ... 0xEF
        4, 3, 0, 150, 7, 23, 11, 3, 3, 8, 0, 0, 5, 2, 0, 0,
        // 0xF0 ... 0xFE
        6, 106, 2, 196, 4, 0, 2, 4, 4, 8, 0, 4, 2, 2, 0};
    for (int i = 0; i < 63; ++i) t[i] = {fixed[i] != 0 ? GroupShape::kFixed : GroupShape::kByte, fixed[i]};
    for (int code : {0xDF, 0xF5, 0xFA, 0xFE}) t[code - 0xC0] = {GroupShape::kLengthPrefixed, 0};
    for (int code : {0xEA, 0xEB, 0xEE, 0xEF}) t[code - 0xC0] = {GroupShape::kScanned, 0};
    t[0xC9 - 0xC0] = {GroupShape::kTabs, 0};
    t[0xD1 - 0xC0] = {GroupShape::kHeaderFooter, 0};
    t[0xE2 - 0xC0] = {GroupShape::kNote, 0};
    return t;
}
constexpr std::array<GroupForm, 63> kGroupForms = MakeGroupForms();

constexpr uint32_t kHeaderPreamble = 19;  // data-area bytes of a header or footer before its text
constexpr uint32_t kTrailer = 5;

GroupForm FormOf(uint8_t byte) {
    if (byte < 0xC0 || byte == 0xFF) return {GroupShape::kByte, 0};
    return kGroupForms[byte - 0xC0];
}

// Walks the tokens of bytes[start, end) as the filter does, counting what
// the grammar shows.  `dataEnd` is where the document's data really ends
// (past `end` when the bound cut it): a length that reaches past it is
// known to be wrong even where the bytes were not read.
class GrammarWalk {
public:
    GrammarWalk(const std::vector<uint8_t> &bytes, uint64_t start, uint64_t end, uint64_t dataEnd,
                DecodeEvidence &e)
        : b_(bytes), p_(start), end_(end), dataEnd_(dataEnd), e_(e) {}

    // Returns the position where the walk ended.
    uint64_t Run() {
        while (p_ < end_ && Token()) {
        }
        if (open_) {
            if (end_ < dataEnd_) ++e_.regionsCut;
            open_ = false;
        }
        return std::min(p_, end_);
    }

private:
    uint32_t BE32(uint64_t at) const {
        return uint32_t{b_[at]} << 24 | uint32_t{b_[at + 1]} << 16 | uint32_t{b_[at + 2]} << 8 | b_[at + 3];
    }
    uint16_t BE16(uint64_t at) const { return static_cast<uint16_t>(b_[at] << 8 | b_[at + 1]); }
    bool Have(uint64_t n) const { return p_ + n <= end_; }
    // A group that runs past the bytes read: counted as not closed only
    // when the data itself ends inside it (its closing read fails), else
    // not counted.  Either way the walk ends, as the filter's read does.
    bool PastEnd(uint64_t groupEnd) {
        if (groupEnd > dataEnd_) ++e_.groups;
        p_ = end_;
        return false;
    }
    void Group(uint64_t length, uint8_t code, uint64_t count) {
        ++e_.groups;
        if (b_[p_ + length - 1] == code) Closed(code);
        p_ += length;
        Count(count);
    }
    void Closed(uint8_t code) {
        ++e_.groupsClosed;
        e_.closedCodes |= uint64_t{1} << (code - 0xC0);
    }
    void Count(uint64_t n) {
        if (!open_) return;
        used_ += n;
        if (used_ != length_) return;
        // The region ends where its length says; its trailer follows.
        ++e_.regionsAtLength;
        open_ = false;
        if (!Have(kTrailer)) {
            p_ = end_;
            return;
        }
        ++e_.groups;
        if (b_[p_ + kTrailer - 1] == code_) Closed(code_);
        p_ += kTrailer;
    }
    void Open(uint8_t code, uint32_t length, uint64_t used) {
        ++e_.regions;
        open_ = true;
        code_ = code;
        length_ = length;
        used_ = used;
    }

    bool Token() {
        const uint8_t code = b_[p_];
        const GroupForm f = FormOf(code);
        switch (f.form) {
            case GroupShape::kByte:
                if (code >= 0x80 && code < 0xC0) ++e_.oneByteCodes;
                ++p_;
                Count(1);
                return true;
            case GroupShape::kFixed:
                if (!Have(f.length)) return PastEnd(p_ + f.length);
                Group(f.length, code, f.length);
                return true;
            case GroupShape::kLengthPrefixed: {
                if (!Have(5)) return PastEnd(p_ + 10);
                const uint64_t length = uint64_t{BE32(p_ + 1)} + 10;
                if (!Have(length)) return PastEnd(p_ + length);
                Group(length, code, length);
                return true;
            }
            case GroupShape::kScanned: {
                uint64_t q = p_ + 1;
                while (q < end_ && b_[q] != code) ++q;
                if (q >= end_) {
                    // The data ends before the closing code: the filter's
                    // format error; at the cut, nothing is known.
                    p_ = end_;
                    return false;
                }
                ++e_.scannedGroups;
                const uint64_t length = q + 1 - p_;
                p_ = q + 1;
                Count(length);
                return true;
            }
            case GroupShape::kTabs: {
                if (!Have(5)) return PastEnd(p_ + 12);
                const uint32_t n = BE32(p_ + 1);
                uint64_t q = p_ + 5;
                for (int list = 0; list < 2; ++list) {
                    while (q < end_ && b_[q] != 0xFF) q += 3;
                    if (q >= end_) return PastEnd(q + 6);
                    ++q;
                }
                const uint64_t length = q + 5 - p_;
                if (!Have(length)) return PastEnd(p_ + length);
                Group(length, code, uint64_t{n} + 10);
                return true;
            }
            case GroupShape::kHeaderFooter: {
                if (open_) open_ = false;  // a region group ends the open one where it stands
                if (!Have(5)) return PastEnd(p_ + 10);
                const uint32_t length = BE32(p_ + 1);
                if (length <= kHeaderPreamble) {
                    // The short form opens no region and counts nothing.
                    const uint64_t whole = uint64_t{length} + 10;
                    if (!Have(whole)) return PastEnd(p_ + whole);
                    Group(whole, code, 0);
                    return true;
                }
                if (!Have(5 + kHeaderPreamble)) return PastEnd(p_ + 10 + length);
                p_ += 5 + kHeaderPreamble;
                Open(code, length, kHeaderPreamble);
                return true;
            }
            case GroupShape::kNote: {
                if (open_) open_ = false;
                if (!Have(28)) return PastEnd(p_ + 28);
                const uint32_t length = BE32(p_ + 1);
                const uint16_t twoA = static_cast<uint16_t>(BE16(p_ + 24) * 2u);
                if (!Have(28u + twoA)) return PastEnd(p_ + 28u + twoA);
                const uint16_t fourB = static_cast<uint16_t>(BE16(p_ + 26 + twoA) * 4u);
                const uint64_t preamble = 23u + twoA + fourB;
                if (!Have(5 + preamble)) return PastEnd(p_ + 5 + preamble);
                p_ += 5 + preamble;
                Open(code, length, 0);
                Count(preamble);
                return true;
            }
        }
        return false;
    }

    const std::vector<uint8_t> &b_;
    uint64_t p_;
    const uint64_t end_, dataEnd_;
    DecodeEvidence &e_;
    bool open_ = false;
    uint8_t code_ = 0;
    uint32_t length_ = 0;
    uint64_t used_ = 0;
};

// What the filter's calls tell: format errors, text, regions.
class EvidenceCollector final : public DocumentWriter {
public:
    EvidenceCollector(DecodeEvidence &e, uint64_t cutAt) : e_(e), cutAt_(cutAt) {}
    void Text(std::string_view bytes) override { e_.textBytes += bytes.size(); }
    void Call(const FilterCall &c) override {
        if (c.routine == KF_RTN_FORMAT_ERROR) {
            // A group the bound cut fails its test at the end of what was
            // read: that says nothing about the document.
            if (c.position < cutAt_) ++e_.formatErrors;
        } else if (c.routine == KF_RTN_REGION_START) {
            if (c.regionKind == KF_REGION_KIND_HEADER) ++e_.headers;
            if (c.regionKind == KF_REGION_KIND_FOOTER) ++e_.footers;
            if (c.regionKind == KF_REGION_KIND_NOTE) ++e_.notes;
        }
    }
    void Finish() override {}

private:
    DecodeEvidence &e_;
    uint64_t cutAt_;
};

bool PlainAscii(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || b == 0x09 || b == 0x0A || b == 0x0D; }

std::string Percent(double share) {
    char t[16];
    std::snprintf(t, sizeof t, "%.1f%%", 100.0 * share);
    return t;
}

}  // namespace

std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::kDocument: return "document";
        case Verdict::kProbablyDocument: return "probably a document";
        case Verdict::kPlainText: return "plain text";
        case Verdict::kNotDocument: break;
    }
    return "not a document";
}

std::string_view VerdictKey(Verdict verdict) {
    switch (verdict) {
        case Verdict::kDocument: return "document";
        case Verdict::kProbablyDocument: return "probably-document";
        case Verdict::kPlainText: return "plain-text";
        case Verdict::kNotDocument: break;
    }
    return "not-document";
}

// The thresholds, chosen on generated documents, damaged ones and files
// that are not documents (scripts/identify-rates.py, docs/identify.md).
// "Closed" and "open" are the groups read whole that end, and do not end,
// in their own code; a byte at random closes one in 256 times, so closed
// groups are the strongest evidence, and a run of one byte value (which
// closes every group of that code) is told apart by asking for text or for
// more than one code.
//
//   document             2 or more closed, at least 95% of the groups, no
//                        format error, every region ending at its length,
//                        at least 20% text, and 2 or more different codes
//                        closed or at least half text
//   probably a document  2 or more closed, at least 60% of the groups, at
//                        most 16 format errors per KiB, and 2 different
//                        codes closed or 20% text; or 1 closed, none open,
//                        no format error and at least half text; or no group
//                        at all, no format error, only plain ASCII text and
//                        one-byte codes (bytes 0x80 to 0xBF), 80% text; or a
//                        sound MacBinary header of version II or III in
//                        front of data without a format error or an open
//                        group
//   plain text           nothing but plain ASCII text: no group, no code,
//                        no format error
//   not a document       anything else, an empty document included
Verdict Judge(const Identification &id, std::string *reason) {
    const DecodeEvidence &e = id.decode;
    auto say = [&](Verdict v, std::string why) {
        if (reason != nullptr) *reason = std::move(why);
        return v;
    };
    if (e.examined == 0) return say(Verdict::kNotDocument, "no document bytes");
    const uint32_t closed = e.groupsClosed, open = e.groups - e.groupsClosed;
    const double closedShare = e.groups == 0 ? 0.0 : double(closed) / e.groups;
    const bool regionsSound = e.regionsAtLength == e.regions - e.regionsCut;
    const bool noGroups = e.groups == 0 && e.scannedGroups == 0 && e.regions == 0;
    const uint64_t otherBytes = e.examined - e.plainBytes - e.oneByteCodes;
    const int codes = std::popcount(e.closedCodes);
    const std::string groups = std::to_string(closed) + " of " + std::to_string(e.groups) +
                               " groups end in their own code";
    const std::string errors = std::to_string(e.formatErrors) + " format error" + (e.formatErrors == 1 ? "" : "s");

    if (noGroups && e.formatErrors == 0 && e.plainBytes == e.examined)
        return say(Verdict::kPlainText, "plain ASCII text: it decodes without error but carries no evidence");
    if (closed >= 2 && closedShare >= 0.95 && e.formatErrors == 0 && regionsSound && e.textShare >= 0.2 &&
        (codes >= 2 || e.textShare >= 0.5))
        return say(Verdict::kDocument, groups + ", no format error");
    if (closed >= 2 && closedShare >= 0.6 && e.errorsPerKiB <= 16 && (codes >= 2 || e.textShare >= 0.2))
        return say(Verdict::kProbablyDocument, groups + ", " + errors);
    if (closed == 1 && open == 0 && e.formatErrors == 0 && e.textShare >= 0.5)
        return say(Verdict::kProbablyDocument, "text, and the one group ends in its own code");
    if (noGroups && e.formatErrors == 0 && e.oneByteCodes > 0 && otherBytes == 0 && e.textShare >= 0.8)
        return say(Verdict::kProbablyDocument, "text with one-byte codes, no group");
    if (id.macBinary.sound() && id.macBinary.hasCrc && e.formatErrors == 0 && open == 0)
        return say(Verdict::kProbablyDocument, "a sound MacBinary header, nothing against it in the data");
    if (e.groups > 0) return say(Verdict::kNotDocument, groups + ", " + errors);
    return say(Verdict::kNotDocument, Percent(e.textShare) + " text, " + errors + ", no group read whole");
}

Identification Identify(const hostcore::FilterEntries &filter, DocumentSource &source,
                        const IdentifyOptions &options) {
    Identification id;
    id.name = source.name();
    id.size = options.fileSize.value_or(source.fileSize());
    id.sizeKnown = options.sizeKnown;

    uint8_t head[hostcore::kMacBinaryHeaderSize] = {};
    const uint32_t got = source.Peek(0, head, sizeof head);
    if (!source.problem().empty()) throw hostcore::EnvironmentError(source.problem());
    id.macBinary = hostcore::ReadMacBinary(std::span<const uint8_t>(head, got), id.size, id.sizeKnown);
    // The filter's own test: bytes 0 and 74 both 0.
    id.headerSkipped = got > 74 && head[0] == 0 && head[74] == 0;

    DecodeEvidence &e = id.decode;
    e.start = id.headerSkipped ? hostcore::kMacBinaryHeaderSize : 0;
    e.end = id.size;
    e.endKnown = id.sizeKnown;
    const hostcore::MacBinaryHeader &h = id.macBinary;
    if (h.version != hostcore::MacBinaryVersion::kNone && h.forksFit && h.dataLength > 0 &&
        h.secondaryHeaderLength == 0) {
        e.end = hostcore::kMacBinaryHeaderSize + uint64_t{h.dataLength};
        e.endKnown = true;
    }
    // Where nothing is known past the bytes held, the bound cuts them.
    if (!e.endKnown) e.end = std::max<uint64_t>(e.end, std::min(e.start, e.end) + options.bound + 1);
    // Behind a header, a file shorter than one holds no document byte.
    const uint64_t readTo = std::min<uint64_t>(e.end, std::min(e.start, e.end) + options.bound);
    e.cut = readTo < e.end;

    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<uint64_t>(readTo, got)));
    uint64_t have = 0;
    while (have < readTo) {
        const uint32_t n = source.Peek(have, bytes.data() + have,
                                       static_cast<uint32_t>(std::min<uint64_t>(readTo - have, 1u << 20)));
        if (n == 0) break;
        have += n;
    }
    if (!source.problem().empty()) throw hostcore::EnvironmentError(source.problem());
    if (have < readTo) throw hostcore::EnvironmentError(source.name() + ": cannot be read");
    bytes.resize(static_cast<size_t>(readTo));

    e.examined = GrammarWalk(bytes, e.start, readTo, e.endKnown ? e.end : UINT64_MAX, e).Run() -
                 std::min(e.start, readTo);
    const uint64_t walkedTo = e.start + e.examined;
    for (uint64_t i = e.start; i < walkedTo; ++i) e.plainBytes += PlainAscii(bytes[i]) ? 1 : 0;

    MemorySource prefix(std::span<const uint8_t>(bytes.data(), bytes.size()), source.name());
    EvidenceCollector collector(e, e.cut ? readTo : UINT64_MAX);
    DecodeDocument(filter, prefix, &collector, DecodeOptions{});
    if (e.examined > 0) {
        e.errorsPerKiB = e.formatErrors * 1024.0 / double(e.examined);
        e.textShare = std::min(1.0, double(e.textBytes) / double(e.examined));
    }
    id.verdict = Judge(id, &id.reason);
    return id;
}

std::string IdentificationText(const Identification &id) {
    const DecodeEvidence &e = id.decode;
    const hostcore::MacBinaryHeader &h = id.macBinary;
    std::string o = id.name + ": " + std::string(VerdictName(id.verdict)) + " (" + id.reason + ")\n";
    if (h.version != hostcore::MacBinaryVersion::kNone) {
        o += "  MacBinary " + std::string(hostcore::MacBinaryVersionName(h.version)) + " header: type \"" + h.type +
             "\", creator \"" + h.creator + "\"";
        if (h.hasCrc) o += h.crcMatches() ? ", CRC matches" : ", CRC does not match";
        o += "\n";
        for (const std::string &p : h.problems) o += "    " + p + "\n";
    } else if (id.headerSkipped) {
        o += "  bytes 0 and 74 are 0: the filter steps over 128 bytes that are no MacBinary header\n";
    }
    char line[256];
    if (e.endKnown) {
        std::snprintf(line, sizeof line, "  decoded bytes %llu to %llu%s of %llu\n",
                      static_cast<unsigned long long>(e.start),
                      static_cast<unsigned long long>(e.start + e.examined), e.cut ? " (cut)" : "",
                      static_cast<unsigned long long>(e.end));
    } else {
        std::snprintf(line, sizeof line, "  decoded bytes %llu to %llu (cut) of more; the rest was not read\n",
                      static_cast<unsigned long long>(e.start),
                      static_cast<unsigned long long>(e.start + e.examined));
    }
    o += line;
    std::snprintf(line, sizeof line, "  format errors: %u (%.2f per KiB); text: %s; plain ASCII: %s\n",
                  e.formatErrors, e.errorsPerKiB, Percent(e.textShare).c_str(),
                  Percent(e.examined ? double(e.plainBytes) / double(e.examined) : 0).c_str());
    o += line;
    std::snprintf(line, sizeof line,
                  "  groups ending in their own code: %u of %u; scanned groups: %u; regions ending at their "
                  "length: %u of %u%s\n",
                  e.groupsClosed, e.groups, e.scannedGroups, e.regionsAtLength, e.regions,
                  e.regionsCut ? " (one cut)" : "");
    o += line;
    return o;
}

}  // namespace macwp::writers

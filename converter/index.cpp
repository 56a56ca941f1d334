// Building, writing and checking the paragraph index.
#include "index.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "sha256.h"

namespace macwp::converter {
namespace {

using Json = nlohmann::ordered_json;

// Writes the high half of each byte first, so 0xa7 becomes "a7", the order in which Unhex reads
// the digits back.
std::string Hex(const hostcore::StateRecord &record) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : record.bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool Unhex(const std::string &text, hostcore::StateRecord &record) {
    // The exact length keeps both digit reads in the loop within the text: a 200-byte record needs
    // 400 characters.
    if (text.size() != 2 * record.bytes.size()) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < record.bytes.size(); ++i) {
        int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        // Uppercase digits are refused too, as Hex writes none. Bytes before the bad pair are
        // already overwritten by then, so a record is usable only after a true result.
        if (hi < 0 || lo < 0) return false;
        record.bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

Json Body(const DocumentIndex &index) {
    Json j;
    j["format"] = "macwp-index";
    j["version"] = DocumentIndex::kVersion;
    j["document"] = {{"size", index.documentSize}, {"sha256", index.documentHash}};
    j["filter"] = {{"stateSize", KF_STATE_SIZE}, {"marker", KF_FILTER_MARKER}};
    j["interval"] = index.interval;
    j["paragraphs"] = index.paragraphs;
    Json list = Json::array();
    for (const IndexEntry &e : index.entries)
        list.push_back({{"paragraphs", e.paragraphs},
                        {"notes", e.notes},
                        {"position", e.checkpoint.position},
                        {"state", Hex(e.checkpoint.record)}});
    j["checkpoints"] = std::move(list);
    return j;
}

}  // namespace

const IndexEntry *DocumentIndex::Before(uint32_t first) const {
    const IndexEntry *best = nullptr;
    // Relies on entries in ascending order, so the last match is the nearest one. The comparison
    // is strict because paragraph N starts once N - 1 have ended: with checkpoints after 10 and
    // 20, paragraph 20 resumes from 10, and paragraph 21 from 20. The result points into entries
    // and lasts only while that vector is unchanged.
    for (const IndexEntry &e : entries)
        if (e.paragraphs < first) best = &e;
    return best;
}

BuildResult BuildIndex(const FilterEntries &filter, DocumentSource &source, uint32_t interval) {
    BuildResult result;
    DocumentIndex &index = result.index;
    // An interval of 0 would make the remainder in the callback below divide by zero.
    index.interval = interval == 0 ? 1 : interval;
    index.documentSize = static_cast<uint32_t>(source.size());
    index.documentHash = Sha256Hex(source);
    DecodeOptions options;
    options.onParagraphEnd = [&](uint32_t paragraphs, uint32_t notes, DocumentSession &session) {
        if (paragraphs % index.interval == 0) index.entries.push_back(IndexEntry{paragraphs, notes, session.TakeCheckpoint()});
    };
    DecodeResult r = DecodeDocument(filter, source, nullptr, options);
    result.errors = std::move(r.errors);
    // The last paragraph runs to the end of the data without a break of its own, so it is added to
    // the count.
    index.paragraphs = r.paragraphs + 1;
    return result;
}

std::string WriteIndex(const DocumentIndex &index) {
    Json j = Body(index);
    // The hash covers the compact dump made before this key exists, not the indented text that is
    // returned. ParseIndex has to rebuild exactly those bytes.
    j["checksum"] = Sha256Hex(j.dump());
    return j.dump(1) + "\n";
}

DocumentIndex ParseIndex(const std::string &text, DocumentSource &document) {
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) throw IndexError("the index is damaged: not a JSON object");
    if (j.value("format", "") != "macwp-index") throw IndexError("not a macwp index");
    // Tested before the checksum, so an index of another version is reported as such and not as
    // damaged.
    if (!j.contains("version") || !j["version"].is_number_integer() || j["version"] != DocumentIndex::kVersion)
        throw IndexError("the index has another version (this macwp reads version " +
                         std::to_string(DocumentIndex::kVersion) + ")");
    DocumentIndex index;
    try {
        std::string checksum = j.at("checksum").get<std::string>();
        // Ordered JSON keeps the keys as they stood in the file, so dropping the checksum and
        // dumping compactly gives the bytes WriteIndex hashed. Changed whitespace between tokens
        // does no harm; reordered keys do.
        Json body = j;
        body.erase("checksum");
        if (Sha256Hex(body.dump()) != checksum) throw IndexError("the index is damaged: its checksum does not match");
        // The state records are the filter's own bytes, so they are accepted only if size and
        // marker equal this build's constants.
        if (j.at("filter").at("stateSize").get<uint32_t>() != KF_STATE_SIZE ||
            j.at("filter").at("marker").get<uint32_t>() != KF_FILTER_MARKER)
            throw IndexError("the index was made by another filter");
        index.documentSize = j.at("document").at("size").get<uint32_t>();
        index.documentHash = j.at("document").at("sha256").get<std::string>();
        index.interval = j.at("interval").get<uint32_t>();
        index.paragraphs = j.at("paragraphs").get<uint32_t>();
        uint32_t lastParagraphs = 0, lastNotes = 0;
        for (const Json &c : j.at("checkpoints")) {
            IndexEntry e;
            e.paragraphs = c.at("paragraphs").get<uint32_t>();
            e.notes = c.at("notes").get<uint32_t>();
            e.checkpoint.position = c.at("position").get<uint32_t>();
            if (!Unhex(c.at("state").get<std::string>(), e.checkpoint.record))
                throw IndexError("the index is damaged: a state record is not 200 bytes of hex");
            uint32_t inRecord;
            std::memcpy(&inRecord, e.checkpoint.record.data() + KF_RECORD_RESUME_POS, 4);
            // Paragraph counts must rise strictly from above 0, which Before depends on, while
            // notes may repeat. With 25 paragraphs, 10 and 20 pass but 25 fails, since no break
            // ends the last one. The position must also match the copy inside the record.
            if (e.paragraphs <= lastParagraphs || e.paragraphs >= index.paragraphs || e.notes < lastNotes ||
                e.checkpoint.position > index.documentSize || inRecord != e.checkpoint.position)
                throw IndexError("the index is damaged: its checkpoints are out of order or out of range");
            lastParagraphs = e.paragraphs;
            lastNotes = e.notes;
            index.entries.push_back(e);
        }
    } catch (const nlohmann::json::exception &) {
        throw IndexError("the index is damaged: a field is missing or of the wrong type");
    }
    // The size is compared first, so a document of another length is refused without being hashed.
    if (index.documentSize != document.size() || index.documentHash != Sha256Hex(document))
        throw IndexError("the index is stale: it was made for another version of " + document.name());
    return index;
}

}  // namespace macwp::converter

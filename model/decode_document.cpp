// The straight decode: one receiver between the session and a writer.
#include "model/decode_document.h"

#include <algorithm>
#include <optional>
#include <span>

#include "hostcore/errors.h"
#include "hostcore/macbinary.h"
#include "model/document_model.h"

namespace macwp::writers {

std::string FormatErrorMessage(uint32_t position, uint64_t size) {
    uint32_t byte = position == 0 ? 0 : position - 1;
    if (byte >= size)
        return "format error: a group runs past the end of the data (the file has " + std::to_string(size) +
               (size == 1 ? " byte)" : " bytes)");
    return "format error at byte " + std::to_string(byte);
}

std::vector<std::string> CutMessages(const hostcore::DataEnd &end, const DocumentSource &source, bool groupPastEnd,
                                     std::optional<uint32_t> regionStart) {
    std::vector<std::string> out;
    if (!end.reached) return out;
    // Standard input, too, has been read to its end by now.
    if (std::optional<uint64_t> fork = source.dataForkEnd(); fork && *fork > source.fileSize())
        out.push_back("the document ends inside its MacBinary data fork, which should run to byte " +
                      std::to_string(*fork - 1) + " (the file has " + std::to_string(source.fileSize()) + " bytes)");
    const hostcore::StateRecord &r = end.record;
    // The read that found nothing moved the stream one byte on: before it
    // the stream stood right behind the last token taken.
    const int64_t behind = end.position == 0 ? 0 : int64_t{end.position} - 1;
    if (const uint8_t code = r.Get<uint8_t>(KF_RECORD_REGION_CODE); code != 0) {
        const uint8_t kind = r.Get<uint8_t>(KF_RECORD_REGION_KIND);
        const int64_t length = r.Get<uint32_t>(KF_RECORD_REGION_LENGTH);
        // A length cut off by the data's end reads as all ones, and the
        // 0xD1 group's flag byte (at 5; its text begins at 24, where the
        // region starts) may be missing too: then the kind and the end
        // are not known.
        const bool lengthCut = length == 0xFFFFFFFF;
        const bool kindCut = code == 0xD1 && (lengthCut || (regionStart && *regionStart >= 19 &&
                                                            *regionStart - 19u >= source.size()));
        std::string m = std::string("the document ends inside a ") +
                        (kindCut                         ? "header or footer"
                         : kind == KF_REGION_KIND_NOTE   ? "note"
                         : kind == KF_REGION_KIND_FOOTER ? "footer"
                         : kind == KF_REGION_KIND_HEADER ? "header"
                                                         : "region");
        if (lengthCut) m += " whose length is cut off";
        // The data area began `used` bytes before that place and is
        // `length` long; the 5-byte trailer follows it.  After a group
        // that failed past the end the count leaves that group out, so
        // no byte is given.
        if (!groupPastEnd && !lengthCut) {
            const int64_t used = r.Get<int32_t>(KF_RECORD_REGION_USED);
            const int64_t last = std::max<int64_t>(0, behind - used + length + 4);
            // A region whose tokens stepped over its length ends where it
            // should: the data after it was read as the region's.
            m += (uint64_t(last) >= source.size() ? " that should run to byte " : " that should have ended at byte ") +
                 std::to_string(last);
        }
        out.push_back(std::move(m));
    } else if (!groupPastEnd && uint64_t{end.position} > source.size() + 1) {
        out.push_back("the document ends inside a group that should run to byte " + std::to_string(behind - 1));
    }
    return out;
}

std::vector<std::string> FormatErrorLines(const std::vector<std::string> &kept, uint64_t count) {
    std::vector<std::string> lines = kept;
    if (count > kept.size())
        lines.push_back("and " + std::to_string(count - kept.size()) + " more format errors");
    return lines;
}

namespace {

class ConversionReceiver final : public hostcore::CallReceiver {
public:
    ConversionReceiver(DocumentWriter *writer, const DecodeOptions &options, DocumentSource &source,
                       DecodeResult &result)
        : writer_(writer), options_(options), source_(source), result_(result) {}
    DocumentSession *session = nullptr;

    // Format errors, notes and main-text breaks are the decode's own; the
    // rest only the writer's, and only with a writer.
    bool Wants(uint32_t routine) const override {
        switch (routine) {
            case KF_RTN_FORMAT_ERROR:
            case KF_RTN_REGION_START:
            case KF_RTN_BREAK: return true;
            default: return writer_ != nullptr && writer_->Wants(routine);
        }
    }

    void OnText(std::string_view bytes) override {
        if (writer_ != nullptr) writer_->Text(bytes);
    }

    // The calls that are the writer's alone (on dense formatting a font,
    // size or attribute change before nearly every word) go straight on,
    // on a path that keeps no frame; the decode's own, out of line.
    uint32_t OnCall(const hostcore::FilterCall &c) override {
        switch (c.routine) {
            case KF_RTN_FORMAT_ERROR:
            case KF_RTN_REGION_START:
            case KF_RTN_BREAK: return OnDecodeCall(c);
            default: break;
        }
        if (writer_ != nullptr) writer_->Call(c);
        return 0;
    }
    bool stopped = false;
    bool groupPastEnd = false;  // a format error said a group runs past the end
    std::optional<uint32_t> regionStart;  // the last region's first text byte, as EmitRegionStart gave it

private:
    [[gnu::noinline]] uint32_t OnDecodeCall(const hostcore::FilterCall &c) {
        switch (c.routine) {
            case KF_RTN_FORMAT_ERROR:
                if (++result_.errorCount <= kKeptFormatErrors) {
                    result_.errors.push_back(FormatErrorMessage(c.position, source_.size()));
                    const uint64_t byte = c.position == 0 ? 0 : c.position - 1u;
                    result_.errorBytes.push_back(static_cast<uint32_t>(std::min<uint64_t>(byte, source_.size())));
                }
                if (c.position != 0 && c.position - 1u >= source_.size()) groupPastEnd = true;
                break;
            case KF_RTN_REGION_START:
                if (c.regionKind == KF_REGION_KIND_NOTE) ++result_.notes;
                regionStart = c.args[1];
                break;
            case KF_RTN_BREAK:
                if (writer_ != nullptr) writer_->Call(c);
                return c.mainText ? ParagraphEnd() : 0;
            default: break;
        }
        if (writer_ != nullptr) writer_->Call(c);
        return 0;
    }

    // A main-text paragraph has ended, during its break call.
    uint32_t ParagraphEnd() {
        ++result_.paragraphs;
        if (options_.onParagraphEnd) options_.onParagraphEnd(result_.paragraphs, result_.notes, *session);
        if (result_.paragraphs >= options_.lastParagraph) {
            stopped = true;
            return 1;
        }
        return 0;
    }

    DocumentWriter *writer_;
    const DecodeOptions &options_;
    DocumentSource &source_;
    DecodeResult &result_;
};

void CheckSource(const DocumentSource &source) {
    if (source.problem().empty()) return;
    if (source.tooLarge()) throw hostcore::DocumentError(source.problem());
    throw hostcore::EnvironmentError(source.problem());
}

}  // namespace

DecodeResult DecodeDocument(const FilterEntries &filter, DocumentSource &source, DocumentWriter *writer,
                            const DecodeOptions &options, const std::function<void(std::string_view)> &sink) {
    DecodeResult result;
    result.paragraphs = options.paragraphsBefore;
    result.notes = options.notesBefore;
    if (writer != nullptr && sink) {
        writer->drain = [&](std::string &out) {
            sink(out);
            out.clear();
        };
    }
    ConversionReceiver receiver(writer, options, source, result);
    DocumentSession session(filter, source, receiver);
    receiver.session = &session;
    session.Open();
    if (writer != nullptr) {
        // The filter has looked at the file's first bytes by now, so that
        // standard input holds them too.
        uint8_t head[hostcore::kMacBinaryHeaderSize] = {};
        const uint32_t got = source.Peek(0, head, sizeof head);
        const hostcore::MacBinaryHeader h = hostcore::ReadMacBinary(std::span<const uint8_t>(head, got), source.size());
        DocumentFile file;
        if (h.version != hostcore::MacBinaryVersion::kNone) {
            file.macName = h.name;
            file.dated = true;
            file.created = h.created;
            file.modified = h.modified;
        }
        writer->Begin(file);
    }
    if (options.start != nullptr) {
        if (!session.Resume(*options.start))
            throw hostcore::EnvironmentError(source.name() + ": cannot seek to the checkpoint at byte " +
                                             std::to_string(options.start->position));
    } else {
        session.Section();
    }
    for (;;) {
        hostcore::ReadEnd end = session.Read();
        CheckSource(source);
        if (end == hostcore::ReadEnd::kEnd || receiver.stopped) break;
        if (end == hostcore::ReadEnd::kFormatError && options.strict) break;
        // Every read call that does not end the data consumes at least one
        // byte, so a document is read in at most its size plus a few calls.
        if (session.reads() > source.size() + 64)
            throw hostcore::DocumentError(source.name() + ": the filter makes no progress");
    }
    result.reads = session.reads();
    result.reachedEnd = session.dataEnd().reached;
    for (std::string &m : CutMessages(session.dataEnd(), source, receiver.groupPastEnd, receiver.regionStart)) {
        result.errors.push_back(m);
        result.errorBytes.push_back(static_cast<uint32_t>(std::min<uint64_t>(source.size(), UINT32_MAX)));
        ++result.errorCount;
        result.cut.push_back(std::move(m));
    }
    if (writer != nullptr) {
        writer->Finish();
        // The document's last paragraph, when it has no break after it, is
        // one when the model says so.
        const ModelState *model = writer->Model();
        result.lastWithoutBreak = !receiver.stopped && model != nullptr && model->lastWithoutBreak();
        if (sink) {
            sink(writer->out);
            writer->out.clear();
            writer->drain = nullptr;
        }
    }
    return result;
}

}  // namespace macwp::writers

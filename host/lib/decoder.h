// One filter instance and the decoding of documents with it.
//
//   Filter filter(path);
//   Instance instance(filter);            // KfAllocProc ... KfFreeProc
//   Source source = Source::Open(doc);
//   Decoder decoder(instance, source, sink);  // KfLocalUp, routines, open
//   while (decoder.Read() != ReadResult::kEnd) ...
//
// The decoder registers every routine the filter calls and passes each call
// to the sink as an Event.  With stopAtBreaks it answers 1 to every
// paragraph break, so each read call ends at a main-text paragraph end; the
// break that ends a call is marked paragraphEnd.  Format errors carry the
// stream position behind the failing byte.
#ifndef MACWP_HOST_DECODER_H
#define MACWP_HOST_DECODER_H

#include <array>
#include <exception>
#include <cstdint>
#include <functional>
#include <optional>

#include "events.h"
#include "filter.h"
#include "source.h"

namespace macwp::host {

class Instance {
public:
    explicit Instance(const Filter &filter);  // throws EnvironmentError when
                                              // the filter has no memory
    ~Instance();
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    const Filter &filter() const { return filter_; }
    Proc *proc() const { return proc_; }

private:
    const Filter &filter_;
    Proc *proc_ = nullptr;
};

using StateRecord = std::array<uint8_t, KF_STATE_SIZE>;

struct Checkpoint {
    uint32_t position = 0;  // the stream position, also in the record's first word
    StateRecord record{};
};

enum class ReadResult { kStopped, kFormatError, kEnd };

class Decoder {
public:
    using Sink = std::function<void(const Event &)>;

    // Creates the stream, registers the routines, opens the document and
    // announces the section.  An instance used before for another document
    // starts clean: the one attribute the filter keeps across documents
    // (the 0x08 bit of attrFlags, strikeout) is cleared.
    Decoder(Instance &instance, Source &source, Sink sink, bool stopAtBreaks);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // One KfStreamRead call.
    ReadResult Read();
    // KfStreamTell and KfGetData: the place after the last stop.
    Checkpoint Tell();
    // KfSetData and KfStreamSeek; false when the seek failed.
    bool Resume(const Checkpoint &checkpoint);

    const FileDescription &description() const { return description_; }
    uint32_t reads() const { return reads_; }

private:
    static Decoder *Self(uint32_t user1, uint32_t user2);
    void Deliver(const Event &event);
    void Flush();
    void Send(const Event &event);
    void MakeSkippedReset();

    // Offsets in the state record.
    static constexpr size_t kRecordIndents = 4;  // left, right, first-line: i32 each
    static constexpr size_t kRecordAlignment = 159;
    static constexpr size_t kRecordAlignmentPending = 161;
    RegionKind KindOfRegion(uint32_t position);

    static uint32_t KF_CALL OnChar(uint32_t code, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnSpecial(uint32_t code, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnFontSize(uint32_t size, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnTabStop(const TabStopRecord *record, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnBreak(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnSectionKind(uint32_t a, uint32_t b, uint32_t c, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnFormatError(uint32_t one, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnFontId(uint32_t font, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnLineSpacing(uint32_t kind, uint32_t height, uint32_t z1, uint32_t z2,
                                          uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnRegionStart(uint32_t tag, uint32_t position, uint32_t zero, uint32_t u1,
                                          uint32_t u2);
    static uint32_t KF_CALL OnRegionEnd(uint32_t tag, uint32_t minusOne, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnProperty(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t u1,
                                       uint32_t u2);

    const Filter &filter_;
    Proc *proc_;
    Source &source_;
    Stream *stream_ = nullptr;
    Sink sink_;
    bool stopAtBreaks_;
    FileDescription description_{};
    // The last call, held back until the read call's result tells whether
    // the filter stopped at it (a break) or where it lies (a format error).
    std::optional<Event> pending_;
    bool sawFormatError_ = false;
    uint32_t reads_ = 0;
    // A sink's exception, held while the filter runs and thrown once the
    // read call has returned: exceptions never cross the filter.
    std::exception_ptr error_;
};

}  // namespace macwp::host

#endif

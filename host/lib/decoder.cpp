// The decoding session: routines in, events out.
#include "decoder.h"

#include <cstring>

#include "errors.h"

namespace macwp::host {

Instance::Instance(const Filter &filter) : filter_(filter), proc_(filter.allocProc()) {
    if (proc_ == nullptr) throw EnvironmentError("the filter could not allocate an instance");
}

Instance::~Instance() { filter_.freeProc(proc_); }

Decoder::Decoder(Instance &instance, Source &source, Sink sink, bool stopAtBreaks)
    : filter_(instance.filter()), proc_(instance.proc()), source_(source), sink_(std::move(sink)),
      stopAtBreaks_(stopAtBreaks) {
    // The user words carry this object's address, split in two halves.
    uint64_t self = reinterpret_cast<uintptr_t>(this);
    filter_.setUser(static_cast<uint32_t>(self), static_cast<uint32_t>(self >> 32), proc_);
    filter_.localUp(source_.file(), &stream_, proc_);
    if (stream_ == nullptr) throw EnvironmentError("the filter could not allocate a stream");
    // After KfLocalUp, which resets every slot.
    auto reg = [&](uint32_t n, KfRoutine r) { filter_.setSoRtn(n, r, proc_); };
    reg(KF_RTN_CHAR, KF_ROUTINE(&OnChar));
    reg(KF_RTN_SPECIAL, KF_ROUTINE(&OnSpecial));
    reg(KF_RTN_FONT_SIZE, KF_ROUTINE(&OnFontSize));
    reg(KF_RTN_TAB_STOP, KF_ROUTINE(&OnTabStop));
    reg(KF_RTN_BREAK, KF_ROUTINE(&OnBreak));
    reg(KF_RTN_SECTION_KIND, KF_ROUTINE(&OnSectionKind));
    reg(KF_RTN_FORMAT_ERROR, KF_ROUTINE(&OnFormatError));
    reg(KF_RTN_FONT_ID, KF_ROUTINE(&OnFontId));
    reg(KF_RTN_LINE_SPACING, KF_ROUTINE(&OnLineSpacing));
    reg(KF_RTN_REGION_START, KF_ROUTINE(&OnRegionStart));
    reg(KF_RTN_REGION_END, KF_ROUTINE(&OnRegionEnd));
    reg(KF_RTN_PROPERTY, KF_ROUTINE(&OnProperty));
    filter_.streamOpen(stream_, 0, 0, &description_, proc_);
    // attrFlags lies at offset 166 of the record; the filter keeps its bit
    // 0x08 from the previous document of an instance.
    StateRecord record;
    filter_.getData(record.data(), proc_);
    if (record[166] & 0x08) {
        record[166] = static_cast<uint8_t>(record[166] & ~0x08);
        filter_.setData(record.data(), proc_);
    }
    filter_.streamSection(stream_, proc_);
    Flush();
    if (error_) {
        HostFile *back = nullptr;
        filter_.localDown(stream_, &back);
        std::rethrow_exception(error_);
    }
}

Decoder::~Decoder() {
    HostFile *back = nullptr;
    filter_.localDown(stream_, &back);
}

Decoder *Decoder::Self(uint32_t user1, uint32_t user2) {
    uint64_t p = (static_cast<uint64_t>(user2) << 32) | user1;
    return reinterpret_cast<Decoder *>(static_cast<uintptr_t>(p));
}

void Decoder::Flush() {
    if (pending_) {
        Event e = *pending_;
        pending_.reset();
        Send(e);
    }
}

void Decoder::Send(const Event &event) {
    if (error_) return;
    try {
        sink_(event);
    } catch (...) {
        error_ = std::current_exception();
    }
}

void Decoder::Deliver(const Event &event) {
    Flush();
    bool holdBack = (event.routine == KF_RTN_BREAK && event.args[0] == 1) ||
                    event.routine == KF_RTN_FORMAT_ERROR;
    if (holdBack)
        pending_ = event;
    else
        Send(event);
}

ReadResult Decoder::Read() {
    sawFormatError_ = false;
    ++reads_;
    uint32_t result = filter_.streamRead(stream_, proc_) & 0xFFFF;
    if (pending_) {
        if (pending_->routine == KF_RTN_FORMAT_ERROR) {
            filter_.streamTell(stream_, proc_);
            StateRecord record;
            filter_.getData(record.data(), proc_);
            std::memcpy(&pending_->position, record.data(), 4);
        } else if (result == KF_READ_STOPPED && !sawFormatError_) {
            pending_->paragraphEnd = true;
            Flush();
            MakeSkippedReset();
        }
    }
    Flush();
    if (error_) std::rethrow_exception(error_);
    if (result == KF_READ_END) return ReadResult::kEnd;
    return sawFormatError_ ? ReadResult::kFormatError : ReadResult::kStopped;
}

// A stop at a break skips the filter's paragraph-end reset, so the
// paragraph's indents and a one-line alignment would carry on into the next
// paragraph (and the next relative indent groups would build on them).
// The host makes that reset itself, in the record, and reports it as the
// filter would have: the events are then those of an uninterrupted decode,
// and a checkpoint taken now resumes to the same.
void Decoder::MakeSkippedReset() {
    StateRecord record;
    filter_.getData(record.data(), proc_);
    int32_t indents[3];
    std::memcpy(indents, record.data() + kRecordIndents, sizeof indents);
    bool changed = false;
    if (indents[0] != 0 || indents[1] != 0 || indents[2] != 0) {
        std::memset(record.data() + kRecordIndents, 0, sizeof indents);
        Send(MakeEvent(KF_RTN_PROPERTY, {KF_PROP_INDENTS, 0, 0, 0}));
        changed = true;
    }
    if (record[kRecordAlignmentPending] != 0) {
        record[kRecordAlignmentPending] = 0;
        Send(MakeEvent(KF_RTN_PROPERTY, {KF_PROP_ALIGNMENT, record[kRecordAlignment], 0, 0}));
        changed = true;
    }
    if (changed) filter_.setData(record.data(), proc_);
}

Checkpoint Decoder::Tell() {
    filter_.streamTell(stream_, proc_);
    Checkpoint c;
    filter_.getData(c.record.data(), proc_);
    std::memcpy(&c.position, c.record.data(), 4);
    return c;
}

bool Decoder::Resume(const Checkpoint &checkpoint) {
    StateRecord record = checkpoint.record;
    filter_.setData(record.data(), proc_);
    return (filter_.streamSeek(stream_, proc_) & 0xFFFF) == KF_SEEK_OK;
}

// A header or footer's text starts 24 bytes into its 0xD1 group, behind the
// code, the 4-byte length (above 19) and the flag byte at offset 5; a note's
// text starts further into its 0xE2 group.  The host tells them apart by
// looking at those bytes of its own file; bit 0x02 of the flag marks a
// footer (the host's choice).
RegionKind Decoder::KindOfRegion(uint32_t position) {
    if (position < 24) return RegionKind::kNote;
    std::vector<uint8_t> head = source_.Peek(position - 24, 6);
    if (head.size() == 6 && head[0] == 0xD1) {
        uint32_t length = (uint32_t{head[1]} << 24) | (uint32_t{head[2]} << 16) | (uint32_t{head[3]} << 8) | head[4];
        if (length > 19) return (head[5] & 0x02) ? RegionKind::kFooter : RegionKind::kHeader;
    }
    return RegionKind::kNote;
}

uint32_t KF_CALL Decoder::OnChar(uint32_t code, uint32_t u1, uint32_t u2) {
    Self(u1, u2)->Deliver(MakeEvent(KF_RTN_CHAR, {code}));
    return 0;
}
uint32_t KF_CALL Decoder::OnSpecial(uint32_t code, uint32_t u1, uint32_t u2) {
    Self(u1, u2)->Deliver(MakeEvent(KF_RTN_SPECIAL, {code}));
    return 0;
}
uint32_t KF_CALL Decoder::OnFontSize(uint32_t size, uint32_t u1, uint32_t u2) {
    Self(u1, u2)->Deliver(MakeEvent(KF_RTN_FONT_SIZE, {size}));
    return 0;
}
uint32_t KF_CALL Decoder::OnTabStop(const TabStopRecord *r, uint32_t u1, uint32_t u2) {
    Self(u1, u2)->Deliver(MakeEvent(KF_RTN_TAB_STOP, {r->stopKind, r->alignChar, r->leaderChar, r->position}));
    return 0;
}
uint32_t KF_CALL Decoder::OnBreak(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2) {
    Decoder *self = Self(u1, u2);
    self->Deliver(MakeEvent(KF_RTN_BREAK, {kind, zero}));
    return (self->stopAtBreaks_ && (kind & 0xFFFF) == 1) ? 1 : 0;
}
uint32_t KF_CALL Decoder::OnSectionKind(uint32_t a, uint32_t b, uint32_t c, uint32_t u1, uint32_t u2) {
    Self(u1, u2)->Deliver(MakeEvent(KF_RTN_SECTION_KIND, {a, b, c}));
    return 0;
}
uint32_t KF_CALL Decoder::OnFormatError(uint32_t one, uint32_t u1, uint32_t u2) {
    Decoder *self = Self(u1, u2);
    self->sawFormatError_ = true;
    self->Deliver(MakeEvent(KF_RTN_FORMAT_ERROR, {one}));
    return 0;
}
uint32_t KF_CALL Decoder::OnFontId(uint32_t font, uint32_t u1, uint32_t u2) {
    Self(u1, u2)->Deliver(MakeEvent(KF_RTN_FONT_ID, {font}));
    return 0;
}
uint32_t KF_CALL Decoder::OnLineSpacing(uint32_t kind, uint32_t height, uint32_t z1, uint32_t z2, uint32_t u1,
                                        uint32_t u2) {
    Self(u1, u2)->Deliver(MakeEvent(KF_RTN_LINE_SPACING, {kind, height, z1, z2}));
    return 0;
}
uint32_t KF_CALL Decoder::OnRegionStart(uint32_t tag, uint32_t position, uint32_t zero, uint32_t u1,
                                        uint32_t u2) {
    Decoder *self = Self(u1, u2);
    Event e = MakeEvent(KF_RTN_REGION_START, {tag, position, zero});
    e.region = self->KindOfRegion(position);
    self->Deliver(e);
    return 0;
}
uint32_t KF_CALL Decoder::OnRegionEnd(uint32_t tag, uint32_t minusOne, uint32_t u1, uint32_t u2) {
    Self(u1, u2)->Deliver(MakeEvent(KF_RTN_REGION_END, {tag, minusOne}));
    return 0;
}
uint32_t KF_CALL Decoder::OnProperty(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t u1,
                                     uint32_t u2) {
    Self(u1, u2)->Deliver(MakeEvent(KF_RTN_PROPERTY, {kind, v1, v2, v3}));
    return 0;
}

}  // namespace macwp::host

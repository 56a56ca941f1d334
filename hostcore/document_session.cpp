// The session: the instance, its stream, and the one set of trampolines.
#include "hostcore/document_session.h"

#include "hostcore/errors.h"

#if defined(__GNUC__)
#define MACWP_HOT_ALIGNED __attribute__((aligned(64)))
#else
#define MACWP_HOT_ALIGNED
#endif

namespace macwp::hostcore {

// Keeping the source besides its HostFile is what lets TakeCheckpoint peek at a byte without
// moving the filter's position.
DocumentSession::DocumentSession(const FilterEntries &filter, DocumentSource &source, CallReceiver &receiver)
    : DocumentSession(filter, source.file(), receiver, &source) {}

DocumentSession::DocumentSession(const FilterEntries &filter, HostFile *file, CallReceiver &receiver,
                                 DocumentSource *source)
    : filter_(filter), receiver_(receiver), source_(source) {
    // The destructor does not run when a constructor throws, so each failure below has to give
    // back what was already allocated: nothing here, the instance once the stream fails.
    proc_ = filter_.allocProc();
    if (proc_ == nullptr) throw EnvironmentError("the filter could not allocate an instance");
    // The user words carry this object's address, split in two halves.
    const uint64_t self = reinterpret_cast<uintptr_t>(this);
    // From() puts the halves together again. They hold a plain address, so the session must stay
    // where it is while the filter can still call; copying is deleted for the same reason. With
    // 32-bit pointers the upper half is zero.
    user1_ = static_cast<uint32_t>(self);
    user2_ = static_cast<uint32_t>(self >> 32);
    filter_.setUser(user1_, user2_, proc_);
    filter_.localUp(file, &stream_, proc_);
    if (stream_ == nullptr) {
        filter_.freeProc(proc_);
        throw EnvironmentError("the filter could not allocate a stream");
    }
    // After KfLocalUp, which resets every slot to the filter's no-op.  A
    // routine the receiver leaves out keeps it.
    auto reg = [&](uint32_t n, KfRoutine r) {
        // The receiver is asked only about routines that can be left out. A Wants that answers
        // false for breaks, say, changes nothing.
        if (!CanLeaveOut(n) || receiver_.Wants(n)) filter_.setSoRtn(n, r, proc_);
    };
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
}

bool DocumentSession::CanLeaveOut(uint32_t routine) {
    // A number not listed here, known or not, counts as one that has to come.
    switch (routine) {
        case KF_RTN_SPECIAL:
        case KF_RTN_FONT_SIZE:
        case KF_RTN_TAB_STOP:
        case KF_RTN_SECTION_KIND:
        case KF_RTN_FONT_ID:
        case KF_RTN_LINE_SPACING:
        case KF_RTN_PROPERTY: return true;
        // Characters are the text; the session follows regions, marks
        // breaks and notes format errors from the others.
        default: return false;
    }
}

DocumentSession::~DocumentSession() {
    HostFile *back = nullptr;
    // The stream goes down before the instance it was made with is freed, the reverse of
    // construction. The file handed back is not used, since the session does not own it.
    filter_.localDown(stream_, &back);
    filter_.freeProc(proc_);
}

const FileDescription &DocumentSession::Open() {
    lastResult_ = filter_.streamOpen(stream_, 0, 0, &description_, proc_);
    inRegion_ = false;
    dataEnd_ = DataEnd{};
    return description_;
}

void DocumentSession::Section() {
    lastResult_ = filter_.streamSection(stream_, proc_);
    // Flushing comes before rethrowing because handing over the last run can itself make the
    // receiver throw, and that exception has to surface from this same call.
    FlushRun();
    Rethrow();
}

ReadEnd DocumentSession::Read() {
    // The flag tells about one read only. OnFormatError sets it while streamRead runs, so it has
    // to be cleared before the call.
    sawFormatError_ = false;
    ++reads_;
    lastResult_ = filter_.streamRead(stream_, proc_);
    // Only the low sixteen bits carry the result; lastResult() still gives the whole word.
    const uint32_t result = lastResult_ & 0xFFFF;
    FlushRun();
    Rethrow();
    // The end is tested first, so a read that reports both a format error and the end counts as
    // the end and stops a caller's loop.
    if (result == KF_READ_END) return ReadEnd::kEnd;
    return sawFormatError_ ? ReadEnd::kFormatError : ReadEnd::kStopped;
}

uint32_t DocumentSession::Tell() {
    lastResult_ = filter_.streamTell(stream_, proc_);
    // The position is taken from the record, where the filter has just written it, not from the
    // returned word.
    return GetRecord().Get<uint32_t>(KF_RECORD_RESUME_POS);
}

StateRecord DocumentSession::GetRecord() const {
    StateRecord record;
    filter_.getData(record.data(), proc_);
    return record;
}

void DocumentSession::SetRecord(const StateRecord &record) {
    // The caller's record stays as it was even if the filter writes to the buffer.
    StateRecord copy = record;  // the filter's buffer argument is not const
    filter_.setData(copy.data(), proc_);
}

bool DocumentSession::Seek() {
    lastResult_ = filter_.streamSeek(stream_, proc_);
    return (lastResult_ & 0xFFFF) == KF_SEEK_OK;
}

Checkpoint DocumentSession::TakeCheckpoint() {
    Checkpoint c;
    // Tell() has to come before GetRecord(): it writes the position into the live record, and the
    // copy taken next must carry that same resumePos for Resume() to seek by.
    c.position = Tell();
    c.record = GetRecord();
    // The break's byte matters only for a column step (0x8C while columns
    // are on); it is the byte right before the position.
    uint8_t code = 0x0A;
    // For a position of 500 the byte peeked is number 499. Without a source, or when nothing can
    // be peeked, code stays 0x0A and the break is treated as an ordinary one.
    if (c.record.Get<uint8_t>(KF_RECORD_COLUMN_INDEX) != 0 && source_ != nullptr && c.position > 0)
        source_->Peek(c.position - 1, &code, 1);
    ApplyParagraphEnd(c.record, code);
    return c;
}

bool DocumentSession::Resume(const Checkpoint &checkpoint) {
    // Seek() passes no position of its own; the filter takes it from the record, so the record has
    // to be in place first. A checkpoint lies behind a main-text break, hence no region is open
    // afterwards.
    SetRecord(checkpoint.record);
    inRegion_ = false;
    return Seek();
}

void DocumentSession::SetRunLimit(uint32_t bytes) {
    // OnChar compares the run's length with the limit for equality. With 100 characters gathered
    // and the limit lowered to 50, the length would never meet it and the run would grow past its
    // buffer; starting from an empty run prevents that.
    FlushRun();
    // 0 becomes 1 and 9000 becomes 4096.
    runLimit_ = bytes < 1 ? 1 : bytes > kRunCapacity ? kRunCapacity : bytes;
}

void DocumentSession::FlushText() {
    FlushRun();
    Rethrow();
}

void DocumentSession::HandOnRun() {
    const uint32_t n = runLength_;
    runLength_ = 0;
    if (error_) return;
    try {
        receiver_.OnText(std::string_view(run_, n));
    } catch (...) {
        error_ = std::current_exception();
    }
}

// Inline in each routine: on dense formatting a call comes every few
// characters.
inline uint32_t DocumentSession::Deliver(FilterCall &call) {
    FlushRun();
    call.user1 = user1_;
    call.user2 = user2_;
    if (error_) return call.routine == KF_RTN_BREAK ? 1 : 0;
    try {
        return receiver_.OnCall(call);
    } catch (...) {
        error_ = std::current_exception();
        return call.routine == KF_RTN_BREAK ? 1 : 0;
    }
}

void DocumentSession::Rethrow() {
    if (!error_) return;
    std::exception_ptr e = error_;
    // Cleared before throwing, so that the session can be used again and the next read does not
    // report the same exception.
    error_ = nullptr;
    std::rethrow_exception(e);
}

// ------------------------------------------------------------------
// The trampolines.  EmitChar is the hot one: a character goes into the run.

// Starts on a cache line of its own, so that where the linker happens to
// place it does not change what every character costs from one build of a
// program to the next.
// Its two rare ends (a full run, the end-of-data value) are calls of their
// own in tail position, so that the common path keeps no frame.
MACWP_HOT_ALIGNED uint32_t KF_CALL DocumentSession::OnChar(uint32_t code, uint32_t u1, uint32_t u2) {
    DocumentSession *s = From(u1, u2);
    if (code > 0xFF) [[unlikely]] return s->DeliverCharCall(code);
    const uint32_t n = s->runLength_;
    s->run_[n] = static_cast<char>(code);
    s->runLength_ = n + 1;
    if (n + 1 == s->runLimit_) [[unlikely]] return s->FlushFullRun();
    return 0;
}

uint32_t DocumentSession::FlushFullRun() {
    FlushRun();
    return 0;
}

uint32_t DocumentSession::DeliverCharCall(uint32_t code) {
    FilterCall c = MakeCall(KF_RTN_CHAR, {code});  // the end-of-data value
    return Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnSpecial(uint32_t code, uint32_t u1, uint32_t u2) {
    FilterCall c = MakeCall(KF_RTN_SPECIAL, {code});
    return From(u1, u2)->Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnFontSize(uint32_t size, uint32_t u1, uint32_t u2) {
    FilterCall c = MakeCall(KF_RTN_FONT_SIZE, {size});
    return From(u1, u2)->Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnTabStop(const TabStopRecord *r, uint32_t u1, uint32_t u2) {
    // The filter's record is unpacked into four plain words, so the call does not depend on that
    // record after this line.
    FilterCall c = MakeCall(KF_RTN_TAB_STOP, {r->stopKind, r->alignChar, r->leaderChar, r->position});
    return From(u1, u2)->Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnBreak(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2) {
    DocumentSession *s = From(u1, u2);
    FilterCall c = MakeCall(KF_RTN_BREAK, {kind, zero});
    c.mainText = (kind & 0xFFFF) == 1 && !s->inRegion_;
    if ((kind & 0xFFFF) == 2) {  // the end of the data
        // The filter reads nothing more: where its stream stands and what
        // its record holds tell whether the data ended cleanly.
        s->dataEnd_.reached = true;
        s->dataEnd_.position = s->Tell();
        s->dataEnd_.record = s->GetRecord();
    }
    const StateRecord record = s->GetRecord();
    c.fromRecord = true;
    c.indents = {record.Get<int32_t>(KF_RECORD_LEFT_INDENT), record.Get<int32_t>(KF_RECORD_RIGHT_INDENT),
                 record.Get<int32_t>(KF_RECORD_FIRST_LINE_INDENT)};
    c.margins = {record.Get<int16_t>(KF_RECORD_LEFT_MARGIN), record.Get<int16_t>(KF_RECORD_RIGHT_MARGIN)};
    c.columnIndex = record.Get<uint8_t>(KF_RECORD_COLUMN_INDEX);
    c.columnCount = record.Get<uint8_t>(KF_RECORD_COLUMN_COUNT);
    return s->Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnSectionKind(uint32_t a, uint32_t b, uint32_t c3, uint32_t u1, uint32_t u2) {
    FilterCall c = MakeCall(KF_RTN_SECTION_KIND, {a, b, c3});
    return From(u1, u2)->Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnFormatError(uint32_t one, uint32_t u1, uint32_t u2) {
    // The Tell() below overwrites lastResult_ in the middle of a read; Read() stores streamRead's
    // own word once that returns, so the caller still sees the right one.
    DocumentSession *s = From(u1, u2);
    s->sawFormatError_ = true;
    FilterCall c = MakeCall(KF_RTN_FORMAT_ERROR, {one});
    // The filter reads nothing more in this call: the stream stands right
    // behind the read that failed.
    c.position = s->Tell();
    return s->Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnFontId(uint32_t font, uint32_t u1, uint32_t u2) {
    FilterCall c = MakeCall(KF_RTN_FONT_ID, {font});
    return From(u1, u2)->Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnLineSpacing(uint32_t kind, uint32_t height, uint32_t z1, uint32_t z2, uint32_t u1,
                                                uint32_t u2) {
    FilterCall c = MakeCall(KF_RTN_LINE_SPACING, {kind, height, z1, z2});
    return From(u1, u2)->Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnRegionStart(uint32_t tag, uint32_t position, uint32_t zero, uint32_t u1,
                                                uint32_t u2) {
    DocumentSession *s = From(u1, u2);
    FilterCall c = MakeCall(KF_RTN_REGION_START, {tag, position, zero});
    // The kind and placement are in the record while the region is open.
    const StateRecord record = s->GetRecord();
    c.regionKind = record.Get<uint8_t>(KF_RECORD_REGION_KIND);
    c.regionPlacement = record.Get<uint16_t>(KF_RECORD_REGION_PLACEMENT);
    c.fromRecord = true;
    c.indents = {record.Get<int32_t>(KF_RECORD_LEFT_INDENT), record.Get<int32_t>(KF_RECORD_RIGHT_INDENT),
                 record.Get<int32_t>(KF_RECORD_FIRST_LINE_INDENT)};
    c.margins = {record.Get<int16_t>(KF_RECORD_LEFT_MARGIN), record.Get<int16_t>(KF_RECORD_RIGHT_MARGIN)};
    s->inRegion_ = true;
    return s->Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnRegionEnd(uint32_t tag, uint32_t minusOne, uint32_t u1, uint32_t u2) {
    DocumentSession *s = From(u1, u2);
    FilterCall c = MakeCall(KF_RTN_REGION_END, {tag, minusOne});
    // Cleared before delivery: during the end call the receiver already sees inRegion() false.
    s->inRegion_ = false;
    return s->Deliver(c);
}

uint32_t KF_CALL DocumentSession::OnProperty(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t u1,
                                             uint32_t u2) {
    FilterCall c = MakeCall(KF_RTN_PROPERTY, {kind, v1, v2, v3});
    return From(u1, u2)->Deliver(c);
}

}  // namespace macwp::hostcore

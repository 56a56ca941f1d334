// One document decoded by one filter instance: the host core's session.
//
//   FilterLibrary filter(path);
//   FileSource source(doc);
//   MyReceiver receiver;                       // a CallReceiver
//   DocumentSession session(filter.entries(), source, receiver);
//   session.Open();
//   session.Section();
//   while (session.Read() != ReadEnd::kEnd) {}
//
// The session owns the instance (KfAllocProc ... KfFreeProc) and its stream
// (KfLocalUp ... KfLocalDown) and registers the one set of trampolines for
// every routine the filter calls.  The user words carry the session's
// address in two halves.  Characters 0x00 to 0xFF are gathered into a run
// and handed on as text; every other call flushes the run and reaches the
// receiver as a FilterCall, whose answer is the routine's result.  A
// receiver that has no use for some of the routines that carry nothing the
// session keeps (CallReceiver::Wants) leaves them out: their slots keep the
// filter's no-op, so those calls neither reach it nor cut the run.  A
// receiver stops the filter by answering 1 to a main-text EmitBreak(1);
// nothing else stops it.
//
// Exceptions never cross the filter: one thrown by the receiver is held,
// every later call of that read is dropped (breaks answer 1, to end the
// read soon), and it is thrown again once the filter has returned.
#ifndef MACWP_HOSTCORE_DOCUMENT_SESSION_H
#define MACWP_HOSTCORE_DOCUMENT_SESSION_H

#include <cstdint>
#include <exception>
#include <string_view>

#include "hostcore/document_source.h"
#include "hostcore/filter_call.h"
#include "hostcore/filter_library.h"
#include "hostcore/state_record.h"

namespace macwp::hostcore {

class CallReceiver {
public:
    virtual ~CallReceiver() = default;
    // Characters in document order, as the Mac Roman bytes the filter
    // passed; a run may be cut anywhere, so consecutive runs are one text.
    virtual void OnText(std::string_view bytes) = 0;
    // Every other output call; the result is the routine's result.
    virtual uint32_t OnCall(const FilterCall &call) = 0;
    // Asked once, when the session registers its routines: false leaves
    // the routine out, if it is one of those the session can do without
    // (DocumentSession::CanLeaveOut); the others always come.
    virtual bool Wants(uint32_t /*routine*/) const { return true; }
};

// A place to go back to: the stream position and the record to put back.
struct Checkpoint {
    uint32_t position = 0;  // also the record's resumePos
    StateRecord record;
};

enum class ReadEnd { kStopped, kFormatError, kEnd };

// What the filter shows at the end of the data, during the end's
// EmitBreak(2, 0): the stream position (KfStreamTell), which lies one byte
// past the data's end after a clean end (the read that found nothing) and
// further when a group was read or passed over past it, and the record,
// which still holds the region the data ended in (its code, kind, length
// and the bytes of it used).
struct DataEnd {
    bool reached = false;
    uint32_t position = 0;
    StateRecord record;
};

class DocumentSession {
public:
    // The most characters a run holds.
    static constexpr uint32_t kRunCapacity = 4096;

    // An instance and its stream over `source`.  Throws EnvironmentError
    // when the filter has no memory for them.
    DocumentSession(const FilterEntries &filter, DocumentSource &source, CallReceiver &receiver);
    // The same over a HostFile of the caller's (tests with a file that fails
    // or lies); `source`, when given, lets checkpoints look at the document.
    DocumentSession(const FilterEntries &filter, HostFile *file, CallReceiver &receiver,
                    DocumentSource *source = nullptr);
    ~DocumentSession();
    DocumentSession(const DocumentSession &) = delete;
    DocumentSession &operator=(const DocumentSession &) = delete;

    // KfStreamOpen; the description the filter filled.
    const FileDescription &Open();
    // KfStreamSection.
    void Section();
    // One KfStreamRead call: how it ended.
    ReadEnd Read();
    // KfStreamTell: the position it wrote into the record.
    uint32_t Tell();
    StateRecord GetRecord() const;       // KfGetData
    void SetRecord(const StateRecord &record);  // KfSetData
    bool Seek();                          // KfStreamSeek; false when it failed

    // During the call of a main-text EmitBreak(1): the place right behind
    // the break, as an uninterrupted decode goes on from it (the
    // paragraph-end steps the filter makes after the call applied to the
    // copy).  The live record is not touched but for resumePos.
    Checkpoint TakeCheckpoint();
    // KfSetData with the checkpoint's record, then KfStreamSeek.
    bool Resume(const Checkpoint &checkpoint);

    // A run is handed on once it holds `bytes` bytes (1 to kRunCapacity,
    // which it is unless set), and always before any other call and before an entry
    // point returns.  A host that looks at the record during each
    // character's own call (a test) sets 1.
    void SetRunLimit(uint32_t bytes);
    // Hands on the characters gathered so far (for a host that calls the
    // EmitChar trampoline itself); rethrows what the receiver threw.
    void FlushText();
    // The EmitChar trampoline: called with a session's user words it adds
    // the character to that session's run.  What every host of the core
    // pays per character.
    static EmitCharFn CharTrampoline() { return &OnChar; }
    // The routines whose calls carry nothing the session keeps, which a
    // receiver may leave out: EmitSpecial, EmitFontSize, EmitTabStop,
    // EmitSectionKind, EmitFontId, EmitLineSpacing, EmitProperty.  Text,
    // breaks, region starts and ends and format errors always come.
    static bool CanLeaveOut(uint32_t routine);

    const FilterEntries &filter() const { return filter_; }
    Proc *proc() const { return proc_; }
    Stream *stream() const { return stream_; }
    uint32_t user1() const { return user1_; }
    uint32_t user2() const { return user2_; }
    const FileDescription &description() const { return description_; }
    // The word the last KfStreamOpen, KfStreamSection, KfStreamRead,
    // KfStreamTell or KfStreamSeek returned, all 32 bits of it.
    uint32_t lastResult() const { return lastResult_; }
    // Read calls made so far.
    uint64_t reads() const { return reads_; }
    // A region is open (between EmitRegionStart and EmitRegionEnd).
    bool inRegion() const { return inRegion_; }
    // The end of the data, once a read call has met it.
    const DataEnd &dataEnd() const { return dataEnd_; }

private:
    // The session whose address the two user words carry, low half first.
    // Inline: every character's call goes through it.
    static DocumentSession *From(uint32_t user1, uint32_t user2) {
        const uint64_t p = (static_cast<uint64_t>(user2) << 32) | user1;
        return reinterpret_cast<DocumentSession *>(static_cast<uintptr_t>(p));
    }
    // Hands on the run, if it holds any characters.
    void FlushRun() {
        if (runLength_ != 0) HandOnRun();
    }
    void HandOnRun();
    // OnChar's rare ends, out of line: both answer the filter.
    [[gnu::noinline]] uint32_t FlushFullRun();
    [[gnu::noinline]] uint32_t DeliverCharCall(uint32_t code);
    uint32_t Deliver(FilterCall &call);
    void Rethrow();

    static uint32_t KF_CALL OnChar(uint32_t code, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnSpecial(uint32_t code, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnFontSize(uint32_t size, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnTabStop(const TabStopRecord *record, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnBreak(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnSectionKind(uint32_t a, uint32_t b, uint32_t c, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnFormatError(uint32_t one, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnFontId(uint32_t font, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnLineSpacing(uint32_t kind, uint32_t height, uint32_t z1, uint32_t z2, uint32_t u1,
                                          uint32_t u2);
    static uint32_t KF_CALL OnRegionStart(uint32_t tag, uint32_t position, uint32_t zero, uint32_t u1,
                                          uint32_t u2);
    static uint32_t KF_CALL OnRegionEnd(uint32_t tag, uint32_t minusOne, uint32_t u1, uint32_t u2);
    static uint32_t KF_CALL OnProperty(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t u1,
                                       uint32_t u2);

    const FilterEntries &filter_;
    CallReceiver &receiver_;
    DocumentSource *source_;
    Proc *proc_ = nullptr;
    Stream *stream_ = nullptr;
    uint32_t user1_ = 0, user2_ = 0;
    FileDescription description_{};
    bool inRegion_ = false;
    bool sawFormatError_ = false;
    DataEnd dataEnd_;
    uint64_t reads_ = 0;
    std::exception_ptr error_;
    uint32_t lastResult_ = 0;
    uint32_t runLength_ = 0;
    uint32_t runLimit_ = kRunCapacity;
    char run_[kRunCapacity];
};

}  // namespace macwp::hostcore

#endif

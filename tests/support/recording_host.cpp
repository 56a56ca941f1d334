#include "support/recording_host.h"

#include <cstring>

namespace macwp::test {

Session *Session::current = nullptr;

namespace {

uint32_t Record(uint32_t number, std::vector<uint32_t> args, uint32_t user1, uint32_t user2) {
    Session *session = Session::current;
    Call call;
    call.number = number;
    call.args = std::move(args);
    call.user1 = user1;
    call.user2 = user2;
    session->calls.push_back(call);
    return session->answer ? session->answer(session->calls.back()) : 0;
}

uint32_t KF_CALL OnChar(uint32_t code, uint32_t u1, uint32_t u2) {
    return Record(KF_RTN_CHAR, {code}, u1, u2);
}
uint32_t KF_CALL OnSpecial(uint32_t code, uint32_t u1, uint32_t u2) {
    return Record(KF_RTN_SPECIAL, {code}, u1, u2);
}
uint32_t KF_CALL OnFontSize(uint32_t size, uint32_t u1, uint32_t u2) {
    return Record(KF_RTN_FONT_SIZE, {size}, u1, u2);
}
uint32_t KF_CALL OnTabStop(const TabStopRecord *r, uint32_t u1, uint32_t u2) {
    return Record(KF_RTN_TAB_STOP, {r->stopKind, r->alignChar, r->leaderChar, r->position}, u1, u2);
}
uint32_t KF_CALL OnBreak(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2) {
    return Record(KF_RTN_BREAK, {kind, zero}, u1, u2);
}
uint32_t KF_CALL OnSectionKind(uint32_t a, uint32_t b, uint32_t c, uint32_t u1, uint32_t u2) {
    return Record(KF_RTN_SECTION_KIND, {a, b, c}, u1, u2);
}
uint32_t KF_CALL OnFormatError(uint32_t one, uint32_t u1, uint32_t u2) {
    return Record(KF_RTN_FORMAT_ERROR, {one}, u1, u2);
}
uint32_t KF_CALL OnFontId(uint32_t font, uint32_t u1, uint32_t u2) {
    return Record(KF_RTN_FONT_ID, {font}, u1, u2);
}
uint32_t KF_CALL OnLineSpacing(uint32_t kind, uint32_t height, uint32_t z1, uint32_t z2,
                               uint32_t u1, uint32_t u2) {
    return Record(KF_RTN_LINE_SPACING, {kind, height, z1, z2}, u1, u2);
}
uint32_t KF_CALL OnRegionStart(uint32_t tag, uint32_t position, uint32_t zero, uint32_t u1,
                               uint32_t u2) {
    return Record(KF_RTN_REGION_START, {tag, position, zero}, u1, u2);
}
uint32_t KF_CALL OnRegionEnd(uint32_t tag, uint32_t minusOne, uint32_t u1, uint32_t u2) {
    return Record(KF_RTN_REGION_END, {tag, minusOne}, u1, u2);
}
uint32_t KF_CALL OnProperty(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t u1,
                            uint32_t u2) {
    return Record(KF_RTN_PROPERTY, {kind, v1, v2, v3}, u1, u2);
}

template <typename Fn>
void Register(uint32_t number, Fn fn, Proc *proc) {
    KfSetSoRtn(number, KF_ROUTINE(fn), proc);
}

}  // namespace

Session::Session(std::vector<uint8_t> bytes, uint32_t user1, uint32_t user2)
    : file(std::move(bytes)) {
    proc = KfAllocProc();
    KfSetUser(user1, user2, proc);
    KfLocalUp(file.file(), &stream, proc);
    Register(KF_RTN_CHAR, &OnChar, proc);
    Register(KF_RTN_SPECIAL, &OnSpecial, proc);
    Register(KF_RTN_FONT_SIZE, &OnFontSize, proc);
    Register(KF_RTN_TAB_STOP, &OnTabStop, proc);
    Register(KF_RTN_BREAK, &OnBreak, proc);
    Register(KF_RTN_SECTION_KIND, &OnSectionKind, proc);
    Register(KF_RTN_FORMAT_ERROR, &OnFormatError, proc);
    Register(KF_RTN_FONT_ID, &OnFontId, proc);
    Register(KF_RTN_LINE_SPACING, &OnLineSpacing, proc);
    Register(KF_RTN_REGION_START, &OnRegionStart, proc);
    Register(KF_RTN_REGION_END, &OnRegionEnd, proc);
    Register(KF_RTN_PROPERTY, &OnProperty, proc);
}

Session::~Session() {
    if (current == this) current = nullptr;
    HostFile *back = nullptr;
    if (stream != nullptr) KfLocalDown(stream, &back);
    if (proc != nullptr) KfFreeProc(proc);
}

uint32_t Session::Open() {
    FileDescription desc{};
    return KfStreamOpen(stream, 0, 0, &desc, proc);
}

uint32_t Session::Read() {
    current = this;
    uint32_t result = KfStreamRead(stream, proc);
    results.push_back(result);
    return result;
}

uint32_t Session::Section() {
    current = this;
    return KfStreamSection(stream, proc);
}

uint32_t Session::Tell() { return KfStreamTell(stream, proc); }
uint32_t Session::Seek() { return KfStreamSeek(stream, proc); }

StateRecord Session::GetData() {
    StateRecord record{};
    KfGetData(record.data(), proc);
    return record;
}

void Session::SetData(const StateRecord &record) {
    StateRecord copy = record;
    KfSetData(copy.data(), proc);
}

void Session::ReadToEnd(int limit) {
    for (int i = 0; i < limit; ++i) {
        if ((Read() & 0xFFFF) == KF_READ_END) return;
    }
}

std::vector<Call> Decode(const std::vector<uint8_t> &bytes) {
    Session session(bytes);
    session.Open();
    session.ReadToEnd();
    return session.calls;
}

uint32_t RecordU32(const StateRecord &record, size_t offset) {
    uint32_t v;
    std::memcpy(&v, record.data() + offset, 4);
    return v;
}
uint16_t RecordU16(const StateRecord &record, size_t offset) {
    uint16_t v;
    std::memcpy(&v, record.data() + offset, 2);
    return v;
}
void PutRecordU32(StateRecord &record, size_t offset, uint32_t value) {
    std::memcpy(record.data() + offset, &value, 4);
}
void PutRecordU16(StateRecord &record, size_t offset, uint16_t value) {
    std::memcpy(record.data() + offset, &value, 2);
}

}  // namespace macwp::test

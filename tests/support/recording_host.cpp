/*
 * Runs the linked filter through the host core and records what it sends back. While an entry
 * method such as Read runs the core, output arrives in OnText as runs of bytes or in OnCall as
 * single calls; both append to `calls`, so the list keeps the order of arrival. The method then
 * returns the result word the core holds. Decode shows the usual order: open first, then read to
 * the end.
 */
#include "support/recording_host.h"

#include <cstring>

namespace macwp::test {

const hostcore::FilterEntries &LinkedFilter() {
    static const hostcore::FilterEntries entries = hostcore::FilterEntries::FromGetRtns(&KfGetRtns);
    return entries;
}

// Members are built in the order of their declaration: core_ needs `file` to exist, and proc and
// stream are taken from core_.
Session::Session(std::vector<uint8_t> bytes)
    : file(std::move(bytes)), core_(LinkedFilter(), file.file(), *this), proc(core_.proc()), stream(core_.stream()) {}

// Runs before Open, Read and Section because a test may set or clear `answer` between them.
void Session::ChooseRunLimit() { core_.SetRunLimit(answer ? 1 : hostcore::DocumentSession::kRunCapacity); }

void Session::OnText(std::string_view bytes) {
    for (unsigned char byte : bytes) {
        FilterCall call = Char(byte);
        // Char is not given the user words, so they are filled in here.
        call.user1 = core_.user1();
        call.user2 = core_.user2();
        calls.push_back(call);
        if (answer) answer(calls.back());
    }
}

uint32_t Session::OnCall(const FilterCall &call) {
    calls.push_back(call);
    return answer ? answer(calls.back()) : 0;
}

uint32_t Session::Open() {
    ChooseRunLimit();
    core_.Open();
    return core_.lastResult();
}

uint32_t Session::Read() {
    ChooseRunLimit();
    core_.Read();
    results.push_back(core_.lastResult());
    return core_.lastResult();
}

uint32_t Session::Section() {
    ChooseRunLimit();
    core_.Section();
    return core_.lastResult();
}

uint32_t Session::Tell() {
    core_.Tell();
    return core_.lastResult();
}

uint32_t Session::Seek() {
    core_.Seek();
    return core_.lastResult();
}

StateRecord Session::GetData() {
    StateRecord record{};
    hostcore::StateRecord held = core_.GetRecord();
    std::memcpy(record.data(), held.data(), record.size());
    return record;
}

void Session::SetData(const StateRecord &record) {
    hostcore::StateRecord copy;
    std::memcpy(copy.data(), record.data(), record.size());
    core_.SetRecord(copy);
}

void Session::ReadToEnd(int limit) {
    for (int i = 0; i < limit; ++i) {
        // Only the low 16 bits are compared; when the limit runs out first, the last entry of
        // `results` shows it.
        if ((Read() & 0xFFFF) == KF_READ_END) return;
    }
}

std::vector<FilterCall> Decode(const std::vector<uint8_t> &bytes) {
    Session session(bytes);
    session.Open();
    session.ReadToEnd();
    return session.calls;
}

uint32_t RecordU32(const StateRecord &record, size_t offset) {
    uint32_t v;
    // memcpy allows an offset that is not aligned; offset + 4 must stay within the record.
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

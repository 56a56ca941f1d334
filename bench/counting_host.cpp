// Counting routines, the instance driver and the floor.
#include "counting_host.h"

namespace macwp::bench {

namespace {

Counts *From(uint32_t user1, uint32_t user2) {
    return reinterpret_cast<Counts *>((static_cast<uintptr_t>(user2) << 32) | user1);
}

uint32_t KF_CALL CountChar(uint32_t, uint32_t u1, uint32_t u2) {
    Counts *c = From(u1, u2);
    ++c->calls;
    ++c->chars;
    return 0;
}
uint32_t KF_CALL CountOne(uint32_t, uint32_t u1, uint32_t u2) {
    ++From(u1, u2)->calls;
    return 0;
}
uint32_t KF_CALL CountTabStop(const TabStopRecord *, uint32_t u1, uint32_t u2) {
    ++From(u1, u2)->calls;
    return 0;
}
uint32_t KF_CALL CountBreak(uint32_t kind, uint32_t, uint32_t u1, uint32_t u2) {
    Counts *c = From(u1, u2);
    ++c->calls;
    ++c->breaks;
    return kind == 1 && c->stopAtBreaks ? 1 : 0;
}
uint32_t KF_CALL CountThree(uint32_t, uint32_t, uint32_t, uint32_t u1, uint32_t u2) {
    ++From(u1, u2)->calls;
    return 0;
}
uint32_t KF_CALL CountFormatError(uint32_t, uint32_t u1, uint32_t u2) {
    Counts *c = From(u1, u2);
    ++c->calls;
    ++c->formatErrors;
    return 0;
}
uint32_t KF_CALL CountLineSpacing(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t u1,
                                  uint32_t u2) {
    ++From(u1, u2)->calls;
    return 0;
}
uint32_t KF_CALL CountRegionStart(uint32_t, uint32_t, uint32_t, uint32_t u1, uint32_t u2) {
    Counts *c = From(u1, u2);
    ++c->calls;
    ++c->regionStarts;
    return 0;
}
uint32_t KF_CALL CountRegionEnd(uint32_t, uint32_t, uint32_t u1, uint32_t u2) {
    Counts *c = From(u1, u2);
    ++c->calls;
    ++c->regionEnds;
    return 0;
}
uint32_t KF_CALL CountProperty(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t u1,
                               uint32_t u2) {
    ++From(u1, u2)->calls;
    return 0;
}

// Read through a volatile slot, so that the floor's per-byte call stays an
// out-of-line call through a pointer, as the filter's are.
EmitCharFn volatile floorRoutine = &CountChar;

}  // namespace

uint32_t UserWord1(const Counts *counts) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(counts));
}
uint32_t UserWord2(const Counts *counts) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(counts) >> 32);
}

Instance OpenInstance(test::MemoryFile &file, Counts &counts) {
    Instance in;
    in.proc = KfAllocProc();
    KfSetUser(UserWord1(&counts), UserWord2(&counts), in.proc);
    KfLocalUp(file.file(), &in.stream, in.proc);
    KfSetSoRtn(KF_RTN_CHAR, KF_ROUTINE(&CountChar), in.proc);
    KfSetSoRtn(KF_RTN_SPECIAL, KF_ROUTINE(&CountOne), in.proc);
    KfSetSoRtn(KF_RTN_FONT_SIZE, KF_ROUTINE(&CountOne), in.proc);
    KfSetSoRtn(KF_RTN_TAB_STOP, KF_ROUTINE(&CountTabStop), in.proc);
    KfSetSoRtn(KF_RTN_BREAK, KF_ROUTINE(&CountBreak), in.proc);
    KfSetSoRtn(KF_RTN_SECTION_KIND, KF_ROUTINE(&CountThree), in.proc);
    KfSetSoRtn(KF_RTN_FORMAT_ERROR, KF_ROUTINE(&CountFormatError), in.proc);
    KfSetSoRtn(KF_RTN_FONT_ID, KF_ROUTINE(&CountOne), in.proc);
    KfSetSoRtn(KF_RTN_LINE_SPACING, KF_ROUTINE(&CountLineSpacing), in.proc);
    KfSetSoRtn(KF_RTN_REGION_START, KF_ROUTINE(&CountRegionStart), in.proc);
    KfSetSoRtn(KF_RTN_REGION_END, KF_ROUTINE(&CountRegionEnd), in.proc);
    KfSetSoRtn(KF_RTN_PROPERTY, KF_ROUTINE(&CountProperty), in.proc);
    FileDescription desc{};
    KfStreamOpen(in.stream, 0, 0, &desc, in.proc);
    KfStreamSection(in.stream, in.proc);
    return in;
}

void CloseInstance(Instance &in) {
    HostFile *back = nullptr;
    KfLocalDown(in.stream, &back);
    KfFreeProc(in.proc);
    in = Instance{};
}

uint32_t DecodeDocument(test::MemoryFile &file, Counts &counts) {
    Instance in = OpenInstance(file, counts);
    uint32_t reads = 0;
    for (;;) {
        ++reads;
        if ((KfStreamRead(in.stream, in.proc) & 0xFFFFu) == KF_READ_END) break;
    }
    CloseInstance(in);
    return reads;
}

uint64_t FloorPass(test::MemoryFile &file, Counts &counts) {
    HostFile *host = file.file();
    host->seek(host, 0, 0);
    EmitCharFn routine = floorRoutine;
    uint32_t user1 = UserWord1(&counts);
    uint32_t user2 = UserWord2(&counts);
    uint8_t buffer[2048];
    uint64_t total = 0;
    for (;;) {
        uint32_t stored = 0;
        if (host->read(host, buffer, sizeof buffer, &stored) != 0 || stored == 0) break;
        for (uint32_t i = 0; i < stored; ++i) routine(buffer[i], user1, user2);
        total += stored;
    }
    return total;
}

}  // namespace macwp::bench

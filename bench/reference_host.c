/* The benchmarks' reference host: see reference_host.h. */
#define _GNU_SOURCE 1
#include "reference_host.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Runs a filter library, loaded at run time, under a host that does little more than serve bytes
   and count calls. RefLoadFilter fills a RefFilter from the library's table and RefOpenFile
   prepares a RefFile; RefDecode needs both, RefBytePass the file alone. Each pass clears refCounts
   and puts the file back at position 0, so one open file can be measured again and again. The
   counters are one global array without a lock, so passes must not overlap, and the totals must be
   read before the next pass starts. */
uint64_t refCounts[KF_RTN_COUNT + 1];

/* ---- the file --------------------------------------------------------- */

static uint32_t KF_CALL RefRead(HostFile *self, void *buffer, uint32_t count, uint32_t *stored) {
    /* The cast holds because host is the first member of RefFile; RefSeek and RefTell rely on the
       same layout. */
    RefFile *file = (RefFile *)self;
    ssize_t n;
    do {
        /* pread leaves the descriptor's own offset alone, so position is the one record of where
           the file stands. A read that a signal interrupts is tried again. */
        n = pread(file->fd, buffer, count, (off_t)file->position);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *stored = 0;
        return 1;
    }
    *stored = (uint32_t)n;
    /* Moves by what was read, not by what was asked. A 5000-byte file in 2048-byte reads gives
       2048, 2048, 904 and then 0; that 0 comes with a success status and marks the end. */
    file->position += (uint32_t)n;
    return 0;
}

static uint32_t KF_CALL RefSeek(HostFile *self, uint32_t origin, uint32_t position) {
    (void)origin; /* always 0: from the start */
    ((RefFile *)self)->position = position;
    return 0;
}

static uint32_t KF_CALL RefTell(HostFile *self, uint32_t *position) {
    *position = ((RefFile *)self)->position;
    return 0;
}

int RefOpenFile(RefFile *file, const char *path) {
    memset(file, 0, sizeof *file);
    file->host.read = RefRead;
    file->host.seek = RefSeek;
    file->host.tell = RefTell;
    file->fd = open(path, O_RDONLY | O_CLOEXEC);
    /* A failed open leaves fd at -1, which RefCloseFile skips, and errno as open set it. */
    return file->fd < 0 ? -1 : 0;
}

void RefCloseFile(RefFile *file) {
    if (file->fd >= 0) close(file->fd);
    file->fd = -1;
}

/* ---- the routines: each adds one to its counter and returns 0 ---------- */

static uint32_t KF_CALL RefChar(uint32_t code, uint32_t u1, uint32_t u2) {
    (void)code, (void)u1, (void)u2;
    /* In a byte pass this is the one slot that grows, and it ends equal to the bytes read. */
    ++refCounts[KF_RTN_CHAR];
    return 0;
}
static uint32_t KF_CALL RefSpecial(uint32_t code, uint32_t u1, uint32_t u2) {
    (void)code, (void)u1, (void)u2;
    ++refCounts[KF_RTN_SPECIAL];
    return 0;
}
static uint32_t KF_CALL RefFontSize(uint32_t size, uint32_t u1, uint32_t u2) {
    (void)size, (void)u1, (void)u2;
    ++refCounts[KF_RTN_FONT_SIZE];
    return 0;
}
static uint32_t KF_CALL RefTabStop(const TabStopRecord *record, uint32_t u1, uint32_t u2) {
    (void)record, (void)u1, (void)u2;
    ++refCounts[KF_RTN_TAB_STOP];
    return 0;
}
static uint32_t KF_CALL RefBreak(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2) {
    (void)kind, (void)zero, (void)u1, (void)u2;
    ++refCounts[KF_RTN_BREAK];
    return 0;
}
static uint32_t KF_CALL RefSectionKind(uint32_t a, uint32_t b, uint32_t c, uint32_t u1, uint32_t u2) {
    (void)a, (void)b, (void)c, (void)u1, (void)u2;
    ++refCounts[KF_RTN_SECTION_KIND];
    return 0;
}
static uint32_t KF_CALL RefFormatError(uint32_t one, uint32_t u1, uint32_t u2) {
    (void)one, (void)u1, (void)u2;
    ++refCounts[KF_RTN_FORMAT_ERROR];
    return 0;
}
static uint32_t KF_CALL RefFontId(uint32_t font, uint32_t u1, uint32_t u2) {
    (void)font, (void)u1, (void)u2;
    ++refCounts[KF_RTN_FONT_ID];
    return 0;
}
static uint32_t KF_CALL RefLineSpacing(uint32_t kind, uint32_t height, uint32_t z1, uint32_t z2, uint32_t u1,
                                       uint32_t u2) {
    (void)kind, (void)height, (void)z1, (void)z2, (void)u1, (void)u2;
    ++refCounts[KF_RTN_LINE_SPACING];
    return 0;
}
static uint32_t KF_CALL RefRegionStart(uint32_t tag, uint32_t position, uint32_t zero, uint32_t u1, uint32_t u2) {
    (void)tag, (void)position, (void)zero, (void)u1, (void)u2;
    ++refCounts[KF_RTN_REGION_START];
    return 0;
}
static uint32_t KF_CALL RefRegionEnd(uint32_t tag, uint32_t minusOne, uint32_t u1, uint32_t u2) {
    (void)tag, (void)minusOne, (void)u1, (void)u2;
    ++refCounts[KF_RTN_REGION_END];
    return 0;
}
static uint32_t KF_CALL RefProperty(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t u1,
                                    uint32_t u2) {
    (void)kind, (void)v1, (void)v2, (void)v3, (void)u1, (void)u2;
    ++refCounts[KF_RTN_PROPERTY];
    return 0;
}

/* ---- the library ------------------------------------------------------ */

int RefLoadFilter(const char *path, RefFilter *filter, char *error, size_t errorSize) {
    KfEntry table[KF_TABLE_SLOTS];
    KfGetRtnsFn getRtns = NULL;
    void *symbol;
    /* RTLD_NOW binds every function at load, so a missing one fails here and no lazy binding is
       charged to the first decode. */
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        snprintf(error, errorSize, "cannot load %s: %s", path, dlerror());
        return -1;
    }
    symbol = dlsym(module, "KfGetRtns");
    if (symbol == NULL) {
        snprintf(error, errorSize, "%s has no KfGetRtns", path);
        return -1;
    }
    /* ISO C has no conversion from an object pointer to a function pointer, so the bytes of the
       address are copied instead. */
    memcpy(&getRtns, &symbol, sizeof getRtns);
    /* A slot the library leaves unfilled then reads as null, which the check below relies on. */
    memset(table, 0, sizeof table);
    getRtns(table, KF_TABLE_VERSION);
    filter->allocProc = (KfAllocProcFn)table[KF_SLOT_ALLOC_PROC];
    filter->freeProc = (KfFreeProcFn)table[KF_SLOT_FREE_PROC];
    filter->setUser = (KfSetUserFn)table[KF_SLOT_SET_USER];
    filter->setSoRtn = (KfSetSoRtnFn)table[KF_SLOT_SET_SO_RTN];
    filter->localUp = (KfLocalUpFn)table[KF_SLOT_LOCAL_UP];
    filter->localDown = (KfLocalDownFn)table[KF_SLOT_LOCAL_DOWN];
    filter->streamOpen = (KfStreamOpenFn)table[KF_SLOT_STREAM_OPEN];
    filter->streamSection = (KfStreamSectionFn)table[KF_SLOT_STREAM_SECTION];
    filter->streamRead = (KfStreamReadFn)table[KF_SLOT_STREAM_READ];
    /* RefDecode calls these nine without testing them, so a single null refuses the library. The
       filter record is already written by then and must not be used after -1. */
    if (!filter->allocProc || !filter->freeProc || !filter->setUser || !filter->setSoRtn || !filter->localUp ||
        !filter->localDown || !filter->streamOpen || !filter->streamSection || !filter->streamRead) {
        snprintf(error, errorSize, "%s filled an incomplete entry-point table", path);
        return -1;
    }
    return 0;
}

/* For a program at /opt/m/bin/prog this tries /opt/m/bin/../lib/libmacwp.so, then
   /opt/m/bin/libmacwp.so. After -1, path may hold a candidate that failed. */
int RefFindFilter(char *path, size_t pathSize) {
    static const char *const kBeside[] = {"/../lib/libmacwp.so", "/libmacwp.so"};
    char self[4096];
    char *slash;
    size_t i;
    /* readlink writes no terminator; the byte held back leaves room for the one added below. */
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = '\0';
    slash = strrchr(self, '/');
    if (slash == NULL) return -1;
    *slash = '\0';
    for (i = 0; i < sizeof kBeside / sizeof kBeside[0]; ++i) {
        int written = snprintf(path, pathSize, "%s%s", self, kBeside[i]);
        /* snprintf returns the length it wanted, so a name cut short is skipped, not looked up: 20
           characters need a pathSize of at least 21. */
        if (written > 0 && (size_t)written < pathSize && access(path, R_OK) == 0) return 0;
    }
    return -1;
}

/* ---- the decode and the byte pass ------------------------------------- */

int RefDecode(const RefFilter *f, RefFile *file) {
    Proc *proc;
    /* Must start null: a stream still null after KfLocalUp is how its failure is seen. */
    Stream *stream = NULL;
    HostFile *back = NULL;
    FileDescription description;
    memset(refCounts, 0, sizeof refCounts);
    file->position = 0;
    proc = f->allocProc();
    if (proc == NULL) return -1;
    f->setUser(0, 0, proc);
    f->localUp(&file->host, &stream, proc);
    if (stream == NULL) {
        f->freeProc(proc);
        return -1;
    }
    /* After KfLocalUp, which resets every slot to the filter's no-op. */
    f->setSoRtn(KF_RTN_CHAR, KF_ROUTINE(RefChar), proc);
    f->setSoRtn(KF_RTN_SPECIAL, KF_ROUTINE(RefSpecial), proc);
    f->setSoRtn(KF_RTN_FONT_SIZE, KF_ROUTINE(RefFontSize), proc);
    f->setSoRtn(KF_RTN_TAB_STOP, KF_ROUTINE(RefTabStop), proc);
    f->setSoRtn(KF_RTN_BREAK, KF_ROUTINE(RefBreak), proc);
    f->setSoRtn(KF_RTN_SECTION_KIND, KF_ROUTINE(RefSectionKind), proc);
    f->setSoRtn(KF_RTN_FORMAT_ERROR, KF_ROUTINE(RefFormatError), proc);
    f->setSoRtn(KF_RTN_FONT_ID, KF_ROUTINE(RefFontId), proc);
    f->setSoRtn(KF_RTN_LINE_SPACING, KF_ROUTINE(RefLineSpacing), proc);
    f->setSoRtn(KF_RTN_REGION_START, KF_ROUTINE(RefRegionStart), proc);
    f->setSoRtn(KF_RTN_REGION_END, KF_ROUTINE(RefRegionEnd), proc);
    f->setSoRtn(KF_RTN_PROPERTY, KF_ROUTINE(RefProperty), proc);
    f->streamOpen(stream, 0, 0, &description, proc);
    f->streamSection(stream, proc);
    /* Every read moves forward and nothing stops at a break, so this ends. */
    while ((f->streamRead(stream, proc) & 0xFFFFu) != KF_READ_END) {
    }
    /* The stream is taken down while its instance still exists; only then is the instance freed. */
    f->localDown(stream, &back);
    f->freeProc(proc);
    return 0;
}

/* Read through a volatile slot, so that the call per byte stays an
 * out-of-line call through a pointer, as the filter's are. */
static EmitCharFn volatile refByteRoutine = RefChar;

uint64_t RefBytePass(RefFile *file) {
    uint8_t buffer[2048];
    uint64_t total = 0;
    /* Read from the volatile slot once per pass: the compiler cannot know the target, and the loop
       pays no reload per byte. */
    EmitCharFn routine = refByteRoutine;
    memset(refCounts, 0, sizeof refCounts);
    file->host.seek(&file->host, 0, 0);
    for (;;) {
        uint32_t stored = 0, i;
        if (file->host.read(&file->host, buffer, sizeof buffer, &stored) != 0 || stored == 0) break;
        for (i = 0; i < stored; ++i) routine(buffer[i], 0, 0);
        total += stored;
    }
    return total;
}

uint64_t RefTotalCalls(void) {
    uint64_t total = 0;
    size_t i;
    /* Inclusive, as the array has KF_RTN_COUNT + 1 slots, indexed by routine number. */
    for (i = 0; i <= KF_RTN_COUNT; ++i) total += refCounts[i];
    return total;
}

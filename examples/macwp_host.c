/*
 * The smallest complete macwp host: it loads the filter by path, fills the
 * entry-point table, registers a few output routines and writes the text of
 * a document to standard output.  To show resuming, it asks the filter to
 * stop at the first paragraph break, copies the state record out, closes
 * everything, and then goes on from the copy with a new instance over a
 * newly opened file.
 *
 *   macwp_host LIBRARY DOCUMENT
 *
 * LIBRARY is the path of libmacwp.so or macwp.dll.  The document's
 * characters are Mac Roman codes; they go out as UTF-8 (through iconv on
 * POSIX systems, through the system's code page 10000 on Windows);
 * paragraph breaks as newlines; headers, footers and notes are left out.
 * On Windows the arguments are taken from the wide command line, so paths
 * with any characters work.  Exit status: 0 when the document was
 * decoded cleanly, 1 when it could not be loaded or opened, 2 when the
 * filter reported format errors (the text it could decode is still written).
 *
 * Needs only the public header: build with
 *   cc $(pkg-config --cflags macwp) macwp_host.c -o macwp_host -ldl
 * or through find_package(macwp) and the macwp::headers target.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <macwp/macwp.h>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#else
#include <dlfcn.h>
#include <iconv.h>
#endif

/* ---- Mac Roman to UTF-8 ----------------------------------------------- */

/* The UTF-8 form of each 8-bit code, made once at the start. */
static char utf8Of[256][4];

static int MakeUtf8Table(void) {
    int code;
    for (code = 0; code < 0x80; ++code) utf8Of[code][0] = (char)code;
#if defined(_WIN32)
    for (code = 0x80; code < 0x100; ++code) {
        char byte = (char)code;
        wchar_t wide[2];
        int n = MultiByteToWideChar(10000, 0, &byte, 1, wide, 2);
        if (n <= 0 || WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8Of[code], 3, NULL, NULL) <= 0) {
            fprintf(stderr, "macwp_host: code page 10000 (Mac Roman) is not available\n");
            return 0;
        }
    }
#else
    iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
    if (cd == (iconv_t)-1) {
        perror("macwp_host: iconv from MACINTOSH (Mac Roman)");
        return 0;
    }
    for (code = 0x80; code < 0x100; ++code) {
        char byte = (char)code;
        char *in = &byte, *out = utf8Of[code];
        size_t inLeft = 1, outLeft = 3;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == (size_t)-1) utf8Of[code][0] = '?';
    }
    iconv_close(cd);
#endif
    return 1;
}

#if defined(_WIN32)
/* Windows paths: UTF-8 text to the wide characters the system takes. */
static wchar_t *Wide(const char *utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
    wchar_t *wide = n > 0 ? (wchar_t *)malloc(sizeof(wchar_t) * (size_t)n) : NULL;
    if (wide != NULL) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, n);
    return wide;
}
#endif

/* ---- loading the library ---------------------------------------------- */

/* Finds KfGetRtns in the library at path; the only symbol a host needs. */
static KfGetRtnsFn LoadFilter(const char *path) {
    KfGetRtnsFn fn = NULL;
#if defined(_WIN32)
    wchar_t *wide = Wide(path);
    HMODULE module = wide != NULL ? LoadLibraryW(wide) : NULL;
    free(wide);
    if (module == NULL) {
        fprintf(stderr, "macwp_host: cannot load %s (error %lu)\n", path,
                (unsigned long)GetLastError());
        return NULL;
    }
    fn = (KfGetRtnsFn)(void (*)(void))GetProcAddress(module, "KfGetRtns");
#else
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void *symbol;
    if (module == NULL) {
        fprintf(stderr, "macwp_host: cannot load %s: %s\n", path, dlerror());
        return NULL;
    }
    symbol = dlsym(module, "KfGetRtns");
    /* dlsym gives an object pointer; copy its bits into the function
     * pointer, which is how POSIX means it to be used. */
    if (symbol != NULL) memcpy(&fn, &symbol, sizeof fn);
#endif
    if (fn == NULL) fprintf(stderr, "macwp_host: %s has no KfGetRtns\n", path);
    /* The library stays loaded until the process ends. */
    return fn;
}

/* The entry points this host calls, taken from the filled table. */
typedef struct {
    KfAllocProcFn allocProc;
    KfFreeProcFn freeProc;
    KfSetUserFn setUser;
    KfSetSoRtnFn setSoRtn;
    KfLocalUpFn localUp;
    KfLocalDownFn localDown;
    KfStreamOpenFn streamOpen;
    KfStreamSectionFn streamSection;
    KfStreamReadFn streamRead;
    KfStreamTellFn streamTell;
    KfStreamSeekFn streamSeek;
    KfGetInfoFn getInfo;
    KfGetDataFn getData;
    KfSetDataFn setData;
} Filter;

static void FillFilter(KfGetRtnsFn getRtns, Filter *f) {
    KfEntry table[KF_TABLE_SLOTS];
    memset(table, 0, sizeof table);
    getRtns(table, KF_TABLE_VERSION);
    /* Each slot holds an entry point of its own type. */
    f->allocProc = (KfAllocProcFn)table[KF_SLOT_ALLOC_PROC];
    f->freeProc = (KfFreeProcFn)table[KF_SLOT_FREE_PROC];
    f->setUser = (KfSetUserFn)table[KF_SLOT_SET_USER];
    f->setSoRtn = (KfSetSoRtnFn)table[KF_SLOT_SET_SO_RTN];
    f->localUp = (KfLocalUpFn)table[KF_SLOT_LOCAL_UP];
    f->localDown = (KfLocalDownFn)table[KF_SLOT_LOCAL_DOWN];
    f->streamOpen = (KfStreamOpenFn)table[KF_SLOT_STREAM_OPEN];
    f->streamSection = (KfStreamSectionFn)table[KF_SLOT_STREAM_SECTION];
    f->streamRead = (KfStreamReadFn)table[KF_SLOT_STREAM_READ];
    f->streamTell = (KfStreamTellFn)table[KF_SLOT_STREAM_TELL];
    f->streamSeek = (KfStreamSeekFn)table[KF_SLOT_STREAM_SEEK];
    f->getInfo = (KfGetInfoFn)table[KF_SLOT_GET_INFO];
    f->getData = (KfGetDataFn)table[KF_SLOT_GET_DATA];
    f->setData = (KfSetDataFn)table[KF_SLOT_SET_DATA];
}

/* ---- the host's file object ------------------------------------------- */

/* A HostFile over a stdio stream: the five words first, the host's own
 * data after them, so the filter's HostFile* is this object. */
typedef struct {
    HostFile host;
    FILE *fp;
} StdioFile;

static uint32_t KF_CALL FileRead(HostFile *self, void *buffer, uint32_t count,
                                 uint32_t *stored) {
    StdioFile *file = (StdioFile *)self;
    size_t got = fread(buffer, 1, count, file->fp);
    *stored = (uint32_t)got;
    return ferror(file->fp) ? 1u : 0u;
}

static uint32_t KF_CALL FileSeek(HostFile *self, uint32_t origin,
                                 uint32_t position) {
    StdioFile *file = (StdioFile *)self;
    (void)origin; /* always 0: from the start of the file */
    clearerr(file->fp);
    return fseek(file->fp, (long)position, SEEK_SET) == 0 ? 0u : 1u;
}

static uint32_t KF_CALL FileTell(HostFile *self, uint32_t *position) {
    StdioFile *file = (StdioFile *)self;
    long at = ftell(file->fp);
    if (at < 0) return 1u;
    *position = (uint32_t)at;
    return 0u;
}

static int OpenStdioFile(StdioFile *file, const char *path) {
    memset(file, 0, sizeof *file);
    file->host.read = FileRead;
    file->host.seek = FileSeek;
    file->host.tell = FileTell;
#if defined(_WIN32)
    {
        wchar_t *wide = Wide(path);
        file->fp = wide != NULL ? _wfopen(wide, L"rb") : NULL;
        free(wide);
    }
#else
    file->fp = fopen(path, "rb");
#endif
    if (file->fp == NULL) {
        perror(path);
        return 0;
    }
    return 1;
}

/* ---- output routines -------------------------------------------------- */

/* What the routines share.  Its address travels in the two user words:
 * they are 32 bits each on every build, so a 64-bit host splits it. */
typedef struct {
    FILE *out;
    int inRegion;      /* inside a header, footer or note */
    int stopAtBreak;   /* answer 1 to the next paragraph break */
    unsigned errors;   /* EmitFormatError calls */
} Output;

static Output *FromUser(uint32_t low, uint32_t high) {
    uintptr_t address = (uintptr_t)low;
#if UINTPTR_MAX > 0xFFFFFFFFu
    address |= (uintptr_t)high << 32;
#else
    (void)high;
#endif
    return (Output *)address;
}

static uint32_t KF_CALL OnChar(uint32_t code, uint32_t u1, uint32_t u2) {
    Output *o = FromUser(u1, u2);
    code &= 0xFFFF;
    if (!o->inRegion && code >= 0x01 && code <= 0xFF) fputs(utf8Of[code], o->out);
    return 0;
}

static uint32_t KF_CALL OnSpecial(uint32_t code, uint32_t u1, uint32_t u2) {
    Output *o = FromUser(u1, u2);
    if (o->inRegion) return 0;
    switch (code) {
    case 1: fputc('\t', o->out); break; /* tab */
    case 4: fputc('\f', o->out); break; /* page break */
    case 6: fputc(' ', o->out); break;  /* hard space */
    case 7: fputc('-', o->out); break;  /* hyphen */
    default: break;                     /* soft hyphens and the rest */
    }
    return 0;
}

static uint32_t KF_CALL OnBreak(uint32_t kind, uint32_t zero, uint32_t u1,
                                uint32_t u2) {
    Output *o = FromUser(u1, u2);
    (void)zero;
    if (kind != 1) return 0; /* 2: the end of the data */
    if (!o->inRegion) fputc('\n', o->out);
    if (o->stopAtBreak) {
        o->stopAtBreak = 0;
        return 1; /* stop here (honoured in the main text only) */
    }
    return 0;
}

static uint32_t KF_CALL OnFormatError(uint32_t one, uint32_t u1, uint32_t u2) {
    (void)one;
    FromUser(u1, u2)->errors++;
    return 0;
}

static uint32_t KF_CALL OnRegionStart(uint32_t tag, uint32_t position,
                                      uint32_t zero, uint32_t u1, uint32_t u2) {
    (void)tag;
    (void)position;
    (void)zero;
    FromUser(u1, u2)->inRegion = 1;
    return 0;
}

static uint32_t KF_CALL OnRegionEnd(uint32_t tag, uint32_t minusOne,
                                    uint32_t u1, uint32_t u2) {
    (void)tag;
    (void)minusOne;
    FromUser(u1, u2)->inRegion = 0; /* also made once at the end of data */
    return 0;
}

/* ---- one document ----------------------------------------------------- */

/* One instance over one open file, with the routines registered. */
typedef struct {
    StdioFile file;
    Proc *proc;
    Stream *stream;
} Session;

static int StartSession(const Filter *f, Session *s, const char *path,
                        Output *o) {
    uintptr_t address = (uintptr_t)o;
    uint32_t high = 0;
    s->proc = NULL;
    s->stream = NULL;
    if (!OpenStdioFile(&s->file, path)) return 0;
    s->proc = f->allocProc();
    if (s->proc == NULL) {
        fprintf(stderr, "macwp_host: out of memory\n");
        fclose(s->file.fp);
        return 0;
    }
#if UINTPTR_MAX > 0xFFFFFFFFu
    high = (uint32_t)(address >> 32);
#endif
    f->setUser((uint32_t)address, high, s->proc);
    /* KfLocalUp clears every routine slot: register afterwards. */
    f->localUp(&s->file.host, &s->stream, s->proc);
    if (s->stream == NULL) {
        fprintf(stderr, "macwp_host: out of memory\n");
        f->freeProc(s->proc);
        fclose(s->file.fp);
        return 0;
    }
    f->setSoRtn(KF_RTN_CHAR, KF_ROUTINE(OnChar), s->proc);
    f->setSoRtn(KF_RTN_SPECIAL, KF_ROUTINE(OnSpecial), s->proc);
    f->setSoRtn(KF_RTN_BREAK, KF_ROUTINE(OnBreak), s->proc);
    f->setSoRtn(KF_RTN_FORMAT_ERROR, KF_ROUTINE(OnFormatError), s->proc);
    f->setSoRtn(KF_RTN_REGION_START, KF_ROUTINE(OnRegionStart), s->proc);
    f->setSoRtn(KF_RTN_REGION_END, KF_ROUTINE(OnRegionEnd), s->proc);
    return 1;
}

static void EndSession(const Filter *f, Session *s) {
    HostFile *back = NULL;
    f->localDown(s->stream, &back); /* gives our file object back */
    f->freeProc(s->proc);
    fclose(s->file.fp);
}

/* Reads until the end of the data.  After a format error the filter keeps
 * no error state and goes on behind the failing byte, and every call moves
 * forward, so this loop ends on any input. */
static void ReadToEnd(const Filter *f, Session *s) {
    while ((f->streamRead(s->stream, s->proc) & 0xFFFF) != KF_READ_END) {
    }
}

/* The exit status: 2 when the filter met format errors, else 0. */
static int Finish(Output *o, const char *path) {
    if (fflush(o->out) != 0) {
        perror("macwp_host: writing the text");
        return 1;
    }
    if (o->errors == 0) return 0;
    fprintf(stderr, "macwp_host: %u format %s in %s\n", o->errors, o->errors == 1 ? "error" : "errors", path);
    return 2;
}

/* The host, its arguments as UTF-8. */
static int Run(int argc, char **argv) {
    KfGetRtnsFn getRtns;
    Filter f;
    Session s;
    Output o;
    FileDescription desc;
    unsigned char record[KF_STATE_SIZE];
    uint32_t marker = 0;
    uint32_t result;

    if (argc != 3) {
        fprintf(stderr, "usage: macwp_host LIBRARY DOCUMENT\n");
        return 1;
    }
    if (!MakeUtf8Table()) return 1;
    getRtns = LoadFilter(argv[1]);
    if (getRtns == NULL) return 1;
    FillFilter(getRtns, &f);
    if (f.getInfo(&marker, KF_INFO_MARKER) != 1 || marker != KF_FILTER_MARKER) {
        fprintf(stderr, "macwp_host: %s is not the macwp filter\n", argv[1]);
        return 1;
    }

    memset(&o, 0, sizeof o);
    o.out = stdout;
    o.stopAtBreak = 1;

    /* First part: open, announce the section, read up to the first
     * paragraph break of the main text (or to the end). */
    if (!StartSession(&f, &s, argv[2], &o)) return 1;
    f.streamOpen(s.stream, 0, 0, &desc, s.proc);
    f.streamSection(s.stream, s.proc);
    do {
        result = f.streamRead(s.stream, s.proc) & 0xFFFF;
        /* 0 also follows a format error; read on until the break stops us. */
    } while (result != KF_READ_END && o.stopAtBreak);
    if (result == KF_READ_END) {
        EndSession(&f, &s);
        return Finish(&o, argv[2]);
    }

    /* Stopped at a break.  Keep the place: the position first (KfStreamTell
     * writes it into the record), then the record itself. */
    f.streamTell(s.stream, s.proc);
    f.getData(record, s.proc);
    EndSession(&f, &s);

    /* Later, with a new instance and the file opened again: put the record
     * back, then seek to the position inside it, then read on. */
    if (!StartSession(&f, &s, argv[2], &o)) return 1;
    f.streamOpen(s.stream, 0, 0, &desc, s.proc);
    f.setData(record, s.proc);
    if ((f.streamSeek(s.stream, s.proc) & 0xFFFF) != KF_SEEK_OK) {
        fprintf(stderr, "macwp_host: cannot seek back into %s\n", argv[2]);
        EndSession(&f, &s);
        return 1;
    }
    ReadToEnd(&f, &s);
    EndSession(&f, &s);
    return Finish(&o, argv[2]);
}

#if defined(_WIN32)
/* The wide command line, as UTF-8: the narrow argv of Windows holds only
 * what the system's code page can. */
int main(void) {
    int argc = 0, i, status;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    char **argv = wide != NULL ? (char **)calloc((size_t)argc + 1, sizeof(char *)) : NULL;
    if (argv == NULL) {
        fprintf(stderr, "macwp_host: cannot read the command line\n");
        return 1;
    }
    for (i = 0; i < argc; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL, NULL);
        argv[i] = (char *)malloc(n > 0 ? (size_t)n : 1u);
        if (argv[i] == NULL) return 1;
        argv[i][0] = '\0';
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argv[i], n, NULL, NULL);
    }
    LocalFree(wide);
    status = Run(argc, argv);
    for (i = 0; i < argc; ++i) free(argv[i]);
    free(argv);
    return status;
}
#else
int main(int argc, char **argv) { return Run(argc, argv); }
#endif

/*
 * The benchmarks' reference: the least a host of the filter can be.
 *
 * It shares no code with what it measures.  The filter is loaded as any
 * host loads it (dlopen, KfGetRtns, the entry points taken from the table),
 * the document is read through pread at the position the filter keeps, and
 * every output routine is a plain C function that adds one to a counter and
 * returns 0: no run, no receiver, no stop.  Every host figure of the
 * benchmarks is this reference's decode of the same file over the host's.
 *
 * The byte pass is the filter's own floor: the same file read from its
 * start in 2048-byte reads through the same file object, and one
 * out-of-line call of the same character routine per byte.
 *
 * Written in C with the public header alone; used by the macwp_bench_reference
 * program and linked into the in-process benchmarks.
 */
#ifndef MACWP_BENCH_REFERENCE_HOST_H
#define MACWP_BENCH_REFERENCE_HOST_H

#include <stddef.h>
#include <stdint.h>

#include <macwp/macwp.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The entry points the reference calls, from the table the library fills. */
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
} RefFilter;

/* A HostFile over a descriptor: reads are preads at the position the
 * filter's seeks set and its reads move. */
typedef struct {
    HostFile host;
    int fd;
    uint32_t position;
} RefFile;

/* What the routines counted, by routine number (KF_RTN_CHAR ...). */
extern uint64_t refCounts[KF_RTN_COUNT + 1];

/* Loads the library at `path` (RTLD_NOW | RTLD_LOCAL; it stays loaded) and
 * fills `filter` from its table.  0 on success; else -1 with a message in
 * `error`. */
int RefLoadFilter(const char *path, RefFilter *filter, char *error, size_t errorSize);

/* The library beside the running program: ../lib/libmacwp.so, else
 * libmacwp.so in its own folder.  0 on success. */
int RefFindFilter(char *path, size_t pathSize);

/* 0 on success, -1 with errno set. */
int RefOpenFile(RefFile *file, const char *path);
void RefCloseFile(RefFile *file);

/* One whole decode: an instance, its stream over `file` from its start,
 * every routine registered, open, section, reads to the end of the data,
 * stream and instance freed.  Clears refCounts first.  0 on success, -1
 * when the filter had no memory for the instance or the stream. */
int RefDecode(const RefFilter *filter, RefFile *file);

/* The byte pass: `file` read from its start in 2048-byte reads and one
 * out-of-line call of the character routine per byte.  Clears refCounts
 * first; returns the bytes read. */
uint64_t RefBytePass(RefFile *file);

/* Every call counted by the last decode or byte pass. */
uint64_t RefTotalCalls(void);

#ifdef __cplusplus
}
#endif

#endif

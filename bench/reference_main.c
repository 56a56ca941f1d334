/*
 * The reference for the whole-process figures: one document decoded by the
 * filter with routines that only count (reference_host.h), or with
 * --bytes its byte pass, and nothing written.
 *
 *   macwp_bench_reference [--filter PATH] [--bytes] DOC
 *
 * The library is libmacwp.so in ../lib beside the program (or beside it)
 * unless --filter names one.  It prints what it counted, so that a run can
 * be checked.  scripts/bench.sh times it beside `macwp text|html|events|index`
 * on the same file.
 */
#include <stdio.h>
#include <string.h>

#include "reference_host.h"

int main(int argc, char **argv) {
    const char *filterPath = NULL, *doc = NULL;
    char found[4096], error[4200];
    int bytes = 0, i;
    RefFilter filter;
    RefFile file;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--filter") == 0 && i + 1 < argc) {
            filterPath = argv[++i];
        } else if (strcmp(argv[i], "--bytes") == 0) {
            bytes = 1;
        } else if (doc == NULL && argv[i][0] != '-') {
            doc = argv[i];
        } else {
            doc = NULL;
            break;
        }
    }
    if (doc == NULL) {
        fprintf(stderr, "usage: macwp_bench_reference [--filter PATH] [--bytes] DOC\n");
        return 2;
    }
    if (filterPath == NULL) {
        if (RefFindFilter(found, sizeof found) != 0) {
            fprintf(stderr, "macwp_bench_reference: libmacwp.so not found beside the program (give --filter)\n");
            return 2;
        }
        filterPath = found;
    }
    if (RefOpenFile(&file, doc) != 0) {
        perror(doc);
        return 2;
    }
    /* Loaded for the byte pass too, so that both start alike. */
    if (RefLoadFilter(filterPath, &filter, error, sizeof error) != 0) {
        fprintf(stderr, "macwp_bench_reference: %s\n", error);
        RefCloseFile(&file);
        return 2;
    }
    if (bytes) {
        unsigned long long n = (unsigned long long)RefBytePass(&file);
        printf("bytes %llu calls %llu\n", n, (unsigned long long)RefTotalCalls());
        RefCloseFile(&file);
        return 0;
    }
    if (RefDecode(&filter, &file) != 0) {
        fprintf(stderr, "macwp_bench_reference: the filter had no memory for an instance\n");
        RefCloseFile(&file);
        return 2;
    }
    printf("calls %llu chars %llu breaks %llu format_errors %llu\n", (unsigned long long)RefTotalCalls(),
           (unsigned long long)refCounts[KF_RTN_CHAR], (unsigned long long)refCounts[KF_RTN_BREAK],
           (unsigned long long)refCounts[KF_RTN_FORMAT_ERROR]);
    RefCloseFile(&file);
    return 0;
}

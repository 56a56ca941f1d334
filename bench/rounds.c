/*
 * Whole-process figures, side by side: runs commands in turns, round after
 * round, and compares the CPU time (user and system, from wait4) of each
 * with the first one's.
 *
 *   macwp_bench_rounds [--rounds N] [--csv FILE] CMD ARGS... [:: CMD ARGS...]...
 *
 * Every round runs every command once, in the given order on even rounds
 * and in the reverse order on odd ones, so that none always runs on a
 * warmer cache or right after the same neighbour.  A command's standard
 * output and error go to /dev/null; one that fails stops the run.  For each
 * command it prints the median CPU time and the median over the rounds of
 * (first command's time in that round / this command's time): a burst of
 * load from elsewhere moves both times of a round alike, and the ratio
 * less; then the median wall-clock time (fork to exit), which is what a
 * command working on more than one thread gains.  Pin it with taskset: the
 * commands inherit the CPUs.
 */
#define _GNU_SOURCE 1
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int Compare(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

static double Median(double *values, int n) {
    qsort(values, (size_t)n, sizeof *values, Compare);
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The CPU seconds of one run of argv, its wall-clock seconds in *wall; -1
   when it could not run or failed. */
static double Run(char **argv, double *wall) {
    struct rusage usage;
    int status = 0;
    double started = Now();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return -1;
    }
    *wall = Now() - started;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 + (double)usage.ru_stime.tv_sec +
           (double)usage.ru_stime.tv_usec * 1e-6;
}

int main(int argc, char **argv) {
    int rounds = 10, first = 1, count = 0, i, r;
    const char *csv = NULL;
    char ***commands;
    double *times, *walls, *ratios, *scratch;
    FILE *out = NULL;
    while (first < argc && strncmp(argv[first], "--", 2) == 0 && argv[first][2] != '\0') {
        if (strcmp(argv[first], "--rounds") == 0 && first + 1 < argc) {
            rounds = atoi(argv[first + 1]);
            first += 2;
        } else if (strcmp(argv[first], "--csv") == 0 && first + 1 < argc) {
            csv = argv[first + 1];
            first += 2;
        } else {
            break;
        }
    }
    if (first >= argc || rounds < 1) {
        fprintf(stderr, "usage: macwp_bench_rounds [--rounds N] [--csv FILE] CMD ARGS... [:: CMD ARGS...]...\n");
        return 2;
    }
    /* Split the rest at "::" into commands, each ended by a null. */
    commands = calloc((size_t)argc, sizeof *commands);
    if (commands == NULL) return 2;
    commands[count++] = &argv[first];
    for (i = first; i < argc; ++i) {
        if (strcmp(argv[i], "::") == 0) {
            argv[i] = NULL;
            if (i + 1 < argc) commands[count++] = &argv[i + 1];
        }
    }
    times = calloc((size_t)count * (size_t)rounds, sizeof *times);
    walls = calloc((size_t)count * (size_t)rounds, sizeof *walls);
    ratios = calloc((size_t)rounds, sizeof *ratios);
    scratch = calloc((size_t)rounds, sizeof *scratch);
    if (times == NULL || walls == NULL || ratios == NULL || scratch == NULL) return 2;
    for (r = 0; r < rounds; ++r) {
        for (i = 0; i < count; ++i) {
            int c = r % 2 ? count - 1 - i : i;
            double t = Run(commands[c], &walls[c * rounds + r]);
            if (t < 0) {
                fprintf(stderr, "macwp_bench_rounds: %s failed\n", commands[c][0]);
                return 1;
            }
            times[c * rounds + r] = t;
        }
    }
    if (csv != NULL && (out = fopen(csv, "w")) == NULL) {
        perror(csv);
        return 2;
    }
    if (out != NULL) fprintf(out, "command,median_cpu_s,median_ratio,median_wall_s\n");
    for (i = 0; i < count; ++i) {
        char line[1024];
        size_t used = 0;
        char **word;
        double median, wall;
        for (r = 0; r < rounds; ++r) ratios[r] = times[r] / times[i * rounds + r];
        for (word = commands[i]; *word != NULL && used + 2 < sizeof line; ++word) {
            int n = snprintf(line + used, sizeof line - used, "%s%s", used ? " " : "", *word);
            if (n < 0) break;
            used += (size_t)n;
            if (used >= sizeof line) used = sizeof line - 1;
        }
        {
            double ratio = Median(ratios, rounds);
            /* The times stay in round order for the ratios of the others. */
            for (r = 0; r < rounds; ++r) scratch[r] = times[i * rounds + r];
            median = Median(scratch, rounds);
            for (r = 0; r < rounds; ++r) scratch[r] = walls[i * rounds + r];
            wall = Median(scratch, rounds);
            printf("  %8.1f ms  ratio %.3f  wall %8.1f ms  %s\n", median * 1e3, ratio, wall * 1e3, line);
            if (out != NULL) fprintf(out, "\"%s\",%.6f,%.4f,%.6f\n", line, median, ratio, wall);
        }
    }
    if (out != NULL) fclose(out);
    return 0;
}

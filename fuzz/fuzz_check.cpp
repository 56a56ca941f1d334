#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace macwp::fuzz {

void Fail(const char *what, const char *file, int line) {
    std::fprintf(stderr, "macwp fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace macwp::fuzz

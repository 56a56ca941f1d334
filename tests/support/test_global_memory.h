// The unit tests' global-memory layer: the same contract as the shipped
// one, with a seam that makes the Nth allocation fail.
#ifndef MACWP_TESTS_SUPPORT_TEST_GLOBAL_MEMORY_H
#define MACWP_TESTS_SUPPORT_TEST_GLOBAL_MEMORY_H

#include <cstddef>

namespace macwp::test {

struct AllocationLog {
    int allocations = 0;   // GlobalAlloc calls so far
    int frees = 0;         // GlobalFree calls so far
    int failAt = 0;        // 1-based allocation that fails; 0: none
    unsigned lastFlags = 0;
    std::size_t lastBytes = 0;
};

AllocationLog &Allocations();

// Sets failAt to `at` for the scope, and restores it after.
class FailAllocation {
public:
    explicit FailAllocation(int at) : saved_(Allocations().failAt) {
        Allocations().failAt = Allocations().allocations + at;
    }
    ~FailAllocation() { Allocations().failAt = saved_; }
    FailAllocation(const FailAllocation &) = delete;
    FailAllocation &operator=(const FailAllocation &) = delete;

private:
    int saved_;
};

}  // namespace macwp::test

#endif

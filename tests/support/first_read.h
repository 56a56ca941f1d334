// One read call over a new document, for tests that look at what a group
// does: the call's result, and its trace after the read-start report of a
// new document's defaults (which is checked on the way).
#ifndef MACWP_TESTS_SUPPORT_FIRST_READ_H
#define MACWP_TESTS_SUPPORT_FIRST_READ_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_host.h"

namespace macwp::test {

struct Read {
    std::string body;
    uint32_t result = 0;
};

inline Read ReadOnce(const std::vector<uint8_t> &doc) {
    Session session(doc);
    session.Open();
    Read out;
    out.result = session.Read();
    std::vector<FilterCall> start = DefaultReadStart();
    const std::vector<FilterCall> &calls = session.calls;
    EXPECT_GE(calls.size(), start.size());
    if (calls.size() < start.size()) return out;
    EXPECT_EQ(FormatTrace({calls.begin(), calls.begin() + static_cast<long>(start.size())}),
              FormatTrace(start));
    out.body = FormatTrace({calls.begin() + static_cast<long>(start.size()), calls.end()});
    return out;
}

}  // namespace macwp::test

#endif

// The two kinds of failure a host meets, which the command turns into its
// exit codes: a problem with a document (1) and a problem with the
// environment or the call (2: a missing file, a filter that will not load).
#ifndef MACWP_HOSTCORE_ERRORS_H
#define MACWP_HOSTCORE_ERRORS_H

#include <stdexcept>
#include <string>

namespace macwp::hostcore {

struct DocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct EnvironmentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace macwp::hostcore

#endif

// The host library's two kinds of failure, which the command turns into its
// exit codes: a problem with a document (1) and a problem with the
// environment or the call (2: a missing file, a filter that will not load).
#ifndef MACWP_HOST_ERRORS_H
#define MACWP_HOST_ERRORS_H

#include <stdexcept>
#include <string>

namespace macwp::host {

struct DocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct EnvironmentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace macwp::host

#endif
